#!/usr/bin/env bash
# Makes sure the Debian packages that the tests need are present, for `make test` and CI
# alike. As root it installs what is missing with apt-get; otherwise it prints the exact
# apt-get line and fails. Google Benchmark is optional: without it the benchmarks are
# skipped, and this says so.
#   scripts/test_deps.sh [--check | --build]
#     --check: report only, never install; --build: only what building the library and the
#     command needs (for `make demo`)
set -euo pipefail

# package  file that shows it is installed
build_packages=(
  "cmake:/usr/bin/cmake"
  "make:/usr/bin/make"
  "g++:/usr/bin/g++"
  "libxxhash-dev:/usr/include/xxhash.h"
  "python3:/usr/bin/python3"
)
required=(
  "${build_packages[@]}"
  "libgtest-dev:/usr/include/gtest/gtest.h"
  "libgmock-dev:/usr/include/gmock/gmock.h"
  "libpng-dev:/usr/include/png.h"
)
# The Python package's tests; skipped when these are absent and cannot be installed.
python_packages=(
  "python3-dev:/usr/include/python3*/Python.h"
  "python3-numpy:/usr/lib/python3/dist-packages/numpy/__init__.py"
  "python3-pybind11:/usr/lib/python3/dist-packages/pybind11/__init__.py"
  "python3-pytest:/usr/lib/python3/dist-packages/pytest/__init__.py"
  "python3-pil:/usr/lib/python3/dist-packages/PIL/__init__.py"
  "python3-distributed:/usr/lib/python3/dist-packages/distributed/__init__.py"
  "python3-tqdm:/usr/lib/python3/dist-packages/tqdm/__init__.py"
)
optional=("libbenchmark-dev:/usr/include/benchmark/benchmark.h")

missing() {
  local entry
  for entry in "$@"; do
    compgen -G "${entry#*:}" >/dev/null || printf '%s\n' "${entry%%:*}"
  done
}

if [ "${1:-}" = "--build" ]; then
  mapfile -t need < <(missing "${build_packages[@]}")
  skipped=()
else
  mapfile -t need < <(missing "${required[@]}" "${python_packages[@]}")
  mapfile -t skipped < <(missing "${optional[@]}")
fi

if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] && [ "${1:-}" != "--check" ] && command -v apt-get >/dev/null; then
    echo "Installing the build and test dependencies: ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
  else
    echo "The build needs Debian packages that are not installed. Install them with:" >&2
    echo "  sudo apt-get install -y ${need[*]}" >&2
    exit 1
  fi
fi
if [ ${#skipped[@]} -gt 0 ]; then
  echo "Google Benchmark (libbenchmark-dev) is not installed: the benchmarks are skipped."
fi
