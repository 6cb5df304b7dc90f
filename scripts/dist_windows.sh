#!/usr/bin/env bash
# Makes the Windows zip from a Windows build and checks it:
#   scripts/dist_windows.sh BUILD_DIR OUT_DIR
# The zip holds zantro.exe, the DLL and its import library, the static library, the header
# and a README. The check unpacks it, builds examples/roundtrip.c against the DLL and against
# the static library with the zip's files alone, and runs both and the command under wine.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR OUT_DIR" >&2
  exit 2
fi
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath "$1")"
out="$(realpath -m "$2")"
version="$(sed -n 's/^#define ZANTRO_VERSION_STRING "\(.*\)"$/\1/p' "$build/include/zantro/zantro_version.h")"
name="zantro-$version-windows-x86_64"
stage="$out/$name"

rm -rf "$stage" "$out/$name.zip" "$out/check"
mkdir -p "$stage/bin" "$stage/lib" "$stage/include/zantro"
cp "$build/bin/zantro.exe" "$build/bin/libzantro.dll" "$stage/bin/"
cp "$build/libzantro.dll.a" "$build/libzantro.a" "$stage/lib/"
cp "$repo/include/zantro/zantro.h" "$build/include/zantro/zantro_version.h" "$stage/include/zantro/"
# Windows' own line ends in the texts, which Notepad needs.
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$repo/cmake/windows/README.txt" >"$stage/README.txt"
sed -e 's/$/\r/' "$repo/LICENSE" >"$stage/LICENSE.txt"
x86_64-w64-mingw32-strip "$stage/bin/zantro.exe" "$stage/bin/libzantro.dll"
(cd "$out" && cmake -E tar cf "$name.zip" --format=zip "$name")
rm -rf "$stage"

# The check: the zip alone is enough to build and run a program with either library.
mkdir -p "$out/check"
(cd "$out/check" && cmake -E tar xf "../$name.zip")
unpacked="$out/check/$name"
cc=x86_64-w64-mingw32-gcc-posix
"$cc" -std=c99 -Wall -Wextra -Werror -I"$unpacked/include" "$repo/examples/roundtrip.c" \
  -L"$unpacked/lib" -lzantro -o "$unpacked/bin/roundtrip-dll.exe"
"$cc" -std=c99 -Wall -Wextra -Werror -DZANTRO_STATIC -I"$unpacked/include" \
  "$repo/examples/roundtrip.c" "$unpacked/lib/libzantro.a" -lstdc++ -static \
  -o "$out/check/roundtrip-static.exe"
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\tDLL Name: //p'; }
if ! imports "$unpacked/bin/roundtrip-dll.exe" | grep -qx libzantro.dll ||
   imports "$out/check/roundtrip-static.exe" | grep -qx libzantro.dll; then
  echo "dist_windows: the examples do not link the libraries they name" >&2
  exit 1
fi
export WINEDEBUG=-all
cp "$repo/samples/astronaut.ppm" "$out/check/"
(cd "$out/check" &&
  wine "$unpacked/bin/roundtrip-dll.exe" astronaut.ppm 1 &&
  wine ./roundtrip-static.exe astronaut.ppm 2 &&
  wine "$unpacked/bin/zantro.exe" c astronaut.ppm astronaut.zan 1 >/dev/null &&
  wine "$unpacked/bin/zantro.exe" d astronaut.zan astronaut.bmp >/dev/null)
echo "$out/$name.zip"
