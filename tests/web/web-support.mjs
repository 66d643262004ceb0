// Shared by the phone checks, the screenshots, the battery bench and the Lighthouse run: the command line,
// kestrin-dash-server --web on loopback, Debian's headless chromium through puppeteer-core, and checks.
import puppeteer from "puppeteer-core";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

/// --name value pairs of the command line.
export const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, word, i, all) => (word.startsWith("--") ? [...pairs, [word.slice(2), all[i + 1]]] : pairs), []));

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let failed = 0;
/// Prints one check; a false condition counts as a failure.
export function check(condition, what) {
  console.log(`${condition ? "ok" : "FAIL"} - ${what}`);
  if (!condition) failed++;
  return condition;
}
export const failures = () => failed;

/// Polls `predicate` (with `predicateArgs`) in the page until it holds or `seconds` pass; a check either way.
export async function waitFor(page, what, predicate, seconds, ...predicateArgs) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    if (await page.evaluate(predicate, ...predicateArgs).catch(() => false)) return check(true, what);
    await sleep(250);
  }
  return check(false, what);
}

export function chromiumPath() {
  return execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]).toString().trim();
}

/// The server on loopback (`port` 0: a free one) with the SQLite database `db`, serving `site`; resolves to
/// { child, port } once it listens.
export function spawnServer(server, site, db, port = 0) {
  const child = spawn(server, ["--listen", `127.0.0.1:${port}`, "--db", "sqlite:" + db, "--web", site],
    { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (chunk) => {
      text += chunk;
      const m = /listening on [^:]+:(\d+)/.exec(text);
      if (m) resolve({ child, port: Number(m[1]) });
    });
    child.on("exit", (code) => reject(new Error("the server stopped with status " + code)));
  });
}

/// The server with a fresh database, serving `site`; resolves to { child, port }.
export function startServer(server, site, dbFolder) {
  const db = path.join(dbFolder, "server.db");
  fs.rmSync(db, { force: true });
  return spawnServer(server, site, db);
}

export const launchArgs = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--autoplay-policy=no-user-gesture-required"];
// Chromium's sandbox cannot start as root (CI containers); a normal user keeps it.
if (process.getuid && process.getuid() === 0) launchArgs.push("--no-sandbox");

/// A browser with a profile of its own (its IndexedDB, the data folder, starts empty).
export async function withBrowser(body, browserArgs = launchArgs) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "kd-chromium-"));
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, args: browserArgs, userDataDir: profile });
  try {
    return await body(browser);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

/// Runs `body(origin, browser)` with the server of --server serving --site, stopping both after.
export async function withServerAndBrowser(options, body) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kd-web-"));
  const { child, port } = await startServer(options.server, options.site, scratch);
  try {
    return await withBrowser((browser) => body(`http://127.0.0.1:${port}`, browser));
  } finally {
    child.kill();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

/// A phone-shaped page at `url` (`viewport`: width, height, deviceScaleFactor); `script` becomes the game's
/// input script; dialogs are accepted unless `onDialog` answers them.
export async function openPage(browser, url, viewport, script, onDialog) {
  const page = await browser.newPage();
  // A loaded machine may take long to fetch and compile the wasm; the checks have their own limits.
  page.setDefaultNavigationTimeout(180000);
  await page.setViewport({ ...viewport, isMobile: true, hasTouch: true });
  page.on("pageerror", (e) => console.log("  page error: " + e.message));
  page.on("console", (m) => { if (m.type() === "error") console.log("  console: " + m.text()); });
  page.on("dialog", (d) => (onDialog ? onDialog(d) : d.accept()));
  if (script !== undefined) await page.evaluateOnNewDocument((text) => { window.kdScript = text; }, script);
  await page.goto(url);
  return page;
}
