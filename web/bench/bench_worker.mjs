import * as zantro from "./zantro/zantro.mjs";
import { measure, warmUp } from "./speed.mjs";

postMessage({ ready: true });

onmessage = async ({ data: { files, runs } }) => {
  postMessage({ line: JSON.stringify({ build: zantro.threaded ? "threaded" : "single", userAgent: navigator.userAgent }) });
  try {
    const load = async (file) => new Uint8Array(await (await fetch(`files/${file}`)).arrayBuffer());
    // Warm-up, as speed.mjs does in Node: the engine's first-tier code is not what is measured.
    warmUp(zantro, await load(files[0]));
    for (const file of files) {
      postMessage({ line: JSON.stringify(await measure(zantro, file, await load(file), { runs })) });
    }
    postMessage({ line: "", end: true, ok: true });
  } catch (error) {
    postMessage({ line: `error: ${error.message}`, end: true, ok: false });
  }
};
