#!/usr/bin/env bash
# Checks that another platform's zantro command behaves as the native one, case by case:
#   scripts/same_behaviour.sh NATIVE_ZANTRO TARGET_ZANTRO [WORKDIR]
# TARGET_ZANTRO is a command that runs the other build's zantro (for a cross build, the
# zantro-emulated script in its tests folder). Each case runs in a fresh folder of the same
# files for both; their exit statuses, standard output and error (with the times masked) and
# the files they leave, by name and SHA-256, must be equal. The cases need no POSIX feature:
# arguments and messages, good and bad inputs, outputs that fail and must leave what was
# there, standard input and output, and names outside ASCII.
# Prints one line per case, then "N passed, N failed".
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 NATIVE_ZANTRO TARGET_ZANTRO [WORKDIR]" >&2
  exit 2
fi
native="$(realpath "$1")"
target="$(realpath "$2")"
work="${3:-$(mktemp -d)}"
rm -rf "$work"
mkdir -p "$work/fixture"
# Names outside ASCII reach the command as UTF-8.
export LC_ALL=C.UTF-8

# The files every case starts from.
fixture="$work/fixture"
/usr/bin/python3 - "$fixture" <<'PY'
import sys
out = sys.argv[1]
rows = bytes((x * 7 + y * 3 + c * 50) % 256 for y in range(23) for x in range(31) for c in range(3))
image = b"P6\n31 23\n255\n" + rows
open(f"{out}/in.ppm", "wb").write(image)
open(f"{out}/ĉielarko.ppm", "wb").write(image)
open(f"{out}/short.ppm", "wb").write(image[:-40])
open(f"{out}/p3.ppm", "wb").write(b"P3\n1 1\n255\n1 2 3\n")
open(f"{out}/existing.bmp", "wb").write(b"an earlier file that must survive\n")
open(f"{out}/existing.zan", "wb").write(b"an earlier file that must survive\n")
PY
mkdir "$fixture/folder"
"$native" c "$fixture/in.ppm" "$fixture/good.zan" 1 >/dev/null
cp "$fixture/good.zan" "$fixture/damaged.zan"
printf '\x55\x55\x55\x55\x55\x55\x55\x55' | dd of="$fixture/damaged.zan" bs=1 seek=20 conv=notrunc 2>/dev/null
head -c 30 "$fixture/good.zan" >"$fixture/truncated.zan"

# name|command line, with Z for the command under test.
cases=(
  "usage|Z"
  "version|Z --version"
  "misformatted|Z x in.ppm out.zan 1"
  "too few for c|Z c in.ppm out.zan"
  "too few for d|Z d good.zan"
  "bad level|Z c in.ppm out.zan 3"
  "unknown option|Z c in.ppm out.zan 1 --no-such-option"
  "extra argument ignored|Z d good.zan out.bmp extra"
  "compress each level|Z c in.ppm l0.zan 0 && Z c in.ppm l1.zan 1 && Z c in.ppm l2.zan 2"
  "decompress|Z d good.zan out.bmp"
  "missing input|Z c missing.ppm out.zan 1"
  "not P6|Z c p3.ppm out.zan 0"
  "truncated pixels|Z c short.ppm out.zan 0"
  "damaged file keeps the output|Z d damaged.zan existing.bmp"
  "truncated file keeps the output|Z d truncated.zan existing.bmp"
  "bad input keeps the output|Z c short.ppm existing.zan 1"
  "replaces an existing output|Z d good.zan existing.bmp"
  "missing output folder|Z c in.ppm no-folder/out.zan 1"
  "output to standard output|Z c in.ppm - 2 >stdout.zan"
  "decode to standard output|Z d good.zan - >stdout.bmp"
  "input from standard input|Z d - out.bmp <good.zan"
  "compress from standard input|Z c - out.zan 1 <in.ppm"
  "names outside ASCII|Z c ĉielarko.ppm 暗号.zan 1 && Z d 暗号.zan ĉielarko.bmp"
  "names with spaces|Z c 'in.ppm' 'a b.zan' 0 && Z d 'a b.zan' 'a b.bmp'"
  "level not a number|Z c in.ppm out.zan one"
  "input is a folder|Z c folder out.zan 1"
  "output is a folder|Z d good.zan folder"
  "decode under a pixel limit|Z d good.zan out.bmp --max-pixels=100"
  "decode within a pixel limit|Z d good.zan out.bmp --max-pixels=713"
  "help|Z --help"
  "framed round trip|Z c in.ppm framed.zan 2 --framed --strip-rows=5 && Z d framed.zan framed.bmp"
  "test files|Z t good.zan damaged.zan truncated.zan"
)

# Runs one case in a fresh copy of the fixture; leaves status, output, error and a listing of
# the files in the case's folder.
run_case() {
  local zantro="$1" line="$2" dir="$3"
  rm -rf "$dir"
  cp -r "$fixture" "$dir"
  local status=0
  (cd "$dir" && eval "${line//Z/\"$zantro\"}") >"$dir.out" 2>"$dir.err" </dev/null || status=$?
  echo "$status" >"$dir.status"
  sed -i -E 's/^(Time for (en|de)coding) [0-9.]+ sec\.$/\1 # sec./' "$dir.out" "$dir.err"
  (cd "$dir" && find . -type f | LC_ALL=C sort | while IFS= read -r file; do
     echo "$(sha256sum "$file" | cut -d' ' -f1) $file"
   done) >"$dir.files"
}

passed=0
failed=0
index=0
for entry in "${cases[@]}"; do
  name="${entry%%|*}"
  line="${entry#*|}"
  index=$((index + 1))
  run_case "$native" "$line" "$work/native-$index"
  run_case "$target" "$line" "$work/target-$index"
  same=1
  for part in status out err files; do
    if ! cmp -s "$work/native-$index.$part" "$work/target-$index.$part"; then
      same=0
      echo "DIFFER $name ($part):" >&2
      diff "$work/native-$index.$part" "$work/target-$index.$part" >&2 || true
    fi
  done
  if [ "$same" -eq 1 ]; then
    echo "same   $name (status $(cat "$work/native-$index.status"))"
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
