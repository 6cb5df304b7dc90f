import * as zantro from "./zantro/zantro.mjs";
import { measure } from "./speed.mjs";

postMessage({ ready: true });

onmessage = async ({ data: { files, runs } }) => {
  postMessage({ line: JSON.stringify({ build: zantro.threaded ? "threaded" : "single", userAgent: navigator.userAgent }) });
  try {
    for (const file of files) {
      const bytes = new Uint8Array(await (await fetch(`files/${file}`)).arrayBuffer());
      postMessage({ line: JSON.stringify(await measure(zantro, file, bytes, { runs })) });
    }
    postMessage({ line: "", end: true, ok: true });
  } catch (error) {
    postMessage({ line: `error: ${error.message}`, end: true, ok: false });
  }
};
