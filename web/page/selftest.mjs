// The page's self-test (index.html?selftest): decodes the files of selftest/manifest.json
// through the page itself, hashes the canvas's pixels, compares them with the native
// decoder's, expects damaged files to fail with their status, encodes a PNG and compares the
// file with the native encoder's, encodes a JPEG and checks that its file gives back the
// pixels the browser decoded, and writes the verdict into #verdict:
// "SELFTEST PASS" or "SELFTEST FAIL" on its last line.
async function sha256(bytes) {
  const digest = await crypto.subtle.digest("SHA-256", bytes);
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
}

async function canvasHash(context, width, height) {
  return sha256(context.getImageData(0, 0, width, height).data);
}

// The pixels of an image file as the page's worker reads them: no colour conversion.
async function sourceHash(url, context) {
  const blob = await (await fetch(url)).blob();
  const bitmap = await createImageBitmap(blob, { colorSpaceConversion: "none", premultiplyAlpha: "none" });
  context.canvas.width = bitmap.width;
  context.canvas.height = bitmap.height;
  context.drawImage(bitmap, 0, 0);
  return canvasHash(context, bitmap.width, bitmap.height);
}

export async function selfTest({ openZan, makeZan, context, build, show }) {
  const verdict = document.getElementById("verdict");
  verdict.hidden = false;
  const lines = [`build: ${build.threaded ? `threaded (${build.threads})` : "single-threaded"}`];
  let failures = 0;
  const check = (ok, text) => {
    lines.push(`${ok ? "ok  " : "FAIL"} ${text}`);
    if (!ok) ++failures;
    verdict.textContent = lines.join("\n");
  };
  const run = async (text, body) => {
    try {
      await body();
    } catch (error) {
      check(false, `${text}: ${error.status ?? ""} ${error.message}`);
    }
  };

  const manifest = await (await fetch("selftest/manifest.json")).json();
  for (const item of manifest.decode) {
    await run(item.file, async () => {
      const { info, ms, runs } = await openZan(`selftest/${item.file}`, item.file);
      const hash = await canvasHash(context, info.width, info.height);
      check(hash === item.rgbaSha256, `${item.file}: ${info.width} x ${info.height}, ${info.form}, level ${info.level}, canvas pixels ${hash === item.rgbaSha256 ? "match" : "differ from"} the native decoder's (${ms.toFixed(1)} ms)`);
      // A framed file's strips are drawn as they decode, a few at a time; a classic file at once.
      const drawnInParts = info.form === "framed" && info.strips > 4 ? runs > 1 : runs === 1;
      check(drawnInParts, `${item.file}: drawn in ${runs} part${runs === 1 ? "" : "s"} (${info.strips} strips)`);
    });
  }
  for (const item of manifest.damaged) {
    await run(item.file, async () => {
      try {
        await openZan(`selftest/${item.file}`, item.file);
        check(false, `${item.file}: a damaged file decoded`);
      } catch (error) {
        const message = document.getElementById("message").textContent;
        check(error.status === item.status && message.includes(item.file), `${item.file}: refused with ${error.status}: "${message}"`);
      }
    });
  }
  for (const item of manifest.encode) {
    await run(`encode ${item.file}`, async () => {
      const done = await makeZan(`selftest/${item.file}`, item.file, item.level, item.framed);
      const form = `at level ${item.level}, ${item.framed ? "framed" : "classic"}: ${done.bytes.length} bytes`;
      let expected = item.rgbaSha256;
      if (item.zanSha256) {
        const zanHash = await sha256(done.bytes);
        check(zanHash === item.zanSha256, `${item.file} ${form}, ${zanHash === item.zanSha256 ? "the same file as" : "not the file of"} the native encoder (${done.ms.toFixed(1)} ms)`);
      } else {
        // No native file to match: the .zan must give back the pixels the browser decoded.
        expected = await sourceHash(`selftest/${item.file}`, context);
        check(true, `${item.file} ${form} (${done.ms.toFixed(1)} ms)`);
      }
      const { info } = await openZan(new Blob([done.bytes]), `${item.file}.zan`);
      const hash = await canvasHash(context, info.width, info.height);
      check(hash === expected, `${item.file}: the encoded file decodes to the source's pixels`);
    });
  }
  if (show) await openZan(`selftest/${show}`, show).catch(() => {});
  check(failures === 0, `${failures} failed`);
  lines.push(failures === 0 ? "SELFTEST PASS" : "SELFTEST FAIL");
  verdict.textContent = lines.join("\n");
  document.title = failures === 0 ? "SELFTEST PASS" : "SELFTEST FAIL";
}
