#!/usr/bin/env bash
# Checks that a build for another platform writes the same files as the native build:
#   scripts/same_bytes.sh NATIVE_ZANTRO TARGET_ZANTRO [WORKDIR]
# TARGET_ZANTRO is a command that runs the other build's zantro (for a cross build, a script
# that starts it under its emulator). For each image of the set and each level, both builds
# compress it, as a classic and as a framed file; the two builds' .zan files must have the
# same SHA-256, and so must the BMPs that they decode from them. The set: photographs
# (Debian's mate-backgrounds, through netpbm), the repository's samples, and drawn images
# that reach the palette and odd shapes. Prints one line per image, level and form, then
# "N passed, N failed".
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 NATIVE_ZANTRO TARGET_ZANTRO [WORKDIR]" >&2
  exit 2
fi
native="$1"
target="$2"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="${3:-$(mktemp -d)}"
mkdir -p "$work/images" "$work/native" "$work/target"
levels=(0 1 2)

photos=/usr/share/backgrounds/mate/nature
if ! command -v jpegtopnm >/dev/null; then
  echo "same_bytes: jpegtopnm is missing: apt-get install -y netpbm" >&2
  exit 1
fi
if [ ! -d "$photos" ]; then
  echo "same_bytes: no photographs in $photos: apt-get install -y mate-backgrounds" >&2
  exit 1
fi

for name in GreenMeadow Dune Storm Garden; do
  jpegtopnm "$photos/$name.jpg" 2>/dev/null >"$work/images/$name.ppm"
done
cp "$repo"/samples/*.ppm "$work/images/"

# Drawn images: few colours (the palette), noise (long codes), a smooth ramp, and the shapes
# of one row, one column and one pixel.
/usr/bin/python3 - "$work/images" <<'PY'
import random, sys
out = sys.argv[1]
def save(name, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            rows += bytes(pixel(x, y))
    with open(f"{out}/{name}.ppm", "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + rows)
rng = random.Random(25)
palette = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(7)]
save("few-colours", 97, 61, lambda x, y: palette[(x // 5 + y // 3) % 7])
noise = [bytes(rng.randrange(256) for _ in range(3)) for _ in range(173 * 111)]
save("noise", 173, 111, lambda x, y: noise[y * 173 + x])
save("ramp", 255, 130, lambda x, y: (x, (x + 2 * y) % 256, (3 * y) % 256))
save("one-row", 301, 1, lambda x, y: (x % 256, 255 - x % 256, (x * 7) % 256))
save("one-column", 1, 257, lambda x, y: ((y * 3) % 256, y % 256, 128))
save("one-pixel", 1, 1, lambda x, y: (1, 2, 3))
PY

digest() { sha256sum "$1" | cut -d' ' -f1; }
passed=0
failed=0
for image in "$work"/images/*.ppm; do
  name="$(basename "$image" .ppm)"
  for level in "${levels[@]}"; do
    # The classic file, and the framed one in strips of 64 rows, so that even the drawn
    # images have several.
    for form in classic framed; do
      options=()
      [ "$form" = framed ] && options=(--framed --strip-rows=64)
      file="$name.$level.$form"
      "$native" c "$image" "$work/native/$file.zan" "$level" "${options[@]}" >/dev/null
      "$target" c "$image" "$work/target/$file.zan" "$level" "${options[@]}" >/dev/null
      "$native" d "$work/native/$file.zan" "$work/native/$file.bmp" >/dev/null
      "$target" d "$work/target/$file.zan" "$work/target/$file.bmp" >/dev/null
      zan="$(digest "$work/native/$file.zan")"
      bmp="$(digest "$work/native/$file.bmp")"
      if [ "$zan" = "$(digest "$work/target/$file.zan")" ] &&
         [ "$bmp" = "$(digest "$work/target/$file.bmp")" ]; then
        echo "same   $name level $level $form  zan $zan  bmp $bmp"
        passed=$((passed + 1))
      else
        echo "DIFFER $name level $level $form" >&2
        failed=$((failed + 1))
      fi
    done
  done
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
