// Load and frame figures of the browser build in headless chromium under DevTools throttling: the
// download (and every file fetched, with how often), the page's start marks, the first frame of the logo,
// when the menu shows and when it takes a real tap, and the frames after the first 2 s: their intervals
// beside the time the frame's own code took (a long interval with short work went to the browser's drawing).
// Usage: node load-bench.mjs --url http://127.0.0.1:PORT/ [--profile fast4g|slow4g|none] [--seconds 14]
//                            [--cpu N (the profile's CPU slow-down replaced)] [--console 1 (the page's log)]
//                            [--start-profile SYMBOLS (the main thread's time from navigation to the first
//                             frame by function; SYMBOLS is the map `emcc --emit-symbol-map` writes for the
//                             same wasm, naming its functions)]
//                            [--trace FILE (a DevTools trace of the load, from navigation for --trace-seconds,
//                             default 4, in the Chrome trace format; --trace-categories CATS replaces the
//                             categories, e.g. '*' for every one the browser has)]
import puppeteer from "puppeteer-core";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, word, i, all) => (word.startsWith("--") ? [...pairs, [word.slice(2), all[i + 1]]] : pairs), []));
const profiles = {
  fast4g: { download: (9 * 1000 * 1000) / 8, upload: (1.5 * 1000 * 1000) / 8, latency: 60, cpu: 4 },
  slow4g: { download: (1.6 * 1000 * 1000) / 8, upload: (0.75 * 1000 * 1000) / 8, latency: 150, cpu: 4 },
  none: null,
};
const profile = profiles[args.profile || "fast4g"];
// --cpu N replaces the profile's CPU slow-down (1: none), to tell the network's share from the CPU's.
if (profile && args.cpu) profile.cpu = Number(args.cpu);
const seconds = Number(args.seconds || 14);
const launchArgs = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader"];
if (process.getuid && process.getuid() === 0) launchArgs.push("--no-sandbox");
const chromium = execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kd-bench-"));
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: launchArgs, userDataDir: dir });
try {
  const page = await browser.newPage();
  page.setDefaultNavigationTimeout(180000);
  if (args.console) page.on("console", (m) => console.log("console: " + m.text()));
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  const cdp = await page.createCDPSession();
  await cdp.send("Network.enable");
  await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
  if (profile) {
    await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: profile.latency,
      downloadThroughput: profile.download, uploadThroughput: profile.upload });
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: profile.cpu });
  }
  let bytes = 0;
  // Every file fetched, with how often: a file fetched twice (a preload not taken) shows here.
  const requests = {};
  const countRequests = (session) => {
    session.on("Network.loadingFinished", (e) => { bytes += e.encodedDataLength; });
    session.on("Network.requestWillBeSent", (e) => {
      const name = e.request.url.startsWith("blob:") ? "blob:" : new URL(e.request.url).pathname;
      requests[name] = (requests[name] || 0) + 1;
    });
  };
  countRequests(cdp);
  // A page's workers (the wasm's compiler, the sound worker) fetch on their own sessions: counted too.
  cdp.on("sessionattached", async (session) => {
    try {
      countRequests(session);
      await session.send("Network.enable");
      await session.send("Network.setCacheDisabled", { cacheDisabled: true });
      await session.send("Runtime.runIfWaitingForDebugger");
    } catch (e) { /* a worker gone already */ }
  });
  await cdp.send("Target.setAutoAttach", { autoAttach: true, waitForDebuggerOnStart: true, flatten: true });
  // Long tasks of the main thread (50 ms and over) as the browser itself sees them: wasm, script, style,
  // garbage collection alike, whatever the page's own figures say.
  await page.evaluateOnNewDocument(() => {
    window.kdLongTasks = [];
    try {
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.kdLongTasks.push([Math.round(e.startTime), Math.round(e.duration)]);
      }).observe({ type: "longtask", buffered: true });
    } catch (e) {}
  });
  if (args["start-profile"]) await startProfile(cdp);
  const url = new URL(args.url);
  url.searchParams.set("player", "bench");
  url.searchParams.set("trace", "1");
  if (args.trace) {
    const categories = (args["trace-categories"] || "devtools.timeline,disabled-by-default-devtools.timeline,v8,v8.execute,v8.wasm," +
      "disabled-by-default-v8.gc,disabled-by-default-v8.compile,blink.user_timing,loading,toplevel,disabled-by-default-devtools.timeline.frame").split(",");
    await page.tracing.start({ path: args.trace, categories });
  }
  const start = Date.now();
  await page.goto(url.toString());
  if (args.trace) {
    await new Promise((r) => setTimeout(r, Number(args["trace-seconds"] || 4) * 1000 - (Date.now() - start)));
    await page.tracing.stop();
  }
  // The menu shows when the game sends Show_MenuWindow; it takes input when a real touch on its start
  // button gets an answer (the menu closes): the bench taps it every 100 ms from the moment it shows and
  // keeps the time of the first tap that was taken.
  let menuAt = null;
  let menuInputAt = null;
  const taps = [];
  if (args["start-profile"]) {
    await page.waitForFunction(() => window.kd && kd.firstFrameAt !== null, { timeout: 120000, polling: 50 });
    printStartProfile((await cdp.send("Profiler.stop")).profile, args["start-profile"]);
  }
  while (Date.now() - start < seconds * 1000) {
    const state = await page.evaluate(() => (window.kd && kd.ready ? {
      shown: kd.trace().includes("Show_MenuWindow"), closed: kd.trace().includes("Hide_MenuWindow"),
      now: performance.now() } : null)).catch(() => null);
    if (state && state.shown && menuAt === null) menuAt = state.now;
    if (state && state.closed && menuInputAt === null) {
      // The tap taken is the last one sent before the menu closed (taps are 100 ms apart: the figure is
      // late by less than that).
      menuInputAt = taps.length ? taps[taps.length - 1] : null;
    }
    if (state && state.shown && !state.closed) {
      const at = await page.evaluate(() => kd.controlCentre("menu.start")).catch(() => null);
      if (at) {
        taps.push(await page.evaluate(() => performance.now()));
        await page.touchscreen.tap(at.x, at.y);
      }
    }
    await new Promise((r) => setTimeout(r, menuAt !== null && menuInputAt === null ? 100 : 50));
  }
  const figures = await page.evaluate(() => {
    const first = kd.firstFrameAt;
    const gaps = [];
    for (let i = 1; i < kd.frames.length; i++) if (kd.frames[i - 1] - first >= 2000) gaps.push(kd.frames[i] - kd.frames[i - 1]);
    gaps.sort((a, b) => b - a);
    // The frame's own code (simulation and drawing calls) beside the interval between frames: where the
    // interval is long and the work short, the time went elsewhere (the browser drawing the canvas).
    // A page from before the work figures has none: those figures are then empty.
    const workOf = (i) => (kd.work ? kd.work[i] : NaN);
    const work = [];
    for (let i = 1; i < kd.frames.length; i++) if (kd.frames[i - 1] - first >= 2000 && kd.work) work.push(workOf(i));
    work.sort((a, b) => b - a);
    const longest = [];
    for (let i = 1; i < kd.frames.length; i++) {
      if (kd.frames[i - 1] - first >= 2000) longest.push([Math.round(kd.frames[i] - kd.frames[i - 1]), Math.round(workOf(i))]);
    }
    longest.sort((a, b) => b[0] - a[0]);
    const marks = Object.fromEntries(performance.getEntriesByType("mark").filter((m) => m.name.startsWith("kd:"))
      .map((m) => [m.name.slice(3), Math.round(m.startTime)]));
    const files = Object.fromEntries(performance.getEntriesByType("resource")
      .map((r) => [new URL(r.name).pathname, [Math.round(r.startTime), Math.round(r.responseStart), Math.round(r.responseEnd)]]));
    const parts = frameParts(first);
    const longTasks = (window.kdLongTasks || []).filter(([at]) => at - first >= 2000);
    // The intervals over 33 ms after the first 2 s that are not the idle loop's ticks (when nothing on the
    // screen moves the page draws 4 times a second by design: an interval of 250 ms with little work), each
    // as [start, interval, work] in time order.
    const idleTick = (gap, w) => gap >= 240 && gap <= 275 && w < 33;
    const busyOver33 = [];
    for (let i = 1; i < kd.frames.length; i++) {
      const gap = kd.frames[i] - kd.frames[i - 1];
      if (kd.frames[i - 1] - first >= 2000 && gap > 33 && !idleTick(gap, workOf(i)))
        busyOver33.push([Math.round(kd.frames[i - 1]), Math.round(gap), Math.round(workOf(i))]);
    }
    return { firstFrameMs: first, frames: kd.frames.length, longestAfter2s: gaps.slice(0, 5).map((g) => Math.round(g)),
      over33msNotIdleAfter2s: busyOver33.length, over33msNotIdle: busyOver33,
      over33msAfter2s: gaps.filter((g) => g > 33).length, medianMs: gaps.length ? Math.round(gaps[gaps.length >> 1] * 10) / 10 : null,
      longestWithWorkMs: longest.slice(0, 5), workMedianMs: work.length ? Math.round(work[work.length >> 1] * 10) / 10 : null,
      workOver33msAfter2s: work.filter((w) => w > 33).length, ...parts,
      longTasksAfter2s: longTasks.length, longTaskMsAfter2s: longTasks.reduce((sum, [, d]) => sum + d, 0),
      longestTasksAfter2s: [...longTasks].sort((a, b) => b[1] - a[1]).slice(0, 6).map(([at, d]) => `${d} ms at ${at}`),
      browserRasters: browserRasters(), browserArt: browserArt(), marks, files,
      // The WebGL context: made by the page during the download, and how long the game's own getContext took.
      webgl: kd.webgl ? (({ made, same, madeMs, askedMs }) => ({ made, same, madeMs, askedMs }))(kd.webgl()) : null };

    // The browser's own SVG rasters (a page that has them): count, time drawing them and handing them to
    // their textures, and the slowest ones.
    function browserRasters() {
      const all = Module.kdArtRasters;
      if (!all) return null;
      const ms = (r) => r.drawMs + r.uploadMs;
      const slowest = [...all].sort((a, b) => ms(b) - ms(a)).slice(0, 6)
        .map((r) => `${r.path.replace(/^.*\//, "")} ${r.width}x${r.height} at ${r.at}: draw ${r.drawMs.toFixed(1)} + upload ${r.uploadMs.toFixed(1)} ms`);
      // Every raster after the first 2 s in the order made: what a window's first frame still had to make.
      const after2s = all.filter((r) => r.at - kd.firstFrameAt >= 2000)
        .map((r) => `${r.path.replace(/^.*\//, "")} ${r.width}x${r.height} at ${r.at}: ${ms(r).toFixed(1)} ms`);
      return { count: all.length, drawMs: Math.round(all.reduce((s, r) => s + r.drawMs, 0)),
        uploadMs: Math.round(all.reduce((s, r) => s + r.uploadMs, 0)), slowest, after2s };
    }

    // The browser's art images (a page that loads them one by one): how many, when the first and the last
    // was asked for and ready, and the main thread's time asking for them.
    function browserArt() {
      const all = Module.kdArtLoads;
      if (!all) return null;
      const ready = all.filter((f) => f.readyAt !== null);
      const last = (list, key) => list.reduce((m, f) => Math.max(m, f[key]), 0);
      return { images: all.length, ready: ready.length, firstAskedAt: all.length ? all[0].at : null,
        lastAskedAt: last(all, "at"), lastReadyAt: last(ready, "readyAt"),
        askMs: Math.round(all.reduce((s, f) => s + f.askMs, 0)) };
    }

    // What each frame after the first 2 s did, from the page's kd.parts (the window's drawing work and the
    // sound made after it): totals, and the longest frames with their parts. The interval less the frame's
    // work and sound is the browser's (drawing the canvas, other tasks). A page without kd.parts: none.
    function frameParts(firstAt) {
      if (!kd.parts) return {};
      const keys = ["collectMs", "drawMs", "rasters", "sourced", "rasterMs", "texts", "textMs", "fonts", "fontMs", "prepared", "prepareMs", "soundMs"];
      const totals = Object.fromEntries(keys.map((k) => [k, 0]));
      const rows = [];
      let browserMs = 0;
      for (let i = 1; i < kd.frames.length; i++) {
        if (kd.frames[i - 1] - firstAt < 2000) continue;
        const p = kd.parts[i] || {};
        for (const k of keys) totals[k] += p[k] || 0;
        const interval = kd.frames[i] - kd.frames[i - 1];
        // The sound of frame i-1 is made after its work, inside this interval.
        const sound = (kd.parts[i - 1] || {}).soundMs || 0;
        browserMs += Math.max(0, interval - kd.work[i] - sound);
        const row = { at: Math.round(kd.frames[i - 1]), interval: Math.round(interval), work: Math.round(kd.work[i]), sound: Math.round(sound) };
        for (const k of keys) if (k !== "soundMs" && p[k]) row[k] = Math.round(p[k] * 10) / 10;
        rows.push(row);
      }
      rows.sort((a, b) => b.interval - a.interval);
      for (const k of keys) totals[k] = Math.round(totals[k]);
      return { partsAfter2s: { ...totals, browserMs: Math.round(browserMs) }, longestFramesAfter2s: rows.slice(0, 8) };
    }
  });
  console.log(JSON.stringify({ profile: args.profile || "fast4g", downloadedBytes: bytes, requests, ...figures,
    menuShownMs: menuAt && Math.round(menuAt), menuTakesInputMs: menuInputAt && Math.round(menuInputAt),
    menuTapsBeforeTaken: taps.length }, null, 1));
} finally {
  await browser.close();
  fs.rmSync(dir, { recursive: true, force: true });
}

// The main thread sampled from navigation on (1 ms apart, under the same throttling).
async function startProfile(cdp) {
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 1000 });
  await cdp.send("Profiler.start");
}

// Self time by function up to the first frame, wasm functions named from the symbol map, and the time under
// each of the start's steps (main, the session, the window, the first frame) as inclusive figures.
function printStartProfile(profile, symbolsPath) {
  const names = new Map();
  for (const line of fs.readFileSync(symbolsPath, "utf8").split("\n")) {
    const at = line.indexOf(":");
    if (at > 0) names.set(Number(line.slice(0, at)), line.slice(at + 1).replace(/\\([0-9a-f]{2})/g, (_, h) => String.fromCharCode(parseInt(h, 16))));
  }
  const nameOf = (frame) => {
    const m = /^\$?(?:wasm-function\[|func)(\d+)\]?$/.exec(frame.functionName);
    if (m) return names.get(Number(m[1])) || frame.functionName;
    return (frame.functionName || "(anonymous)") + (frame.url ? " " + path.basename(frame.url) : "");
  };
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const self = new Map();
  const inclusive = new Map();
  const dt = profile.timeDeltas;
  // The samples end with the first frame's own work: the page is stopped a little later (the sounds made
  // after the first frame keep the main thread busy), so the profile is cut where the first
  // Session::windowFrame call returns.
  const inFrame = (id) => {
    for (let at = id; at !== undefined; at = parent.get(at)) if (/Session::windowFrame/.test(nameOf(byId.get(at).callFrame))) return true;
    return false;
  };
  let end = profile.samples.length;
  for (let i = 1, seen = false; i < profile.samples.length; i++) {
    const now = inFrame(profile.samples[i]);
    if (seen && !now) { end = i; break; }
    seen = seen || now;
  }
  profile.samples.slice(0, end).forEach((id, i) => {
    const ms = (dt[i + 1] ?? dt[i]) / 1000;
    const name = nameOf(byId.get(id).callFrame);
    self.set(name, (self.get(name) || 0) + ms);
    const seen = new Set();
    for (let at = id; at !== undefined; at = parent.get(at)) {
      const n = nameOf(byId.get(at).callFrame);
      if (seen.has(n)) continue;
      seen.add(n);
      inclusive.set(n, (inclusive.get(n) || 0) + ms);
    }
  });
  const top = (map, count) => [...map].sort((a, b) => b[1] - a[1]).slice(0, count)
    .map(([n, ms]) => `${ms.toFixed(0).padStart(6)} ms  ${n.length > 150 ? n.slice(0, 150) + "…" : n}`);
  console.log("start profile: self time up to the first frame\n" + top(self, 30).join("\n"));
  const own = new Map([...inclusive].filter(([n]) => /kd|Session|Scene|Window|TextRenderer|TextureCache|Sqlite|sqlite3_|TTF_|IMG_|FT_|SDL_|Mix_/.test(n)));
  console.log("start profile: time under each function (inclusive)\n" + top(own, 40).join("\n"));
}
