#!/usr/bin/env bash
# Runs every shell recipe of README.md (the ```sh blocks that follow a "<!-- recipe -->"
# line) in a scratch folder holding photo.png, the bundled sample as a PNG, with the built
# zantro first on PATH. Each block must succeed, and every restored.png it leaves must hold
# exactly photo.png's pixels. A recipe marked "<!-- recipe: imagemagick -->" is left out
# where convert is not ImageMagick's. Exits 77 (skipped) when netpbm is not installed.
#   tests/docs/readme_recipes.sh README.md ZANTRO_EXECUTABLE SAMPLE_PPM
set -euo pipefail
readme="$(realpath "$1")"
zantro="$(realpath "$2")"
sample="$(realpath "$3")"

for tool in pngtopnm pnmtopng bmptopnm jpegtopnm tifftopnm; do
  if ! command -v "$tool" >/dev/null; then
    echo "readme_recipes: $tool is not installed (Debian: netpbm); skipped"
    exit 77
  fi
done
# Another program may own the name convert: the tool itself is asked what it is.
imagemagick=no
if convert -version 2>/dev/null | grep -q ImageMagick; then
  imagemagick=yes
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin"
ln -s "$zantro" "$scratch/bin/zantro"
export PATH="$scratch/bin:$PATH"

# The recipes, one file each.
awk -v dir="$scratch" '
  /^<!-- recipe -->$/ { armed = 1; needs = ""; next }
  /^<!-- recipe: [a-z]+ -->$/ { armed = 1; needs = "-" $3; next }
  armed && /^```sh$/ { inside = 1; armed = 0; n++; file = sprintf("%s/recipe%02d%s.sh", dir, n, needs); next }
  inside && /^```$/ { inside = 0; close(file); next }
  inside { print > file }
' "$readme"
recipes=("$scratch"/recipe*.sh)
[ -e "${recipes[0]}" ] || { echo "readme_recipes: README.md has no recipes" >&2; exit 1; }

ran=0
for recipe in "${recipes[@]}"; do
  if [[ "$recipe" == *-imagemagick.sh && $imagemagick == no ]]; then
    echo "readme_recipes: $(basename "$recipe") left out: convert ($(command -v convert || echo none)) is not ImageMagick's (Debian: imagemagick)"
    continue
  fi
  ran=$((ran + 1))
  work="$scratch/work"
  rm -rf "$work" && mkdir -p "$work"
  pnmtopng "$sample" >"$work/photo.png" 2>/dev/null
  echo "readme_recipes: running $(basename "$recipe")"
  (cd "$work" && bash -euo pipefail "$recipe") || {
    echo "readme_recipes: FAILED: $(basename "$recipe"):" >&2
    cat "$recipe" >&2
    exit 1
  }
  if [ -e "$work/restored.png" ]; then
    cmp <(pngtopnm "$work/photo.png") <(pngtopnm "$work/restored.png") || {
      echo "readme_recipes: $(basename "$recipe") did not restore photo.png exactly" >&2
      exit 1
    }
  fi
done
echo "readme_recipes: $ran of ${#recipes[@]} recipes ran"
