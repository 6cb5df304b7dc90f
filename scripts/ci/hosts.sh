#!/usr/bin/env bash
# CI for what hosts rely on beyond the tests: the library's ABI against the dump kept in the
# repository, and the C and C++ examples built and run against the installed packages.
#   scripts/ci/hosts.sh abi [--update]   build/abi: the shared library with its debug
#                                        information, dumped and compared with abi/libzantro.abi
#                                        (--update writes the dump instead)
#   scripts/ci/hosts.sh installed        the examples against the packages installed in /usr
#   scripts/ci/hosts.sh                  both
# The ABI check fails on any change of the public ABI that the dump does not hold: an
# incompatible one (a removed or changed function, a type changed in place) always, a
# compatible addition (a new function, a field appended to an options struct) until the same
# commit updates the dump (and the symbols file follows the exports by itself).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$repo"
dump=abi/libzantro.abi
suppressions=abi/public.suppr

need=()
command -v abidiff >/dev/null || need+=(abigail-tools)
command -v pkg-config >/dev/null || need+=(pkg-config)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "hosts.sh: needs ${need[*]}: apt-get install -y ${need[*]}" >&2
    exit 1
  fi
  apt-get install -y --no-install-recommends "${need[@]}"
fi

abi() {
  local build=build/abi
  # Paths in the debug information relative to the repository, so that every checkout dumps
  # the same text.
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANTRO_BUILD_PYTHON=OFF \
    -DZANTRO_BUILD_BENCH=OFF -DBUILD_TESTING=OFF -DZANTRO_PNG=OFF \
    -DCMAKE_C_FLAGS="-fdebug-prefix-map=$repo=." \
    -DCMAKE_CXX_FLAGS="-fdebug-prefix-map=$repo=." >/dev/null
  cmake --build "$build" --target zantro_shared -j "${JOBS:-6}" >/dev/null
  local fresh
  fresh="$(mktemp)"
  abidw --suppressions "$suppressions" --no-show-locs --no-corpus-path --no-comp-dir-path \
    --out-file "$fresh" "$build/libzantro.so.0"
  if [ "${1:-}" = --update ]; then
    mv "$fresh" "$dump"
    echo "hosts.sh: wrote $dump"
    return
  fi
  local status=0
  abidiff "$dump" "$fresh" >"$fresh.report" || status=$?
  rm -f "$fresh"
  # abidiff's status is a bit mask: 1 an error, 2 a usage error, 4 a change, 8 an
  # incompatible change.
  if [ $((status & 3)) -ne 0 ]; then
    cat "$fresh.report" >&2
    echo "hosts.sh: abidiff failed (status $status)" >&2
    exit 1
  fi
  if [ $((status & 8)) -ne 0 ]; then
    cat "$fresh.report" >&2
    echo "hosts.sh: the library's ABI changed incompatibly against $dump" >&2
    exit 1
  fi
  if [ $((status & 4)) -ne 0 ]; then
    cat "$fresh.report" >&2
    echo "hosts.sh: the ABI grew; if every change above is an addition, commit the new dump" \
      "with it: scripts/ci/hosts.sh abi --update" >&2
    exit 1
  fi
  rm -f "$fresh.report"
  echo "hosts.sh: the ABI is the one in $dump"
}

installed() {
  local work
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' RETURN
  local strict="-O2 -Wall -Wextra -Wpedantic -Werror"
  cc -std=c99 $strict examples/roundtrip.c -o "$work/roundtrip" $(pkg-config --cflags --libs zantro)
  c++ -std=c++17 $strict examples/framed_stream.cpp -o "$work/framed_stream" \
    $(pkg-config --cflags --libs zantro)
  for level in 0 1 2; do
    "$work/roundtrip" samples/astronaut.ppm "$level"
    "$work/framed_stream" samples/astronaut.ppm "$level"
  done
}

case "${1:-all}" in
  abi) abi "${2:-}" ;;
  installed) installed ;;
  all) abi; installed ;;
  *) echo "usage: scripts/ci/hosts.sh [abi [--update] | installed]" >&2; exit 2 ;;
esac
