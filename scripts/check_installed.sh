#!/usr/bin/env bash
# Installs a configured build tree into PREFIX and builds the consumer examples in examples/
# (roundtrip.c over zantro.h, framed_stream.cpp over zantro.hpp) against the installed tree alone, every way an integrator links it: pkg-config, and CMake's
# find_package with the shared and with the static library. Each build must be free of
# warnings, and each runs the round trip on IMAGE at every level. Any failure stops the script
# with a non-zero status.
#   scripts/check_installed.sh PREFIX BUILD_DIR [IMAGE]
# PREFIX must be new, empty, or a tree that this script installed before (it is replaced).
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: scripts/check_installed.sh PREFIX BUILD_DIR [IMAGE]" >&2
  exit 2
fi
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
prefix="$(realpath -m "$1")"
build="$(realpath "$2")"
image="$(realpath "${3:-$repo/samples/astronaut.ppm}")"
marker="$prefix/.zantro-check-installed"
fail() { echo "check_installed: FAILED: $*" >&2; exit 1; }

if [ -e "$prefix" ] && [ -n "$(ls -A "$prefix")" ]; then
  [ -f "$marker" ] || fail "$prefix is not empty and was not made by this script"
  rm -rf "$prefix"
fi
mkdir -p "$prefix"
touch "$marker"

echo "check_installed: installing $build into $prefix"
cmake --build "$build" --target zantro zantro_static zantro_shared -j "$(nproc)" >/dev/null
cmake --install "$build" --prefix "$prefix" >/dev/null
pc_dir="$(dirname "$(find "$prefix" -path '*/pkgconfig/zantro.pc' -print -quit)")"
[ -f "$pc_dir/zantro.pc" ] || fail "no zantro.pc under $prefix"
libdir="$(dirname "$pc_dir")"
for file in include/zantro/zantro.h include/zantro/zantro.hpp include/zantro/zantro_version.h; do
  [ -f "$prefix/$file" ] || fail "$prefix/$file was not installed"
done

work="$(mktemp -d "${TMPDIR:-/tmp}/zantro-check-installed.XXXXXX")"
trap 'rm -rf "$work"' EXIT
strict="-O2 -Wall -Wextra -Wpedantic -Werror"

# pkg-config, through examples/Makefile; the flags must point into the installed tree.
export PKG_CONFIG_PATH="$pc_dir"
[ "$(realpath "$(pkg-config --variable=libdir zantro)")" = "$(realpath "$libdir")" ] ||
  fail "pkg-config's libdir $(pkg-config --variable=libdir zantro) is not $libdir"
[ "$(realpath "$(pkg-config --variable=includedir zantro)")" = "$prefix/include" ] ||
  fail "pkg-config's includedir $(pkg-config --variable=includedir zantro) is not $prefix/include"
mkdir -p "$work/pkg-config"
make -s -C "$repo/examples" OUT="$work/pkg-config" CFLAGS="$strict" CXXFLAGS="$strict"

# find_package, a project of its own, shared and static.
for kind in shared static; do
  static=OFF
  [ "$kind" = static ] && static=ON
  cmake -S "$repo/examples" -B "$work/cmake-$kind" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-Werror -DCMAKE_CXX_FLAGS=-Werror \
    -DROUNDTRIP_STATIC=$static >/dev/null
  cmake --build "$work/cmake-$kind" >/dev/null
done

for program in {pkg-config,cmake-shared,cmake-static}/{roundtrip,framed_stream}; do
  for level in 0 1 2; do
    LD_LIBRARY_PATH="$libdir" "$work/$program" "$image" "$level" >"$work/out.txt" ||
      fail "$program at level $level: $(cat "$work/out.txt")"
    echo "check_installed: $program: $(cat "$work/out.txt")"
  done
done
echo "check_installed: the installed tree at $prefix builds and runs the examples every way"
