// The page's worker: every decode and encode runs here, off the page's thread. Messages in:
//   {job: "open", source}       decode a .zan (a File, a Blob or a URL), rows strip by strip
//   {job: "encode", source, level, framed}  make a .zan of a PNG or JPEG
// Messages out: {kind: "info" | "rows" | "opened" | "encoded" | "failed", ...}.
import * as zantro from "./zantro/zantro.mjs";

// Threads for decoding a file as it arrives: strips come that many at a time.
const kStreamThreads = 4;

postMessage({ kind: "ready", version: zantro.version, threaded: zantro.threaded, threads: zantro.defaultThreads });

async function streamOf(source) {
  if (typeof source === "string") {
    const response = await fetch(source);
    if (!response.ok) throw new Error(`${source}: ${response.status} ${response.statusText}`);
    return response.body;
  }
  return source.stream();
}

async function bytesOf(source) {
  if (typeof source === "string") {
    const response = await fetch(source);
    if (!response.ok) throw new Error(`${source}: ${response.status} ${response.statusText}`);
    return new Uint8Array(await response.arrayBuffer());
  }
  return new Uint8Array(await source.arrayBuffer());
}

function failed(id, error) {
  postMessage({ kind: "failed", id, status: error.status ?? null, message: error.message ?? String(error) });
}

async function open(id, source) {
  const start = performance.now();
  let sentInfo = false;
  // A few strips decoded together: the picture still grows strip by strip.
  const threads = Math.min(kStreamThreads, zantro.defaultThreads);
  for await (const run of zantro.decodeStream(await streamOf(source), { threads })) {
    if (!sentInfo) {
      postMessage({ kind: "info", id, info: run.info });
      sentInfo = true;
    }
    postMessage({ kind: "rows", id, first: run.first, count: run.count, width: run.info.width, data: run.data }, [run.data.buffer]);
  }
  postMessage({ kind: "opened", id, ms: performance.now() - start });
}

// The source image's pixels exactly as stored: no colour conversion and no premultiplied
// alpha, so that a PNG's samples reach the encoder unchanged.
async function pixelsOf(bytes, type) {
  const bitmap = await createImageBitmap(new Blob([bytes], { type }), { colorSpaceConversion: "none", premultiplyAlpha: "none" });
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext("2d", { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  const image = context.getImageData(0, 0, bitmap.width, bitmap.height);
  bitmap.close();
  return image;
}

async function encode(id, source, level, framed) {
  const bytes = await bytesOf(source);
  const image = await pixelsOf(bytes, source.type ?? "");
  const start = performance.now();
  const file = zantro.encode(image.data, image.width, image.height, level, { framed });
  const ms = performance.now() - start;
  postMessage({ kind: "encoded", id, bytes: file, width: image.width, height: image.height, sourceBytes: bytes.length, ms }, [file.buffer]);
}

onmessage = async ({ data: request }) => {
  try {
    if (request.job === "open") await open(request.id, request.source);
    else if (request.job === "encode") await encode(request.id, request.source, request.level, request.framed);
  } catch (error) {
    failed(request.id, error);
  }
};
