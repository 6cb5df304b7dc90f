#!/usr/bin/env bash
# Runs every shell recipe of README.md (the ```sh blocks that follow a "<!-- recipe -->"
# line) in a scratch folder holding photo.png, the bundled sample as a PNG, with the built
# zantro first on PATH. Each block must succeed, and every restored.png it leaves must hold
# exactly photo.png's pixels. Exits 77 (skipped) when the image tools are not installed.
#   tests/docs/readme_recipes.sh README.md ZANTRO_EXECUTABLE SAMPLE_PPM
set -euo pipefail
readme="$(realpath "$1")"
zantro="$(realpath "$2")"
sample="$(realpath "$3")"

for tool in pngtopnm pnmtopng bmptopnm jpegtopnm tifftopnm convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "readme_recipes: $tool is not installed (Debian: netpbm imagemagick); skipped"
    exit 77
  fi
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin"
ln -s "$zantro" "$scratch/bin/zantro"
export PATH="$scratch/bin:$PATH"

# The recipes, one file each.
awk -v dir="$scratch" '
  /^<!-- recipe -->$/ { armed = 1; next }
  armed && /^```sh$/ { inside = 1; armed = 0; n++; file = sprintf("%s/recipe%02d.sh", dir, n); next }
  inside && /^```$/ { inside = 0; close(file); next }
  inside { print > file }
' "$readme"
recipes=("$scratch"/recipe*.sh)
[ -e "${recipes[0]}" ] || { echo "readme_recipes: README.md has no recipes" >&2; exit 1; }

for recipe in "${recipes[@]}"; do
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
echo "readme_recipes: ${#recipes[@]} recipes ran"
