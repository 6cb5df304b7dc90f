#!/usr/bin/env bash
# ImageMagick's convert with the shipped delegates, both ways: a .zan file of either form to
# PNG, and a PNG to a .zan file, each compared pixel for pixel with the source.
# Usage: imagemagick_test.sh DELEGATES_DIR ZANTRO SAMPLE.ppm   (status 77: no convert)
set -euo pipefail
delegates="$1" zantro="$2" sample="$3"
command -v convert >/dev/null || { echo "convert (imagemagick) is not installed"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The delegates call zantro by name, as an installed one is found.
mkdir "$work/bin"
ln -s "$zantro" "$work/bin/zantro"
export PATH="$work/bin:$PATH" MAGICK_CONFIGURE_PATH="$delegates"
# Pixels of two images as one text form, whatever their files' formats.
same() { cmp <(convert "$1" -depth 8 rgb:-) <(convert "$2" -depth 8 rgb:-); }

"$zantro" c "$sample" "$work/classic.zan" 1 --quiet
"$zantro" c "$sample" "$work/framed.zan" 2 --framed --quiet
for form in classic framed; do
  convert "$work/$form.zan" "$work/$form.png"
  [ "$(head -c 4 "$work/$form.png" | od -An -c | tr -d ' ')" = '211PNG' ]
  same "$sample" "$work/$form.png"
done

convert "$sample" "$work/from.png"
convert "$work/from.png" "$work/to.zan"
"$zantro" t "$work/to.zan" >/dev/null
"$zantro" d "$work/to.zan" "$work/restored.ppm" --quiet
same "$sample" "$work/restored.ppm"
cmp <(convert "$work/to.zan" ppm:-) <("$zantro" d "$work/to.zan" - --quiet | convert - ppm:-)
echo "ImageMagick reads and writes .zan files through the delegates"
