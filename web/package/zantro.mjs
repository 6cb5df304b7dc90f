// Zantro for JavaScript: .zan files decoded to RGBA and RGBA encoded to .zan, by libzantro
// compiled to WebAssembly. One module serves browsers (pages, module workers) and Node. It
// reads its own .wasm from beside this file and makes no other request.
//
// The build is chosen when the module loads: the threaded one where threads can share memory
// (Node, and pages that are cross-origin isolated), the single-threaded one elsewhere.

const isNode =
  typeof process === "object" && typeof process.versions === "object" && !!process.versions.node;

// The library codes one image on at most 16 threads.
const kMaxThreads = 16;
// The facts zw_info writes, one 32-bit word each.
const kInfoWords = 12;
// RGBA's bytes per pixel and the alpha of an opaque pixel.
const kRgba = 4;
const kOpaque = 255;
// The most bytes the streaming decoder takes in one step.
const kPushPart = 128 * 1024;

function browserCores() {
  return typeof navigator === "object" && navigator.hardwareConcurrency ? navigator.hardwareConcurrency : 1;
}

async function nodeCores() {
  const os = await import("node:os");
  return os.availableParallelism ? os.availableParallelism() : os.cpus().length;
}

async function readAsset(name) {
  const url = new URL(`./dist/${name}`, import.meta.url);
  if (isNode) {
    const { readFile } = await import("node:fs/promises");
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`zantro: cannot load ${url}: ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

function canShareMemory() {
  if (isNode) return true;
  return globalThis.crossOriginIsolated === true && typeof SharedArrayBuffer === "function";
}

async function loadModule() {
  const threaded = canShareMemory();
  const available = Math.min(isNode ? await nodeCores() : browserCores(), kMaxThreads);
  if (!threaded) {
    const { default: create } = await import("./dist/zantro-single.mjs");
    const module = await create({ wasmBinary: await readAsset("zantro-single.wasm") });
    return { module, threaded: false, threads: 1 };
  }
  // The pool of workers is started with the module: a thread started later would need the
  // caller's event loop, which a blocking call holds. Twice the threads a call may use, so
  // that workers still on their way back from one call leave the next its threads.
  let create;
  if (isNode) {
    const { createRequire } = await import("node:module");
    create = createRequire(import.meta.url)("./dist/zantro-node.cjs");
  } else {
    create = (await import("./dist/zantro-threads.mjs")).default;
  }
  const wasmBinary = await readAsset(isNode ? "zantro-node.wasm" : "zantro-threads.wasm");
  const settings = { wasmBinary, poolSize: 2 * available };
  const module = await create(settings);
  if (isNode) {
    // The pool's workers would otherwise keep Node running after the program's last line.
    for (const worker of module.PThread.unusedWorkers) worker.unref();
    // Each worker's output joins the process's own streams, one listener per worker: the
    // pool is meant, not a leak.
    for (const stream of [process.stdout, process.stderr]) {
      stream.setMaxListeners(Math.max(stream.getMaxListeners(), 2 * settings.poolSize + 10));
    }
  }
  return { module, threaded: true, threads: available };
}

const loaded = await loadModule();
const wasm = loaded.module;
if (wasm._zw_info_words() !== kInfoWords) throw new Error("zantro: the .wasm beside this module comes from another version of it");

/** The number of threads a call uses unless told otherwise. */
export const defaultThreads = loaded.threads;
/** Whether the threaded build was loaded. */
export const threaded = loaded.threaded;

function heap() {
  const buffer = wasm.wasmMemory ? wasm.wasmMemory.buffer : wasm.HEAPU8.buffer;
  return new Uint8Array(buffer);
}

function words(pointer, count) {
  return new Int32Array(heap().buffer, pointer, count);
}

function cString(pointer) {
  if (!pointer) return null;
  const bytes = heap();
  let end = pointer;
  while (bytes[end] !== 0) ++end;
  return new TextDecoder().decode(bytes.slice(pointer, end));
}

function statusName(status) {
  return cString(wasm._zw_status_name(status)) ?? `status ${status}`;
}

/** The library's version, "major.minor.patch". */
export const version = cString(wasm._zw_version());

/**
 * An Error from the library: status is the library's status name, such as
 * "ZANTRO_ERROR_DAMAGED", and the message its sentence (with the place, for a framed file).
 */
export class ZantroError extends Error {
  constructor(status, message) {
    super(message);
    this.name = "ZantroError";
    this.status = status;
  }
}

function fail(status, detailPointer) {
  const text = cString(wasm._zw_status_text(status));
  const detail = detailPointer ? cString(detailPointer) : null;
  return new ZantroError(statusName(status), detail && detail !== text ? detail : text);
}

// Scratch slots in the module's heap for the calls' results, freed on every path.
function withScratch(bytes, body) {
  const pointer = wasm._malloc(bytes);
  if (!pointer) throw new ZantroError("ZANTRO_ERROR_NO_MEMORY", "Not enough memory");
  try {
    heap().fill(0, pointer, pointer + bytes);
    return body(pointer);
  } finally {
    wasm._free(pointer);
  }
}

function asBytes(data, what) {
  if (data instanceof Uint8Array || data instanceof Uint8ClampedArray) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  throw new TypeError(`zantro: ${what} must be a Uint8Array, an ArrayBuffer or a typed array`);
}

// Copies bytes into the module's heap for the length of body.
function withCopy(bytes, body) {
  const pointer = wasm._malloc(Math.max(bytes.length, 1));
  if (!pointer) throw new ZantroError("ZANTRO_ERROR_NO_MEMORY", "Not enough memory");
  try {
    heap().set(bytes, pointer);
    return body(pointer);
  } finally {
    wasm._free(pointer);
  }
}

// A pthread's worker goes back to the pool only some time after its thread ends, and a call
// that found the pool empty would fail: each call asks for no more threads than the pool has
// free workers, plus the caller's own.
function freeWorkers() {
  return wasm.PThread ? wasm.PThread.unusedWorkers.length : 0;
}

function threadsOf(options) {
  const threads = options?.threads ?? defaultThreads;
  if (!Number.isInteger(threads) || threads < 0) throw new TypeError("zantro: threads must be a whole number");
  return Math.max(1, Math.min(threads || 1, defaultThreads, freeWorkers() + 1));
}

const forms = ["classic", "framed"];

function infoFromWords(facts) {
  const framed = facts[3] === 1;
  return {
    width: facts[0],
    height: facts[1],
    level: facts[2],
    form: forms[facts[3]] ?? `form ${facts[3]}`,
    version: framed ? `${facts[4]}.${facts[5]}` : null,
    stripRows: facts[6],
    strips: facts[7],
    stripCoding: facts[11] === 1 ? "dense" : "classic",
    checksums: framed,
    metadata: { iccProfile: facts[8], exif: facts[9], xmp: facts[10] },
  };
}

function readInfo(pointer, size) {
  return withScratch(kInfoWords * 4 + 4, (scratch) => {
    const detail = scratch + kInfoWords * 4;
    const status = wasm._zw_info(pointer, size, scratch, detail);
    if (status !== 0) throw fail(status, words(detail, 1)[0]);
    return infoFromWords(Array.from(words(scratch, kInfoWords)));
  });
}

/**
 * Reads a file's header, index and checksums without decoding its pixels: width, height,
 * level, form ("classic" or "framed"), strips, and what metadata a framed file carries.
 */
export function info(bytes) {
  const data = asBytes(bytes, "bytes");
  return withCopy(data, (pointer) => readInfo(pointer, data.length));
}

// rows as [start, stop): the rows start .. stop - 1, as a slice gives them.
function checkedRows(rows, height) {
  if (rows === undefined || rows === null) return { first: 0, count: height, all: true };
  const [start, stop] = Array.isArray(rows) ? rows : [NaN, NaN];
  if (!Number.isInteger(start) || !Number.isInteger(stop) || start < 0 || stop < start || stop > height) {
    throw new ZantroError("ZANTRO_ERROR_INVALID_ARGUMENT", `rows must be [start, stop) within the image's ${height} rows, not ${JSON.stringify(rows)}`);
  }
  return { first: start, count: stop - start, all: false };
}

/**
 * Decodes a file of either form to RGBA pixels (alpha 255). options.rows = [start, stop]
 * decodes only rows start .. stop - 1 (of a framed file, only the strips that hold them); options.threads
 * and options.maxPixels as for the library. Throws a ZantroError on a damaged file.
 */
export function decode(bytes, options = {}) {
  const data = asBytes(bytes, "bytes");
  const threads = threadsOf(options);
  const maxPixels = options.maxPixels ?? 0;
  return withCopy(data, (input) => {
    const facts = readInfo(input, data.length);
    const range = checkedRows(options.rows, facts.height);
    const outBytes = facts.width * range.count * kRgba;
    const output = wasm._malloc(Math.max(outBytes, 1));
    if (!output) throw new ZantroError("ZANTRO_ERROR_NO_MEMORY", "Not enough memory");
    try {
      withScratch(4, (detail) => {
        const status = range.all
          ? wasm._zw_decode(input, data.length, output, facts.width, threads, maxPixels, detail)
          : wasm._zw_decode_rows(input, data.length, range.first, range.count, output, facts.width, threads, maxPixels, detail);
        if (status !== 0) throw fail(status, words(detail, 1)[0]);
      });
      const pixels = new Uint8ClampedArray(heap().slice(output, output + outBytes).buffer);
      return {
        width: facts.width,
        height: facts.height,
        level: facts.level,
        form: facts.form,
        strips: facts.strips,
        firstRow: range.first,
        rows: range.count,
        data: pixels,
      };
    } finally {
      wasm._free(output);
    }
  });
}

function firstTranslucent(pointer, pixels) {
  return wasm._zw_first_translucent(pointer, pixels);
}

/**
 * Encodes width x height RGBA pixels (every alpha 255: the format keeps no alpha channel) at
 * level 0, 1 or 2. options.framed writes the framed form (strips with checksums, coded on
 * several threads), options.stripRows its rows per strip. Returns the file's bytes.
 */
export function encode(rgba, width, height, level = 0, options = {}) {
  const pixels = asBytes(rgba, "rgba");
  if (!Number.isInteger(width) || !Number.isInteger(height) || width < 0 || height < 0) {
    throw new ZantroError("ZANTRO_ERROR_INVALID_ARGUMENT", "Width and height must be whole numbers, not negative");
  }
  if (pixels.length !== width * height * kRgba) {
    throw new ZantroError("ZANTRO_ERROR_INVALID_ARGUMENT", `${width} x ${height} RGBA pixels take ${width * height * kRgba} bytes, not ${pixels.length}`);
  }
  const threads = threadsOf(options);
  const stripRows = options.stripRows ?? 0;
  if (!Number.isInteger(stripRows) || stripRows < 0) throw new TypeError("zantro: stripRows must be a whole number");
  return withCopy(pixels, (input) => {
    const translucent = firstTranslucent(input, width * height);
    if (translucent >= 0) {
      const x = translucent % width;
      const y = Math.floor(translucent / width);
      throw new ZantroError("ZANTRO_ERROR_INVALID_ARGUMENT", `Pixel (${x}, ${y}) is not fully opaque (alpha ${pixels[translucent * kRgba + 3]}), and Zantro keeps no alpha channel`);
    }
    return withScratch(12, (scratch) => {
      const status = wasm._zw_encode(input, width, height, level, options.framed ? 1 : 0, stripRows, threads, scratch, scratch + 4, scratch + 8);
      const [out, size, detail] = words(scratch, 3);
      if (status !== 0) throw fail(status, detail);
      try {
        return heap().slice(out, out + (size >>> 0));
      } finally {
        wasm._zw_free(out);
      }
    });
  });
}

/**
 * A decoder fed with a file's bytes as they arrive. push(bytes) returns the rows that became
 * complete: a list of {first, count, data} (RGBA), strip by strip for a framed file (with
 * options.threads = N, N strips at a time, decoded together), all at the end for a classic
 * one. info() is the file's facts once the header has arrived, or null.
 * finish() returns the last rows, or throws if the file is cut short; close() releases it.
 */
export class Decoder {
  constructor(options = {}) {
    // One thread unless told: with more, strips are held until there is one per thread, and
    // the rows come that many strips at a time.
    this.threads = threadsOf({ threads: 1, ...options });
    this.maxPixels = options.maxPixels ?? 0;
    this.facts = null;
    this.failure = null;
    this.handle = withScratch(4, (slot) => {
      const status = wasm._zw_stream_create(this.threads, this.maxPixels, slot);
      if (status !== 0) throw fail(status, 0);
      return words(slot, 1)[0];
    });
  }

  push(bytes) {
    if (this.failure) throw this.failure;
    const data = asBytes(bytes, "bytes");
    const runs = [];
    // A large piece goes in parts, so that the rows of its first strips come out before the
    // later ones are decoded, however fast the bytes arrive.
    for (let at = 0; at < data.length; at += kPushPart) {
      const part = data.subarray(at, at + kPushPart);
      runs.push(...this.guard(() =>
        withCopy(part, (pointer) =>
          withScratch(4, (detail) => {
            const status = wasm._zw_stream_push(this.handle, pointer, part.length, detail);
            if (status !== 0) throw fail(status, words(detail, 1)[0]);
            return this.take();
          })
        )
      ));
    }
    return runs;
  }

  info() {
    if (!this.facts && this.handle) {
      this.facts = withScratch(kInfoWords * 4, (scratch) =>
        wasm._zw_stream_info(this.handle, scratch) === 0 ? infoFromWords(Array.from(words(scratch, kInfoWords))) : null
      );
    }
    return this.facts;
  }

  finish() {
    if (this.failure) throw this.failure;
    return this.guard(() =>
      withScratch(4, (detail) => {
        const status = wasm._zw_stream_finish(this.handle, detail);
        if (status !== 0) throw fail(status, words(detail, 1)[0]);
        return this.take();
      })
    );
  }

  close() {
    if (this.handle) wasm._zw_stream_free(this.handle);
    this.handle = 0;
  }

  guard(body) {
    try {
      return body();
    } catch (error) {
      this.failure = error;
      throw error;
    }
  }

  take() {
    this.info();
    return withScratch(8, (slots) => {
      const pointer = wasm._zw_stream_rows(this.handle, slots, slots + 4);
      const [first, count] = words(slots, 2);
      if (count === 0) return [];
      const width = this.facts.width;
      const data = new Uint8ClampedArray(heap().slice(pointer, pointer + width * count * kRgba).buffer);
      wasm._zw_stream_clear(this.handle);
      return [{ first, count, data }];
    });
  }
}

/**
 * Decodes a file from a ReadableStream of bytes (a fetch response's body, a File's stream()),
 * yielding {info, first, count, data} for each run of rows as it completes: strip by strip
 * for a framed file, once for a classic one.
 */
export async function* decodeStream(stream, options = {}) {
  const decoder = new Decoder(options);
  const reader = stream.getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      const rows = done ? decoder.finish() : decoder.push(value);
      for (const run of rows) yield { info: decoder.info(), ...run };
      if (done) break;
    }
  } finally {
    decoder.close();
    reader.releaseLock();
  }
}
