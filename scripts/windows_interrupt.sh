#!/usr/bin/env bash
# Checks that Ctrl-C ends the Windows command without a trace, under wine, which turns SIGINT
# into the console's Ctrl-C event:
#   scripts/windows_interrupt.sh ZANTRO_EXE WORKDIR
# A large file is decoded on one core over an existing output; once its temporary file is
# there, the command is interrupted. It must end with a failure, the temporary file must be
# gone and the output must be the one that was there.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 ZANTRO_EXE WORKDIR" >&2
  exit 2
fi
zantro="$(realpath "$1")"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$2"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
export WINEDEBUG=-all
# The sample repeated 8 x 8 times: long enough to decode that the interrupt comes first.
/usr/bin/python3 - "$repo/samples/astronaut.ppm" large.ppm <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
start = data.index(b"\n255\n") + 5
width, height, tiles = 512, 512, 8
rows = [data[start + y * width * 3:start + (y + 1) * width * 3] * tiles for y in range(height)]
with open(sys.argv[2], "wb") as out:
    out.write(b"P6\n%d %d\n255\n" % (width * tiles, height * tiles))
    for _ in range(tiles):
        out.write(b"".join(rows))
PY
wine "$zantro" c large.ppm large.zan 2 >/dev/null
echo "the output that was there" >large.bmp

taskset -c 0 wine "$zantro" d large.zan large.bmp >/dev/null &
pid=$!
for _ in $(seq 1000); do
  compgen -G ".large.bmp.*" >/dev/null && break
  sleep 0.01
done
if ! compgen -G ".large.bmp.*" >/dev/null; then
  echo "windows_interrupt: no temporary file appeared" >&2
  exit 1
fi
kill -INT "$pid"
status=0
wait "$pid" || status=$?
left="$(compgen -G ".large.bmp.*" || true)"
if [ "$status" -eq 0 ] || [ -n "$left" ] || [ "$(cat large.bmp)" != "the output that was there" ]; then
  echo "windows_interrupt: status $status, left behind: ${left:-nothing}, output: $(head -c 40 large.bmp)" >&2
  exit 1
fi
echo "1 passed, 0 failed"
