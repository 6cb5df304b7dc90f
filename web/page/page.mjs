// The page: files in, pictures and .zan files out, all through the worker. With ?selftest
// in its address it instead runs the checks in selftest.mjs and writes the verdict.
const worker = new Worker(new URL("worker.mjs", import.meta.url), { type: "module" });
const $ = (id) => document.getElementById(id);
const canvas = $("canvas");
const context = canvas.getContext("2d", { willReadFrequently: true });

let nextId = 1;
const pending = new Map();

// The worker says when its module has loaded; a job sent before would be lost.
const ready = new Promise((resolve) => {
  worker.addEventListener("message", function first({ data }) {
    if (data.kind !== "ready") return;
    worker.removeEventListener("message", first);
    resolve(data);
  });
});

// A job for the worker, answered through the handlers it was given.
async function ask(request, handlers) {
  await ready;
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { handlers, resolve, reject });
    worker.postMessage({ ...request, id });
  });
}

worker.addEventListener("message", ({ data }) => {
  const job = pending.get(data.id);
  if (!job) return;
  if (data.kind === "failed") {
    pending.delete(data.id);
    const error = new Error(data.message);
    error.status = data.status;
    job.reject(error);
  } else if (data.kind === "opened" || data.kind === "encoded") {
    pending.delete(data.id);
    job.resolve(data);
  } else {
    job.handlers?.[data.kind]?.(data);
  }
});

function say(text, isError = false) {
  $("message").textContent = text;
  $("message").className = isError ? "error" : "";
}

function showFacts(rows) {
  const body = $("facts").tBodies[0];
  body.replaceChildren(...rows.map(([name, value]) => {
    const row = document.createElement("tr");
    for (const text of [name, value]) row.insertCell().textContent = text;
    return row;
  }));
  $("facts").hidden = false;
}

const bytesText = (n) => `${n.toLocaleString("en")} bytes`;

function factRows(info) {
  const rows = [
    ["size", `${info.width} x ${info.height} pixels`],
    ["level", String(info.level)],
    ["form", info.form === "framed" ? `framed, version ${info.version}` : "classic"],
  ];
  if (info.form === "framed") {
    rows.push(["strips", `${info.strips} of ${info.stripRows} rows (${info.stripCoding} coding)`]);
  }
  return rows;
}

// A damaged file's message names what is wrong in the library's words, with its status.
function failure(error, what) {
  return `${what} failed: ${error.message}${error.status ? ` (${error.status})` : ""}`;
}

/** Decodes a .zan onto the canvas, drawing each run of rows as it arrives. */
export async function openZan(source, name) {
  say(`Decoding ${name} ...`);
  $("download").hidden = true;
  let info = null;
  let runs = 0;
  try {
    const done = await ask({ job: "open", source }, {
      info: ({ info: facts }) => {
        info = facts;
        canvas.width = facts.width;
        canvas.height = facts.height;
        showFacts(factRows(facts));
      },
      rows: ({ first, count, width, data }) => {
        if (count && width) context.putImageData(new ImageData(data, width, count), 0, first);
        ++runs;
      },
    });
    const checks = info.checksums ? "every strip checked: OK" : "none in a classic file (decoded only)";
    showFacts([...factRows(info), ["checksums", checks], ["decode time", `${done.ms.toFixed(1)} ms`]]);
    say(`${name}: decoded`);
    return { info, ms: done.ms, runs };
  } catch (error) {
    say(failure(error, `Decoding ${name}`), true);
    throw error;
  }
}

/** Makes a .zan of a PNG or JPEG and offers it for download. */
export async function makeZan(source, name, level, framed) {
  say(`Encoding ${name} at level ${level} ...`);
  try {
    const done = await ask({ job: "encode", source, level, framed });
    const zanName = name.replace(/\.[^.]*$/, "") + ".zan";
    const link = $("link");
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(new Blob([done.bytes], { type: "application/octet-stream" }));
    link.download = zanName;
    link.textContent = `Download ${zanName}`;
    $("download").hidden = false;
    showFacts([
      ["size", `${done.width} x ${done.height} pixels`],
      ["level", String(level)],
      ["form", framed ? "framed" : "classic"],
      ["source", `${name}: ${bytesText(done.sourceBytes)}`],
      [".zan", `${bytesText(done.bytes.length)} (${((100 * done.bytes.length) / done.sourceBytes).toFixed(1)}% of the source, ${((done.width * done.height * 3) / Math.max(done.bytes.length, 1)).toFixed(3)}:1 of the raw pixels)`],
      ["encode time", `${done.ms.toFixed(1)} ms`],
    ]);
    say(`${name}: encoded`);
    return done;
  } catch (error) {
    say(failure(error, `Encoding ${name}`), true);
    throw error;
  }
}

async function take(file) {
  const isImage = /^image\/(png|jpeg)$/.test(file.type) || /\.(png|jpe?g)$/i.test(file.name);
  try {
    if (isImage) await makeZan(file, file.name, Number($("level").value), $("form").value === "framed");
    else await openZan(file, file.name);
  } catch {
    // The message is already on the page.
  }
}

const drop = $("drop");
drop.addEventListener("dragover", (event) => {
  event.preventDefault();
  drop.classList.add("over");
});
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (event) => {
  event.preventDefault();
  drop.classList.remove("over");
  const file = event.dataTransfer.files[0];
  if (file) take(file);
});
$("file").addEventListener("change", (event) => {
  const file = event.target.files[0];
  if (file) take(file);
});

const build = await ready;
$("build").textContent = `libzantro ${build.version}, WebAssembly with SIMD, ${build.threaded ? `${build.threads} threads (cross-origin isolated)` : "one thread"}`;

const query = new URLSearchParams(location.search);
if (query.has("selftest")) {
  const { selfTest } = await import("./selftest.mjs");
  await selfTest({ openZan, makeZan, canvas, context, build, show: query.get("show") });
} else if (query.has("open")) {
  // A file beside the page, opened by its name: ?open=photo.zan
  openZan(query.get("open"), query.get("open")).catch(() => {});
}
