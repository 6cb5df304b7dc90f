// Decode and encode speed of the package on one thread, in Node or (imported by the page's
// bench.html) in a browser: best of several runs, after one run that is checked. A warm-up
// comes first: until the engine has recompiled the module's hot loops with its optimising
// tier, which it does only once they have run for a while, they run on quick first-tier code.
//   node speed.mjs FILE.zan...   prints one JSON line per file
export function warmUp(zantro, bytes, { ms = 2000, now = () => performance.now() } = {}) {
  const end = now() + ms;
  while (now() < end) {
    const image = zantro.decode(bytes, { threads: 1 });
    zantro.encode(image.data, image.width, image.height, image.level, { threads: 1 });
  }
}

export async function measure(zantro, name, bytes, { runs = 5, now = () => performance.now() } = {}) {
  const image = zantro.decode(bytes, { threads: 1 });
  const again = zantro.encode(image.data, image.width, image.height, image.level, { threads: 1, framed: image.form === "framed" });
  if (again.length !== bytes.length || !again.every((byte, i) => byte === bytes[i])) {
    throw new Error(`${name}: the encoder did not give back the file's bytes`);
  }
  let decode = Infinity;
  let encode = Infinity;
  for (let run = 0; run < runs; ++run) {
    let start = now();
    zantro.decode(bytes, { threads: 1 });
    decode = Math.min(decode, now() - start);
    start = now();
    zantro.encode(image.data, image.width, image.height, image.level, { threads: 1, framed: image.form === "framed" });
    encode = Math.min(encode, now() - start);
  }
  const megapixels = (image.width * image.height) / 1e6;
  return { name, width: image.width, height: image.height, level: image.level, decodeMs: decode, encodeMs: encode,
           decodeMPs: megapixels / (decode / 1000), encodeMPs: megapixels / (encode / 1000) };
}

if (typeof process === "object" && process.argv[1] && import.meta.url.endsWith(process.argv[1].split("/").pop())) {
  const zantro = await import("zantro");
  const { readFileSync } = await import("node:fs");
  const { basename } = await import("node:path");
  const paths = process.argv.slice(2);
  warmUp(zantro, readFileSync(paths[0]));
  for (const path of paths) {
    console.log(JSON.stringify(await measure(zantro, basename(path), readFileSync(path), { runs: Number(process.env.RUNS || 5) })));
  }
}
