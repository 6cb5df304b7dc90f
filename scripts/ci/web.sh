#!/usr/bin/env bash
# Zantro in the browser and in Node: builds the WebAssembly module, the npm package and the
# page (make web), runs the package's tests from its tarball in Node, then the page's
# self-test in headless Chromium against servers on 127.0.0.1, once plain (the
# single-threaded build) and once cross-origin isolated (the threaded one). Installs
# emscripten, nodejs, npm, chromium and netpbm when missing. Leaves build/web/page.png, a
# screenshot of the page with a framed file drawn.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive

need=()
command -v em++ >/dev/null || need+=(emscripten)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
command -v chromium >/dev/null || need+=(chromium)
[ -f /usr/include/xxhash.h ] || need+=(libxxhash-dev)
# The self-test's JPEG.
command -v pnmtojpeg >/dev/null || need+=(netpbm)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y --no-install-recommends "${need[@]}"
fi
echo "emscripten: $(em++ --version | head -n 1)"
echo "node: $(node --version), npm: $(npm --version), $(chromium --version)"

[ -x build/release/app/zantro ] || make build
start=$SECONDS
make web
echo "make web: $((SECONDS - start)) s"

out=build/web
rm -rf "$out/fixtures"
python3 web/tests/make_fixtures.py build/release/app/zantro samples/astronaut.ppm "$out/fixtures"
web/tests/run_node_tests.sh "$out"/zantro-*.tgz "$out/fixtures" build/release/app/zantro

rm -rf "$out/site/selftest"
cp -r "$out/fixtures" "$out/site/selftest"
servers=()
trap 'for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
check_page() {
  local port
  port="$(free_port)"
  python3 web/tests/serve.py "$out/site" "$port" "$@" &
  servers+=($!)
  for _ in $(seq 50); do
    python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
    sleep 0.1
  done
  node web/tests/browser_test.mjs \
    "http://127.0.0.1:$port/index.html?selftest&show=sample-1-framed.zan" "$out/page${1:+-isolated}.png"
}
check_page
check_page --isolated
mv "$out/page-isolated.png" "$out/page.png"
