#!/usr/bin/env bash
# WebAssembly against native speed, one thread, decode and encode, on the sample and on the
# 17.9 MP photograph at every level: natively (through the Python package), in Node and in
# headless Chromium (the page's worker). Needs make build and make web first.
#   web/bench/run.sh [RUNS]   prints a Markdown table
set -euo pipefail
cd "$(dirname "$0")/../.."
runs="${1:-5}"
out=build/web/bench
rm -rf "$out" && mkdir -p "$out/files"
photo=/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg
[ -f "$photo" ] || { echo "the photograph needs mate-backgrounds: apt-get install -y mate-backgrounds" >&2; exit 1; }
/usr/bin/python3 -c "import sys; from PIL import Image; Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2])" \
  "$photo" "$out/elephants.ppm"
files=()
for level in 0 1 2; do
  for image in samples/astronaut.ppm "$out/elephants.ppm"; do
    name="$(basename "$image" .ppm)-$level.zan"
    build/release/app/zantro c "$image" "$out/files/$name" "$level" --quiet
    files+=("$name")
  done
done

(cd "$out/files" && RUNS=$runs PYTHONPATH="$OLDPWD/build/release/python" \
  /usr/bin/python3 "$OLDPWD/web/bench/native_speed.py" "${files[@]}") >"$out/native.jsonl"

mkdir -p "$out/node"
(cd "$out/node" && printf '{"private": true, "type": "module"}\n' >package.json &&
  npm install --offline --no-audit --no-fund --silent "$OLDPWD"/build/web/zantro-*.tgz &&
  cp "$OLDPWD/web/bench/speed.mjs" . &&
  cd ../files && RUNS=$runs node ../node/speed.mjs "${files[@]}") >"$out/node.jsonl"

cp -r build/web/site "$out/site"
cp web/bench/bench.html web/bench/bench_worker.mjs web/bench/speed.mjs "$out/site/"
mv "$out/files" "$out/site/files"
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
python3 web/tests/serve.py "$out/site" "$port" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
sleep 0.5
list="$(IFS=,; echo "${files[*]}")"
node web/tests/browser_test.mjs "http://127.0.0.1:$port/bench.html?runs=$runs&files=$list" \
  | grep '^{"name"' >"$out/chromium.jsonl"

python3 - "$out" <<'PY'
import json, pathlib, sys
out = pathlib.Path(sys.argv[1])
read = lambda name: {r["name"]: r for r in map(json.loads, (out / name).read_text().split("\n")[:-1])}
native, node, chromium = read("native.jsonl"), read("node.jsonl"), read("chromium.jsonl")
print("| file | native decode MP/s | Node | Chromium | native encode MP/s | Node | Chromium |")
print("|---|---:|---:|---:|---:|---:|---:|")
for name in native:
    n, j, c = native[name], node[name], chromium[name]
    cell = lambda r, key: f"{r[key]:.1f} ({100 * r[key] / n[key]:.0f}%)"
    print(f"| {name} | {n['decodeMPs']:.1f} | {cell(j, 'decodeMPs')} | {cell(c, 'decodeMPs')} "
          f"| {n['encodeMPs']:.1f} | {cell(j, 'encodeMPs')} | {cell(c, 'encodeMPs')} |")
PY
