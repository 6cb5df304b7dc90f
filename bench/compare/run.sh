#!/usr/bin/env bash
# Compares Zantro with the peer codecs and writes docs/benchmarks.md and its charts.
#   bench/compare/run.sh [--peers-only] [--repeats N] [--thread-repeats N] [--threads-only]
#                        [--only SETTING,...] [DIR]
# DIR: a directory of P6 PPM images; default: the photograph corpus of make_corpus.sh.
# Installs the peers from Debian packages when missing (a peer whose package cannot be had is
# skipped with one line), builds the driver (and the release preset when
# build/release/app/zantro is absent), then measures on one core. Zantro's dense strips join
# when the command takes --dense.
# --peers-only leaves Zantro out (for trying the harness before the codec works). The thread
# scaling (large images, in process) runs on the four cores ending at the pinned one;
# --threads-only measures it alone and keeps the rest of the last run's results.
# Environment: COMPARE_CPU (core to pin to, default the last), COMPARE_THREAD_CPUS (cores for
# the thread scaling, as taskset -c takes them), COMPARE_INPROCESS_ZANTRO=0
# (do not link the codec into the driver: Zantro is then timed whole-process only),
# ZANTRO (the zantro executable to time, default build/release/app/zantro).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
python=/usr/bin/python3

peers_only=0
repeats=5
thread_repeats=5
threads_only=0
only=""
corpus=""
while [ $# -gt 0 ]; do
  case "$1" in
    --peers-only) peers_only=1 ;;
    --repeats) repeats="$2"; shift ;;
    --thread-repeats) thread_repeats="$2"; shift ;;
    --threads-only) threads_only=1 ;;
    --only) only="$2"; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *) corpus="$1" ;;
  esac
  shift
done

# --- peers and tools from Debian -------------------------------------------------------------
packages=(gnuplot-nox pkg-config cmake g++ util-linux python3)
[ -n "$corpus" ] || packages+=(python3-pil python3-skimage mate-backgrounds)
# Each peer's library: without it, the driver's configuration leaves that peer out.
peer_packages=(libcharls-dev libpng-dev zlib1g-dev libwebp-dev libjxl-dev libqoi-dev)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=()
for package in "${packages[@]}" "${peer_packages[@]}"; do installed "$package" || missing+=("$package"); done
if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" -eq 0 ]; then
  echo "run.sh: installing ${missing[*]}" >&2
  [ -n "$(find /var/lib/apt/lists -maxdepth 1 -name '*Packages*' -print -quit 2>/dev/null)" ] || apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >&2 ||
    for package in "${missing[@]}"; do
      DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$package" >/dev/null 2>&1 || true
    done
fi
for package in "${packages[@]}"; do
  if ! installed "$package"; then
    echo "run.sh: FAILED: Debian package $package is needed (apt-get install $package, as root)" >&2
    exit 1
  fi
done
for package in "${peer_packages[@]}"; do
  installed "$package" || echo "run.sh: $package is not installed: its peer is skipped" >&2
done

# --- the driver ------------------------------------------------------------------------------
link_zantro=OFF
if [ "$peers_only" -eq 0 ] && [ "${COMPARE_INPROCESS_ZANTRO:-1}" != 0 ]; then link_zantro=ON; fi
build="$repo/build/compare"
# Quiet but for the line of each peer the configuration leaves out.
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCOMPARE_WITH_ZANTRO="$link_zantro" |
  { grep '^-- compare:' >&2 || true; }
cmake --build "$build" -j "$(nproc)" >&2
peer="$build/peer"

# --- zantro ----------------------------------------------------------------------------------
zantro="${ZANTRO:-$repo/build/release/app/zantro}"
if [ "$peers_only" -eq 0 ] && [ ! -x "$zantro" ] && [ -z "${ZANTRO:-}" ]; then
  (cd "$repo" && cmake --preset release >&2 && cmake --build --preset release -j "$(nproc)" >&2)
fi
if [ "$peers_only" -eq 0 ] && [ ! -x "$zantro" ]; then
  echo "run.sh: FAILED: no zantro executable at $zantro" >&2
  exit 1
fi

# --- corpus and scratch space ----------------------------------------------------------------
if [ -z "$corpus" ]; then corpus="$("$here/make_corpus.sh" | tail -n 1)"; fi
if [ ! -d "$corpus" ]; then
  echo "run.sh: FAILED: no directory $corpus" >&2
  exit 1
fi
scratch_root=/dev/shm
[ -d "$scratch_root" ] && [ -w "$scratch_root" ] || scratch_root="${TMPDIR:-/tmp}"
work="$(mktemp -d "$scratch_root/zantro-compare.XXXXXX")"
trap 'rm -rf "$work"' EXIT

cpu="${COMPARE_CPU:-$(( $(nproc) - 1 ))}"
first_thread_cpu=$(( cpu >= 3 ? cpu - 3 : 0 ))
thread_cpus="${COMPARE_THREAD_CPUS:-$first_thread_cpu-$cpu}"
args=(--peer "$peer" --corpus "$corpus" --work "$work" --repeats "$repeats" --cpu "$cpu"
      --thread-cpus "$thread_cpus" --thread-repeats "$thread_repeats"
      --report "$repo/docs/benchmarks.md" --charts "$repo/docs" --json "$build/results.json"
      --compiler "$(c++ --version | head -n 1)")
if [ "$peers_only" -eq 1 ]; then args+=(--peers-only); else args+=(--zantro "$zantro"); fi
[ -z "$only" ] || args+=(--only "$only")
[ "$threads_only" -eq 0 ] || args+=(--threads-only)
taskset -c "$cpu" "$python" "$here/measure.py" "${args[@]}"
