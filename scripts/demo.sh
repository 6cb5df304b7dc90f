#!/usr/bin/env bash
# Compresses the bundled sample at levels 0, 1 and 2, restores each file, checks that every
# BMP holds exactly the sample's pixels and prints one line per level. Fails on any mismatch.
# Usage: scripts/demo.sh [zantro executable] [output directory]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
zantro="${1:-$root/build/release/app/zantro}"
out="${2:-$root/build/demo}"
sample="$root/samples/astronaut.ppm"
mkdir -p "$out"

seconds() { sed -n "s/^Time for $1 \([0-9.]*\) sec\.$/\1/p" "$2"; }

printf '%-5s  %16s  %8s  %12s  %14s\n' level "compressed bytes" ratio "compress s" "decompress s"
for level in 0 1 2; do
  packed="$out/astronaut_$level.zan"
  restored="$out/astronaut_$level.bmp"
  if ! "$zantro" c "$sample" "$packed" "$level" >"$out/compress_$level.log"; then
    cat "$out/compress_$level.log" >&2
    echo "demo: compression at level $level failed" >&2
    exit 1
  fi
  if ! "$zantro" d "$packed" "$restored" >"$out/decompress_$level.log"; then
    cat "$out/decompress_$level.log" >&2
    echo "demo: decompression at level $level failed" >&2
    exit 1
  fi
  if ! python3 "$root/scripts/same_pixels.py" "$sample" "$restored"; then
    echo "demo: level $level did not restore the sample's pixels" >&2
    exit 1
  fi
  ratio="$(sed -n 's/^Compression ratio \(.*\)$/\1/p' "$out/compress_$level.log")"
  printf '%-5s  %16s  %8.3f  %12s  %14s\n' "$level" "$(stat -c %s "$packed")" "$ratio" \
    "$(seconds encoding "$out/compress_$level.log")" "$(seconds decoding "$out/decompress_$level.log")"
done
echo "All levels restore the sample exactly."
