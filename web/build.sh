#!/usr/bin/env bash
# Builds libzantro for WebAssembly with emscripten, then the npm package and the page:
#   web/build.sh OUT
# OUT/module/  the objects of each build (single-threaded, and threaded for pages that are
#              cross-origin isolated and for Node), both with 128-bit SIMD;
# OUT/package/ the package's files, and OUT/zantro-VERSION.tgz made from them by npm pack;
# OUT/site/    the page with the package beside it, ready for any static server.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "$1" && cd "$1" && pwd)"
jobs="${JOBS:-6}"
# Debian's emscripten runs its JavaScript tools on node with Debian's node modules (acorn).
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

command -v em++ >/dev/null || {
  echo "make web needs emscripten: apt-get install -y emscripten" >&2
  exit 1
}
command -v npm >/dev/null || {
  echo "make web needs npm: apt-get install -y npm" >&2
  exit 1
}
[ -f /usr/include/xxhash.h ] || {
  echo "make web needs the xxHash header: apt-get install -y libxxhash-dev" >&2
  exit 1
}

version="$(sed -n 's/^project(zantro VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
IFS=. read -r major minor patch <<<"$version"
mkdir -p "$out/module/include/zantro"
sed -e "s/@PROJECT_VERSION_MAJOR@/$major/g" -e "s/@PROJECT_VERSION_MINOR@/$minor/g" \
  -e "s/@PROJECT_VERSION_PATCH@/$patch/g" "$root/include/zantro/zantro_version.h.in" \
  >"$out/module/include/zantro/zantro_version.h.new"
cmp -s "$out/module/include/zantro/zantro_version.h.new" "$out/module/include/zantro/zantro_version.h" ||
  mv "$out/module/include/zantro/zantro_version.h.new" "$out/module/include/zantro/zantro_version.h"
rm -f "$out/module/include/zantro/zantro_version.h.new"

# The xxHash header is copied beside ours: emscripten's sysroot replaces the system's
# include folder, which holds it.
cp -u /usr/include/xxhash.h "$out/module/include/"

mapfile -t sources < <(cd "$root" && find entropy codec web/module -name '*.cpp' | sort)
common=(-std=c++17 -O3 -msimd128 -DNDEBUG -DZANTRO_BUILDING_LIBRARY -DZANTRO_NO_CLONES
  -Wall -Wextra -Wpedantic -I"$root" -I"$root/include" -I"$out/module/include")
[ "${ZANTRO_WERROR:-}" = ON ] && common+=(-Werror)

# compile VARIANT FLAGS...: every source to OUT/module/VARIANT/, in parallel, only when the
# source or a header changed since (emscripten's dependency files tell which).
compile() {
  local variant="$1"
  shift
  mkdir -p "$out/module/$variant"
  # Objects made with other flags are made again.
  local flags="${common[*]} $*"
  if [ "$(cat "$out/module/$variant/flags" 2>/dev/null)" != "$flags" ]; then
    rm -f "$out/module/$variant"/*.o "$out/module/$variant"/*.d
    printf '%s' "$flags" >"$out/module/$variant/flags"
  fi
  printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -I{} bash -c '
    src="$1"; obj="$2/$(echo "$src" | tr / _).o"; shift 2
    if [ -f "$obj" ] && [ -f "$obj.d" ] &&
       ! find $(sed -e "s/^[^:]*://" -e "s/\\\\$//" "$obj.d") -newer "$obj" 2>/dev/null | grep -q .; then
      exit 0
    fi
    em++ "$@" -MMD -MF "$obj.d" -c "$src" -o "$obj"' _ {} "$out/module/$variant" "${common[@]}" "$@"
}

exports='["_malloc","_free"]'
# At most 2 GiB of memory, so that every address fits JavaScript's signed 32-bit view of the
# module's words. A larger image than then fits fails with ZANTRO_ERROR_NO_MEMORY.
link_common=(-O3 -msimd128 -sMODULARIZE=1 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB
  -sINITIAL_MEMORY=32MB -sEXPORTED_FUNCTIONS="$exports" -sEXPORTED_RUNTIME_METHODS='[]'
  -sFILESYSTEM=0 -sMALLOC=emmalloc -sTOTAL_STACK=1MB)

(cd "$root" && compile single)
# The library meets a thread the system refuses with an exception and goes on with fewer:
# here that is a pool with no free worker (the pool is strict, so that a call never waits
# for a worker that only the caller's event loop could start), caught as a WebAssembly
# exception.
(cd "$root" && compile threads -pthread -fwasm-exceptions)

pkg="$out/package"
mkdir -p "$pkg/dist"
# The single-threaded build serves every page and worker; the package hands it the bytes of
# its .wasm itself, so that loading works alike in browsers and in Node.
em++ "${link_common[@]}" -sEXPORT_ES6=1 -sENVIRONMENT=web,worker -sEXPORT_NAME=createZantro \
  "$out"/module/single/*.o -o "$pkg/dist/zantro-single.mjs"
# The threaded builds: for the browser (an ES module with its own workers) and for Node
# (worker_threads, which the browser build's glue cannot start).
# A thread of the library needs more stack than the 64 KiB a thread gets by default.
# Growing shared memory slows only JavaScript's views of it, which the package takes once
# per call.
threads_link=(-pthread -fwasm-exceptions -sUSE_PTHREADS=1 -sDEFAULT_PTHREAD_STACK_SIZE=1MB
  -sPTHREAD_POOL_SIZE='Module["poolSize"]' -sPTHREAD_POOL_SIZE_STRICT=2 -Wno-pthreads-mem-growth)
em++ "${link_common[@]}" "${threads_link[@]}" -sEXPORT_ES6=1 -sENVIRONMENT=web,worker \
  -sEXPORT_NAME=createZantro "$out"/module/threads/*.o -o "$pkg/dist/zantro-threads.mjs"
em++ "${link_common[@]}" "${threads_link[@]}" -sENVIRONMENT=node \
  -sEXPORT_NAME=createZantro "$out"/module/threads/*.o -o "$pkg/dist/zantro-node.cjs"

cp "$root"/web/package/* "$pkg/"
sed -i "s/\"version\": \"[0-9.]*\"/\"version\": \"$version\"/" "$pkg/package.json"
cp "$root/LICENSE" "$pkg/"
(cd "$out" && rm -f zantro-*.tgz && npm pack --silent "$pkg" >/dev/null)
echo "package: $(ls "$out"/zantro-*.tgz)"

site="$out/site"
rm -rf "$site" && mkdir -p "$site/zantro"
cp -r "$root"/web/page/* "$site/"
cp -r "$pkg"/dist "$pkg"/zantro.mjs "$site/zantro/"
echo "page: $site (serve it with python3 -m http.server -d $site)"
