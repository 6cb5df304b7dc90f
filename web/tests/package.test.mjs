// The npm package's tests, run with node --test from a folder where the packed tarball is
// installed (run_node_tests.sh). ZANTRO_FIXTURES names make_fixtures.py's folder and
// ZANTRO_COMMAND the native command.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";

import * as zantro from "zantro";

const fixtures = process.env.ZANTRO_FIXTURES;
const command = process.env.ZANTRO_COMMAND;
const manifest = JSON.parse(readFileSync(join(fixtures, "manifest.json"), "utf8"));
const fixture = (name) => readFileSync(join(fixtures, name));
// Byte arrays compared whole: assert's deep comparison of large typed arrays is slow.
const bytesOf = (array) => Buffer.from(array.buffer, array.byteOffset, array.byteLength);
const same = (a, b) => bytesOf(a).equals(bytesOf(b));
const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

// Pixels with smooth runs, edges and noise, so that every level's low bits and palette vary.
function testImage(width, height, seed = 1) {
  const rgba = new Uint8Array(width * height * 4);
  let state = seed;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      state = (state * 1103515245 + 12345) >>> 0;
      const i = 4 * (y * width + x);
      rgba[i] = (x * 5 + (state >>> 28)) & 255;
      rgba[i + 1] = x < width / 2 ? y * 3 : 255 - y;
      rgba[i + 2] = (state >>> 16) & (y % 3 === 0 ? 255 : 3);
      rgba[i + 3] = 255;
    }
  }
  return rgba;
}

function ppmPixels(bytes) {
  const text = bytes.subarray(0, 64).toString("latin1");
  const match = /^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(text);
  const width = Number(match[1]);
  const height = Number(match[2]);
  const rgb = bytes.subarray(match[0].length, match[0].length + width * height * 3);
  return { width, height, rgb };
}

function toRgba(rgb) {
  const rgba = new Uint8Array((rgb.length / 3) * 4).fill(255);
  for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) rgba.set(rgb.subarray(i, i + 3), j);
  return rgba;
}

const samplePixels = () => zantro.decode(fixture("sample-0-classic.zan"));

test("every level and form round trips, and info tells what was written", () => {
  const sizes = [[67, 41], [1, 1], [1, 9], [9, 1], [0, 5], [6, 0]];
  for (const [width, height] of sizes) {
    const rgba = testImage(width, height);
    for (const level of [0, 1, 2]) {
      for (const framed of [false, true]) {
        const where = `${width} x ${height}, level ${level}, ${framed ? "framed" : "classic"}`;
        const file = zantro.encode(rgba, width, height, level, { framed, stripRows: 16 });
        const facts = zantro.info(file);
        assert.deepEqual([facts.width, facts.height, facts.level, facts.form], [width, height, level, framed ? "framed" : "classic"], where);
        const image = zantro.decode(file);
        assert.deepEqual([image.width, image.height, image.level, image.form, image.strips], [width, height, level, facts.form, facts.strips], where);
        assert.ok(image.data instanceof Uint8ClampedArray, where);
        assert.ok(same(image.data, rgba), where);
      }
    }
  }
});

test("files made by the native command decode to the native decoder's pixels", () => {
  for (const item of manifest.decode) {
    const image = zantro.decode(fixture(item.file));
    assert.equal(sha256(image.data), item.rgbaSha256, item.file);
    assert.equal(image.form, item.framed ? "framed" : "classic", item.file);
    assert.equal(image.level, item.level, item.file);
  }
});

test("files made here are the native encoder's bytes and restore exactly through zantro d", () => {
  const sample = samplePixels();
  const work = mkdtempSync(join(tmpdir(), "zantro-node-"));
  try {
    for (const item of manifest.decode) {
      const file = zantro.encode(sample.data, sample.width, sample.height, item.level, { framed: item.framed, stripRows: item.framed ? 64 : 0 });
      assert.equal(sha256(file), sha256(fixture(item.file)), `${item.file}: the same bytes as zantro c`);
      writeFileSync(join(work, "made.zan"), file);
      execFileSync(command, ["d", join(work, "made.zan"), join(work, "made.ppm"), "--quiet"]);
      const restored = ppmPixels(readFileSync(join(work, "made.ppm")));
      assert.equal(sha256(toRgba(restored.rgb)), manifest.rgbaSha256, `${item.file}: restored by zantro d`);
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});

test("damaged files throw an Error with the library's status", () => {
  const framed = fixture("sample-1-framed.zan");
  const cases = [
    ...manifest.damaged.map((item) => [item.file, fixture(item.file), item.status]),
    ["empty", new Uint8Array(0), "ZANTRO_ERROR_DAMAGED"],
    ["a strip's checksum", Buffer.concat([framed.subarray(0, 200), Buffer.from([framed[200] ^ 1]), framed.subarray(201)]), null],
  ];
  for (const [name, bytes, status] of cases) {
    assert.throws(() => zantro.decode(bytes), (error) => {
      assert.ok(error instanceof Error && error instanceof zantro.ZantroError, name);
      assert.match(error.status, status ? new RegExp(`^${status}$`) : /^ZANTRO_ERROR_(DAMAGED|CHECKSUM|CODER)$/, name);
      assert.ok(error.message.length > 0, name);
      return true;
    }, name);
  }
  // Every cut of a small framed file fails, never hangs or returns a wrong image.
  const small = zantro.encode(testImage(20, 12), 20, 12, 1, { framed: true, stripRows: 4 });
  for (let size = 0; size < small.length; ++size) {
    assert.throws(() => zantro.decode(small.subarray(0, size)), zantro.ZantroError, `cut at ${size}`);
  }
});

test("encode refuses a pixel that is not fully opaque, and bad arguments", () => {
  const rgba = testImage(5, 4);
  rgba[4 * 7 + 3] = 254;
  assert.throws(() => zantro.encode(rgba, 5, 4, 0), (error) => error.status === "ZANTRO_ERROR_INVALID_ARGUMENT" && /\(2, 1\) is not fully opaque/.test(error.message));
  const cases = [
    [() => zantro.encode(testImage(5, 4), 5, 4, 3), "ZANTRO_ERROR_UNSUPPORTED_LEVEL"],
    [() => zantro.encode(testImage(5, 4), 4, 4, 0), "ZANTRO_ERROR_INVALID_ARGUMENT"],
    [() => zantro.encode(new Uint8Array(0), 1 << 25, 0, 0), "ZANTRO_ERROR_UNSUPPORTED_SIZE"],
    [() => zantro.decode(fixture("sample-0-framed.zan"), { rows: [500, 513] }), "ZANTRO_ERROR_INVALID_ARGUMENT"],
    [() => zantro.decode(fixture("sample-0-framed.zan"), { maxPixels: 1000 }), "ZANTRO_ERROR_LIMIT_EXCEEDED"],
  ];
  for (const [call, status] of cases) assert.throws(call, (error) => error.status === status, status);
});

test("rows decodes only the rows asked for, of either form", () => {
  for (const name of ["sample-2-classic.zan", "sample-2-framed.zan"]) {
    const whole = zantro.decode(fixture(name));
    const rowBytes = whole.width * 4;
    for (const [start, stop] of [[0, 1], [63, 129], [511, 512], [7, 7]]) {
      const part = zantro.decode(fixture(name), { rows: [start, stop] });
      assert.deepEqual([part.firstRow, part.rows], [start, stop - start], name);
      assert.ok(same(part.data, whole.data.subarray(start * rowBytes, stop * rowBytes)), `${name} rows ${start}:${stop}`);
    }
  }
});

function streamOf(bytes, chunk) {
  let at = 0;
  return new ReadableStream({
    pull(controller) {
      if (at >= bytes.length) return controller.close();
      controller.enqueue(bytes.slice(at, at + chunk));
      at += chunk;
    },
  });
}

async function streamed(bytes, chunk, threads = 1) {
  const runs = [];
  for await (const run of zantro.decodeStream(streamOf(bytes, chunk), { threads })) runs.push(run);
  return runs;
}

test("the streaming decoder gives every row once, in order, strip by strip", async () => {
  for (const name of ["sample-0-framed.zan", "sample-1-classic.zan"]) {
    const whole = zantro.decode(fixture(name));
    for (const [chunk, threads] of [[1 << 20, 1], [4093, 1], [61, 1], [4093, 4]]) {
      const runs = await streamed(fixture(name), chunk, threads);
      let next = 0;
      for (const run of runs) {
        assert.equal(run.first, next, `${name} in chunks of ${chunk}`);
        assert.ok(same(run.data, whole.data.subarray(next * whole.width * 4, (next + run.count) * whole.width * 4)), `${name} rows from ${next}`);
        next += run.count;
      }
      assert.equal(next, whole.height, `${name} in chunks of ${chunk}`);
      assert.equal(runs[0].info.form, whole.form);
      if (whole.form === "framed" && chunk < 100000) {
        assert.ok(runs.length > 1, `${name}: rows arrive before the file's end`);
      }
    }
  }
  await assert.rejects(streamed(fixture("damaged-strip.zan"), 5000), zantro.ZantroError);
  await assert.rejects(streamed(fixture("damaged-cut.zan"), 5000), (error) => error.status === "ZANTRO_ERROR_DAMAGED");
});

test("threads change neither the bytes nor the pixels", () => {
  const sample = samplePixels();
  const files = [1, 4].map((threads) => zantro.encode(sample.data, sample.width, sample.height, 1, { framed: true, stripRows: 32, threads }));
  assert.ok(same(files[0], files[1]));
  for (const threads of [1, 4]) assert.ok(same(zantro.decode(files[0], { threads }).data, sample.data), `${threads} threads`);
  assert.equal(zantro.threaded, true, "Node loads the threaded build");
});
