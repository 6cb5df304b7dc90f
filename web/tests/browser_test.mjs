// Drives headless Chromium through the DevTools protocol on a pipe (no other package needed):
//   node browser_test.mjs URL [SCREENSHOT.png]
// opens URL (the page's self-test, or the speed page of web/bench), waits for the verdict in
// its #verdict, prints it, saves a screenshot, and exits 0 only when the verdict ends in PASS
// ("SELFTEST PASS", "BENCH PASS"). CHROMIUM names the browser (default: chromium on PATH).
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [url, screenshot] = process.argv.slice(2);
// The self-test decodes a handful of files in seconds; the speed page takes longer.
const kVerdictSeconds = Number(process.env.VERDICT_SECONDS || 300);

const profile = mkdtempSync(join(tmpdir(), "zantro-chromium-"));
const flags = [
  "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  `--user-data-dir=${profile}`, "--remote-debugging-pipe", "--window-size=1280,1000",
];
// Chromium's sandbox cannot start as root; users are not root, and keep it.
if (process.getuid?.() === 0) flags.push("--no-sandbox");
const browser = spawn(process.env.CHROMIUM || "chromium", [...flags, "about:blank"], {
  stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"],
});
let browserLog = "";
browser.stderr.on("data", (chunk) => (browserLog += chunk));

// Messages are JSON, each ended by a NUL byte, written to fd 3 and read from fd 4.
let nextId = 1;
const waiting = new Map();
let received = "";
const pageLog = [];
browser.stdio[4].on("data", (chunk) => {
  received += chunk.toString("utf8");
  let end;
  while ((end = received.indexOf("\0")) >= 0) {
    const message = JSON.parse(received.slice(0, end));
    received = received.slice(end + 1);
    // The page's console and uncaught errors, for the log of a failed run.
    if (message.method === "Runtime.consoleAPICalled") {
      pageLog.push(`console.${message.params.type}: ${message.params.args.map((arg) => arg.value ?? arg.description).join(" ")}`);
    } else if (message.method === "Runtime.exceptionThrown") {
      pageLog.push(`uncaught: ${message.params.exceptionDetails.exception?.description ?? message.params.exceptionDetails.text}`);
    }
    const pending = waiting.get(message.id);
    if (!pending) continue;
    waiting.delete(message.id);
    if (message.error) pending.reject(new Error(`${pending.method}: ${message.error.message}`));
    else pending.resolve(message.result);
  }
});

function send(method, params = {}, sessionId) {
  const id = nextId++;
  return new Promise((resolve, reject) => {
    waiting.set(id, { resolve, reject, method });
    browser.stdio[3].write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + "\0");
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function run() {
  const { targetId } = await send("Target.createTarget", { url: "about:blank" });
  const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
  const page = (method, params) => send(method, params, sessionId);
  await page("Page.enable");
  await page("Runtime.enable");
  await page("Emulation.setDeviceMetricsOverride", { width: 1280, height: 1000, deviceScaleFactor: 1, mobile: false });
  await page("Page.navigate", { url });
  const evaluate = async (expression) => (await page("Runtime.evaluate", { expression, returnByValue: true })).result.value;
  const deadline = Date.now() + kVerdictSeconds * 1000;
  let verdict = "";
  while (Date.now() < deadline) {
    verdict = (await evaluate("document.getElementById('verdict')?.textContent ?? ''")) || "";
    if (/ (PASS|FAIL)$/.test(verdict)) break;
    await sleep(250);
  }
  if (process.env.DEBUG_PAGE) console.log(await evaluate(process.env.DEBUG_PAGE));
  console.log(verdict || "(no verdict)");
  const message = await evaluate("document.getElementById('message')?.textContent ?? ''");
  if (!/ PASS$/.test(verdict)) console.log(`page message: ${message}\n${pageLog.join("\n")}`);
  if (screenshot) {
    await sleep(200);
    const { data } = await page("Page.captureScreenshot", { format: "png", captureBeyondViewport: true });
    writeFileSync(screenshot, Buffer.from(data, "base64"));
    console.log(`screenshot: ${screenshot}`);
  }
  return / PASS$/.test(verdict);
}

let passed = false;
try {
  passed = await run();
} catch (error) {
  console.error(`browser test: ${error.message}\n${browserLog.slice(-2000)}`);
} finally {
  try {
    await Promise.race([send("Browser.close"), sleep(2000)]);
  } catch {
    // The browser is going anyway.
  }
  const exited = new Promise((resolve) => browser.once("exit", resolve));
  if (browser.exitCode === null) browser.kill();
  await Promise.race([exited, sleep(5000)]);
  // The browser's helper processes may still write to the profile for a moment.
  for (let attempt = 0; attempt < 20; ++attempt) {
    try {
      rmSync(profile, { recursive: true, force: true });
      break;
    } catch {
      await sleep(250);
    }
  }
}
process.exit(passed ? 0 : 1);
