#!/usr/bin/env bash
# CI for the desktop's modules, run by .ci/run before the test suites: installs what building
# and testing them takes (so that make test and make asan build and run their tests, and make
# package makes their packages), then shows a framed file in Eye of GNOME under Xvfb through
# the build tree's loader and keeps the screenshot in build/desktop/eog.png.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive

need=()
[ -f /usr/include/gdk-pixbuf-2.0/gdk-pixbuf/gdk-pixbuf.h ] || need+=(libgdk-pixbuf-2.0-dev)
command -v gdk-pixbuf-thumbnailer >/dev/null || need+=(libgdk-pixbuf2.0-bin)
command -v update-mime-database >/dev/null || need+=(shared-mime-info)
[ -d /usr/include/x86_64-linux-gnu/qt6/QtGui ] || need+=(qt6-base-dev)
[ -x /usr/bin/convert ] || need+=(imagemagick)
command -v eog >/dev/null || need+=(eog)
command -v Xvfb >/dev/null || need+=(xvfb)
command -v xwd >/dev/null || need+=(x11-apps)
command -v dbus-run-session >/dev/null || need+=(dbus)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y --no-install-recommends "${need[@]}"
fi

cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-6}" --target zantro
cache=build/release/desktop/gdk-pixbuf/loaders.cache
targets="$(cmake --build --preset release --target help)"
if ! grep -q pixbufloader-zantro-cache <<<"$targets"; then
  echo "desktop: the gdk-pixbuf loader is not built, so Eye of GNOME is not tried"
  exit 0
fi
cmake --build --preset release -j "${JOBS:-6}" --target pixbufloader-zantro-cache

out=build/desktop
rm -rf "$out" && mkdir -p "$out"
build/release/app/zantro c samples/astronaut.ppm "$out/astronaut.zan" 0 --framed --quiet
export GDK_PIXBUF_MODULE_FILE="$PWD/$cache" XDG_DATA_DIRS="$PWD/build/release/desktop/gdk-pixbuf:/usr/share"
export NO_AT_BRIDGE=1 DISPLAY=:97
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
dbus-run-session -- eog "$out/astronaut.zan" >"$out/eog.log" 2>&1 &
eog=$!
# eog ends first, so that dbus-run-session ends its bus itself, then the X server.
stop() {
  pkill -TERM -P "$eog" 2>/dev/null || true
  wait "$eog" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}
trap stop EXIT
# The window is drawn once the image is in; a photograph has thousands of colours, an empty
# window or an error message a handful.
colours=0
for _ in $(seq 1 30); do
  sleep 1
  xwd -root -silent | convert xwd:- "$out/eog.png" 2>/dev/null || continue
  colours=$(convert "$out/eog.png" -format %k info:)
  [ "$colours" -gt 5000 ] && break
done
echo "desktop: Eye of GNOME shows the framed file ($colours colours on the screen): $out/eog.png"
[ "$colours" -gt 5000 ] || { cat "$out/eog.log" >&2; exit 1; }
