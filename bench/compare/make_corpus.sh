#!/usr/bin/env bash
# Builds the default comparison corpus as P6 PPM files, cached outside the repository:
#   bench/compare/make_corpus.sh [OUTDIR]    (default ${XDG_CACHE_HOME:-$HOME/.cache}/zantro-corpus)
# Photographs and graphics come from Debian packages (python3-skimage's sample images and
# mate-backgrounds' pictures); graphics are named graphic-<name>.ppm, which is how the report
# tells them apart. The repository's samples/*.ppm are copied in as sample-<name>.ppm unless one
# of the photographs already is that image. Prints the corpus directory on its last line.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="${1:-${XDG_CACHE_HOME:-$HOME/.cache}/zantro-corpus}"
python=/usr/bin/python3   # the system interpreter, which sees the Debian python3-* modules

skimage_data=/usr/lib/python3/dist-packages/skimage/data
mate_nature=/usr/share/backgrounds/mate/nature
mate_abstract=/usr/share/backgrounds/mate/abstract
mate_desktop=/usr/share/backgrounds/mate/desktop

# name=source: colour pictures, from about 0.1 to 2.5 megapixels, and one of 17.9 megapixels
# (a painted picture, 5640 x 3172) for the large-image and thread-scaling figures.
photos=(
  "astronaut=$skimage_data/astronaut.png"
  "chelsea=$skimage_data/chelsea.png"
  "coffee=$skimage_data/coffee.png"
  "rocket=$skimage_data/rocket.jpg"
  "motorcycle=$skimage_data/motorcycle_left.png"
  "hubble=$skimage_data/hubble_deep_field.jpg"
  "greenmeadow=$mate_nature/GreenMeadow.jpg"
  "dune=$mate_nature/Dune.jpg"
  "storm=$mate_nature/Storm.jpg"
  "elephants=$mate_abstract/Elephants_5640x3172.jpg"
  # Graphics: a logo, drawn wallpapers of flat colours, light shapes, gradients and stripes,
  # 0.25 to 2.8 megapixels. A transparent picture is taken as it shows over black (the
  # wallpapers draw in white and light grey).
  "graphic-logo=$skimage_data/logo.png"
  "graphic-flow=$mate_abstract/Flow.png"
  "graphic-gulp=$mate_abstract/Gulp.png"
  "graphic-float=$mate_desktop/Float-into-MATE.png"
  "graphic-stripes=$mate_desktop/MATE-Stripes-Light.png"
)

need=()
[ -d "$skimage_data" ] || need+=(python3-skimage)
[ -d "$mate_nature" ] || need+=(mate-backgrounds)
"$python" -c 'import PIL' 2>/dev/null || need+=(python3-pil)
if [ ${#need[@]} -gt 0 ]; then
  echo "make_corpus: installing ${need[*]}" >&2
  if [ "$(id -u)" -ne 0 ]; then
    echo "make_corpus: need root to install ${need[*]} (or install them yourself)" >&2
    exit 1
  fi
  [ -n "$(find /var/lib/apt/lists -maxdepth 1 -name '*Packages*' -print -quit 2>/dev/null)" ] || apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}" >&2
fi

mkdir -p "$out"
for entry in "${photos[@]}"; do
  name="${entry%%=*}"
  source="${entry#*=}"
  target="$out/$name.ppm"
  if [ ! -f "$source" ]; then
    echo "make_corpus: missing $source" >&2
    exit 1
  fi
  if [ ! -s "$target" ] || [ "$source" -nt "$target" ]; then
    "$python" - "$source" "$target.part" <<'PY'
import sys
from PIL import Image
image = Image.open(sys.argv[1])
if image.mode in ("RGBA", "LA", "PA") or "transparency" in image.info:
    image = image.convert("RGBA")
    image = Image.alpha_composite(Image.new("RGBA", image.size, (0, 0, 0, 255)), image)
image.convert("RGB").save(sys.argv[2], format="PPM")
PY
    mv "$target.part" "$target"
  fi
done

# The repository's own sample images, when there are any.
# A sample that is already one of the photographs above is not added twice.
for sample in "$repo"/samples/*.ppm; do
  [ -f "$sample" ] || continue
  duplicate=""
  for photo in "$out"/*.ppm; do
    case "$(basename "$photo")" in sample-*) continue ;; esac
    if cmp -s "$sample" "$photo"; then duplicate="$photo"; fi
  done
  if [ -n "$duplicate" ]; then
    rm -f "$out/sample-$(basename "$sample")"
  else
    cp -u "$sample" "$out/sample-$(basename "$sample")"
  fi
done

echo "$out"
