// The browser build in Debian's chromium (headless, driven by puppeteer-core), served by the real
// kestrin-dash-server --web on loopback: the page loads to the menu, a scripted run reaches game over, the
// score is on the server's board, a reload keeps the best score, the tutorial flag and the board (also with
// the leaderboard embedded in the page), and the run's replay replays headless on the desktop build to the
// same messages, frames and score. Also: hiding the tab pauses the run; the first start asks for a name;
// the wasm is compiled off the page's main thread (and on it when asked), a missing wasm is reported.
// Usage: node browser-test.mjs --site build-web/site --server build/app/server/kestrin-dash-server
//                              --game build/bin/kestrin-dash [--out DIR] [--sounds DIR (the desktop's; beside --game)]
//                              [--only server,embedded,pause,name,fingers,gameover,sound,sync,load,context]
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { args, check, failures, sleep, spawnServer, withBrowser } from "./web-support.mjs";

for (const required of ["site", "server", "game"]) {
  if (!args[required]) throw new Error(`missing --${required}`);
}
// --only runs some groups of checks (while working on one); CI runs them all.
const wanted = (group) => !args.only || args.only.split(",").includes(group);
const out = args.out || fs.mkdtempSync(path.join(os.tmpdir(), "kd-browser-"));
fs.mkdirSync(out, { recursive: true });
const deadline = (seconds) => Date.now() + seconds * 1000;

// A run: the tutorial's two steps, lane changes until the police catch the car, giving up, the game over
// window (pictured by the game itself) and the end of the program.
const RUN_SCRIPT = `on Show_MenuWindow +60 click menu.start
on Show_GameTutorial +30 click tutorial.left
+30 click tutorial.right
+90 key left
+45 key left
+60 key right
+40 screenshot /run.png
on Show_GameConitnueWindow +40 click continue.giveup
on Show_GameOverWindow +90 screenshot /gameover.png
+1 quit
`;
// After a reload: the menu and the leaderboard (the game-over window without a run), whose rows arrive in
// a message with the player's own row.
const RELOAD_SCRIPT = `on Show_MenuWindow +30 click menu.leaderboard
on Show_GameOverWindow +150 quit
`;

// --- PNG pictures: decoded enough to tell a drawn frame from a blank one.
function decodePng(buffer) {
  let offset = 8;
  let width = 0, height = 0, colorType = 0;
  const idat = [];
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const type = buffer.toString("ascii", offset + 4, offset + 8);
    const data = buffer.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") { width = data.readUInt32BE(0); height = data.readUInt32BE(4); colorType = data[9]; }
    if (type === "IDAT") idat.push(data);
    offset += 12 + length;
  }
  const channels = { 2: 3, 6: 4, 0: 1, 4: 2 }[colorType];
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const value = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = (value + predicted) & 0xff;
    }
  }
  return { width, height, channels, pixels };
}

// Distinct colours on a coarse grid: a blank or single-colour frame has one or two.
function colourCount(png) {
  const { width, height, channels, pixels } = decodePng(png);
  const seen = new Set();
  for (let y = 0; y < height; y += Math.max(1, height >> 6)) {
    for (let x = 0; x < width; x += Math.max(1, width >> 5)) {
      const i = (y * width + x) * channels;
      seen.add((pixels[i] >> 4) * 256 + (pixels[i + 1] >> 4) * 16 + (pixels[i + 2] >> 4));
    }
  }
  return { width, height, colours: seen.size };
}

// --- The server.
function startServer() {
  const db = path.join(out, "server.db");
  fs.rmSync(db, { force: true });
  return spawnServer(args.server, args.site, db);
}

// --- The browser.
async function openPage(browser, url, script) {
  const page = await browser.newPage();
  // A loaded CI machine may take long to fetch and compile the wasm; the checks have their own limits.
  page.setDefaultNavigationTimeout(180000);
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  page.on("pageerror", (e) => console.log("  page error: " + e.message));
  page.on("console", (m) => { if (m.type() === "error") console.log("  console: " + m.text()); });
  page.on("dialog", (d) => d.accept());
  if (script !== undefined) await page.evaluateOnNewDocument((text) => { window.kdScript = text; }, script);
  await page.goto(url);
  return page;
}

async function waitFor(page, what, predicate, seconds) {
  const end = deadline(seconds);
  while (Date.now() < end) {
    if (await page.evaluate(predicate).catch(() => false)) return check(true, what);
    await sleep(250);
  }
  check(false, what + " (waited " + seconds + " s)");
  return false;
}

const traceLines = (text) => text.split("\n").filter(Boolean).map((line) => JSON.parse(line));
const messages = (lines, id) => lines.filter((l) => l.k === "msg" && l.id === id);
function finalScore(lines) {
  const scores = messages(lines, "Event_Update_Score");
  return scores.length ? scores[scores.length - 1].v : null;
}

// Plays the run script on a fresh page and checks what a player would see; returns the trace and replay.
async function playRun(browser, base, player, label) {
  const page = await openPage(browser, `${base}&player=${player}&seed=20261224`, RUN_SCRIPT);
  if (!(await waitFor(page, `${label}: the menu shows`, () => window.kd && window.kd.trace().includes("Show_MenuWindow"), 90))) return null;
  await sleep(1500);
  const menuShot = await page.screenshot({ path: path.join(out, `${label}-menu.png`) });
  const menu = colourCount(menuShot);
  check(menu.colours > 20, `${label}: the menu screenshot is not blank (${menu.colours} colours)`);
  if (!(await waitFor(page, `${label}: the run reaches game over and the program ends`, () => window.kd.ended, 180))) return null;
  const result = await page.evaluate(() => ({
    trace: kd.trace(), status: kd.exitStatus, error: kd.error, backend: kd.backend, compiledBy: kd.wasmCompiledBy,
    serverFileTime: kd.exists("/data/leaderboard-server") ? FS.stat("/data/leaderboard-server").mtime.getTime() : null,
    run: Array.from(kd.readBytes("/run.png")), gameover: Array.from(kd.readBytes("/gameover.png")),
    replay: kd.readText("/data/last-run.replay"),
  }));
  await page.evaluate(() => kd.flush());
  check(result.status === 0 && !result.error, `${label}: the program ended cleanly (${result.status} ${result.error || ""})`);
  const runShot = Buffer.from(result.run);
  fs.writeFileSync(path.join(out, `${label}-run.png`), runShot);
  fs.writeFileSync(path.join(out, `${label}-gameover.png`), Buffer.from(result.gameover));
  const run = colourCount(runShot);
  check(run.colours > 20 && run.width === 780 && run.height === 1688,
    `${label}: the run's picture is drawn at the device's pixels (${run.width}x${run.height}, ${run.colours} colours)`);
  const lines = traceLines(result.trace);
  check(messages(lines, "Show_GameOverWindow").length > 0, `${label}: the game over window showed`);
  const score = finalScore(lines);
  check(Number.isInteger(score) && score > 0, `${label}: the run scored (${score})`);
  fs.writeFileSync(path.join(out, `${label}.replay`), result.replay);
  fs.writeFileSync(path.join(out, `${label}.trace.jsonl`), result.trace);
  await page.close();
  return { lines, score, replayFile: path.join(out, `${label}.replay`), backend: result.backend, compiledBy: result.compiledBy,
    serverFileTime: result.serverFileTime };
}

// Reloads the page (the same browser profile: IndexedDB kept) and checks what the data folder kept.
async function reloadAndCheck(browser, base, player, label, score) {
  const page = await openPage(browser, `${base}&player=${player}`, RELOAD_SCRIPT);
  if (!(await waitFor(page, `${label}: the reloaded page ends its script`, () => window.kd && window.kd.ended, 120))) return;
  const kept = await page.evaluate(() => ({ trace: kd.trace(), replay: kd.readText("/data/last-run.replay"),
    serverFileTime: kd.exists("/data/leaderboard-server") ? FS.stat("/data/leaderboard-server").mtime.getTime() : null,
    status: kd.exitStatus, error: kd.error }));
  fs.writeFileSync(path.join(out, `${label}-reload.trace.jsonl`), kept.trace);
  check(kept.status === 0 && !kept.error, `${label}: the reloaded page's script ran to its end (${kept.status} ${kept.error || ""})`);
  const highScore = /^pref HighScore (-?\d+)$/m.exec(kept.replay);
  check(highScore && Number(highScore[1]) === score, `${label}: the best score survived the reload (${highScore && highScore[1]})`);
  check(/^pref TutorialPlay 1$/m.test(kept.replay), `${label}: the tutorial flag survived the reload`);
  const lines = traceLines(kept.trace);
  const rank = lines.filter((l) => l.k === "msg" && l.v && l.v.my).map((l) => l.v).pop();
  check(rank && Number(rank.my.Score) === score && rank.my.Name === player,
    `${label}: the leaderboard has the player's score after the reload (${JSON.stringify(rank && rank.my)})`);
  await page.close();
  return kept;
}

// The desktop build replays the browser's run headless: the same messages on the same frames, same score.
// A replay plays against the leaderboard embedded in the desktop program, so the answers of a live server
// (when they arrive, the country it reports) are left out of the comparison for a served run.
const fromServer = (l) => /Net|Rank/.test(l.id);
function crossCheck(played, label, ignore = () => false) {
  const trace = execFileSync(args.game, ["--headless", "--replay", played.replayFile, "--trace", "-"], {
    maxBuffer: 256 << 20 }).toString();
  const desktop = traceLines(trace);
  const key = (l) => `${l.f} ${l.id} ${JSON.stringify(l.v)}`;
  const browserMsgs = played.lines.filter((l) => l.k === "msg" && !ignore(l)).map(key);
  const desktopMsgs = desktop.filter((l) => l.k === "msg" && !ignore(l)).map(key);
  let first = 0;
  while (first < browserMsgs.length && browserMsgs[first] === desktopMsgs[first]) first++;
  check(browserMsgs.length > 100 && first === browserMsgs.length && desktopMsgs.length === browserMsgs.length,
    `${label}: the desktop replay sends the same ${browserMsgs.length} messages on the same frames` +
      (first < browserMsgs.length ? ` (first difference: browser "${browserMsgs[first]}", desktop "${desktopMsgs[first]}")` : ""));
  const lastFrame = (lines) => lines.filter((l) => l.k === "quit").map((l) => l.f)[0];
  check(lastFrame(desktop) === lastFrame(played.lines), `${label}: the replay ends on the same frame (${lastFrame(played.lines)})`);
  check(finalScore(desktop) === played.score, `${label}: the replay reaches the same score (${finalScore(desktop)})`);
}

// Real touches where a control is: its centre in CSS pixels from the page (null while it is not shown).
const controlAt = (page, name) => page.evaluate((n) => kd.controlCentre(n), name).catch(() => null);
const laneChanges = (page) => page.evaluate(() => kd.trace().split("\n").filter((l) => l.includes('"lane_change"')).length);
const touch = (cdp, type, points) => cdp.send("Input.dispatchTouchEvent", { type,
  touchPoints: points.map((p) => ({ x: Math.round(p.x), y: Math.round(p.y), id: p.id, radiusX: 4, radiusY: 4, force: 1 })) });

// Two fingers on the lane input: each finger's press moves the car once; a second finger's press and
// release between the first one's do not make the first finger's release count as a press.
async function checkTwoFingers(browser, origin) {
  const play = "on Show_MenuWindow +30 click menu.start\non Show_GameTutorial +30 click tutorial.left\n+30 click tutorial.right\n";
  const page = await openPage(browser, `${origin}/?backend=embedded&player=twofingers`, play);
  if (!(await waitFor(page, "fingers: the run starts", () => window.kd && kd.trace().includes("Call_GameStart"), 90))) return;
  await sleep(1500);
  const [left, right] = [await controlAt(page, "lane.0"), await controlAt(page, "lane.3")];
  if (!check(left && right, "fingers: the outer lanes are on the screen")) return;
  const cdp = await page.createCDPSession();
  const a = { ...left, id: 1 };
  const b = { ...right, id: 2 };
  const before = await laneChanges(page);
  await touch(cdp, "touchStart", [a]);
  await sleep(400);
  const afterFirst = await laneChanges(page);
  await touch(cdp, "touchStart", [a, b]);
  await sleep(400);
  await touch(cdp, "touchEnd", [a]);
  await sleep(400);
  const afterSecond = await laneChanges(page);
  await touch(cdp, "touchEnd", []);
  await sleep(600);
  const afterAll = await laneChanges(page);
  check(afterFirst - before === 1, `fingers: the first finger's press moves the car once (${afterFirst - before})`);
  check(afterSecond - afterFirst === 1, `fingers: a second finger's press and release move it once more (${afterSecond - afterFirst})`);
  check(afterAll === afterSecond, `fingers: lifting the first finger last moves nothing (${afterAll - afterSecond})`);
  const stopped = await page.evaluate(() => ({ ended: kd.ended, error: kd.error }));
  check(!stopped.ended && !stopped.error, "fingers: the run goes on");
  await page.close();
}

// The game-over window with its buttons popped in, as the page shows it: every button's centre is on the
// screen and above the bottom 34 CSS pixels a phone's home indicator covers.
async function checkGameOverButtons(browser, origin) {
  const toGameOver = RUN_SCRIPT.replace(/on Show_GameOverWindow[\s\S]*$/, "");
  const page = await openPage(browser, `${origin}/?backend=embedded&player=buttonwatcher&seed=20261224`, toGameOver);
  if (!(await waitFor(page, "game over: the window shows", () => window.kd && kd.trace().includes("Show_GameOverWindow"), 180))) return;
  const names = ["gameover.menu", "gameover.restart", "gameover.share", "gameover.rate"];
  // Popped in: every button has a size on the screen and has stopped moving.
  let last = null;
  let settled = null;
  const end = deadline(30);
  while (Date.now() < end && !settled) {
    const now = [];
    for (const name of names) now.push(await controlAt(page, name));
    if (now.every(Boolean) && last && JSON.stringify(now) === JSON.stringify(last)) settled = now;
    last = now;
    await sleep(300);
  }
  if (!check(settled !== null, "game over: the buttons have popped in")) return;
  const shot = await page.screenshot({ path: path.join(out, "gameover-page.png") });
  const picture = colourCount(shot);
  check(picture.colours > 20, `game over: the page's picture is not blank (${picture.colours} colours)`);
  const view = await page.evaluate(() => ({ w: innerWidth, h: innerHeight }));
  names.forEach((name, i) => {
    const at = settled[i];
    check(at.x > 0 && at.x < view.w && at.y > 0 && at.y < view.h - 34,
      `game over: ${name} is on the screen above the home indicator (${Math.round(at.x)}, ${Math.round(at.y)} of ${view.w}x${view.h})`);
  });
  await page.close();
}

// A sound the game plays before the browser lets audio start (no tap or key yet) waits in the mixer and
// plays to its end once a key is pressed; nothing of it is mixed before. Headless chromium lets audio
// play without a gesture whatever its flags say, so the page's audio is held as a phone's browser holds
// it: suspended as soon as the game opens it, before any sound.
async function checkFirstSoundWaits(browser, origin) {
  const press = "on Show_MenuWindow +30 click menu.start\n";
  const page = await openPage(browser, `${origin}/?backend=embedded&player=earlysound`, press);
  if (!(await waitFor(page, "first sound: the game opens its audio", () => window.kd && kd.audioContext && kd.audioContext(), 90))) return;
  const held = await page.evaluate(async () => {
    const before = kd.audio().sounds;
    await kd.audioContext().suspend();
    return before;
  });
  check(Array.isArray(held) && held.length === 0, `first sound: nothing played before the audio was held (${JSON.stringify(held)})`);
  if (!(await waitFor(page, "first sound: the script presses the menu's start", () => window.kd && kd.trace().includes("Hide_MenuWindow"), 120))) return;
  // The button's sound and every sound after it are made by then (the page synthesises them in its first frames).
  const madeAll = await waitFor(page, "first sound: the button's sound is in the mixer", () => {
    const a = kd.audio();
    return a.sounds && a.sounds.some((s) => s.name === "button");
  }, 60);
  if (!madeAll) return;
  await sleep(1000);
  const before = await page.evaluate(() => kd.audio());
  const button = (state) => state.sounds.filter((s) => s.name === "button")[0];
  check(before.context === "suspended", `first sound: audio has not started without a tap or key (${before.context})`);
  check(button(before).mixed === 0 && !button(before).ended,
    `first sound: the button's sound waits unplayed (${JSON.stringify(button(before))})`);
  await page.keyboard.press("Shift");
  const played = await waitFor(page, "first sound: a key starts audio and the waiting sound plays to its end", () => {
    const a = kd.audio();
    const b = a.sounds.filter((s) => s.name === "button")[0];
    return a.context === "running" && b.ended && b.mixed >= b.length;
  }, 20);
  if (!played) console.log("  audio: " + JSON.stringify(await page.evaluate(() => kd.audio())));
  // The menu's music loop goes on playing past the button's sound (Web Audio mixes it off the main thread).
  const music = await page.evaluate(() => kd.audio().sounds.filter((s) => s.name === "music_menu" || s.name === "music_run"));
  check(music.some((s) => !s.ended && s.mixed > 0), `first sound: a music loop plays once audio has started (${JSON.stringify(music)})`);
  await checkSoundsAsOnTheDesktop(page);
  await page.close();
}

// The data folder goes to IndexedDB only when something in it changed: at the still menu no sync runs for
// 11 s (the backstop timer fires twice meanwhile); a file written behind the game's back is still saved by
// the backstop within its 5 s and is there after a reload.
async function checkSyncOnlyWhenWritten(browser, origin) {
  const page = await openPage(browser, `${origin}/?backend=embedded&player=stillsaver&trace=1`);
  if (!(await waitFor(page, "sync: the menu shows", () => window.kd && kd.trace().includes("Show_MenuWindow"), 120))) return;
  await sleep(3000);
  const before = await page.evaluate(() => kd.persisted);
  await sleep(11000);
  const still = await page.evaluate(() => ({ persisted: kd.persisted, written: typeof kd.dataWritten === "function" ? kd.dataWritten() : null }));
  check(still.persisted === before && !still.written,
    `sync: nothing written at the menu, no sync in 11 s (${before} -> ${still.persisted})`);
  await page.evaluate(() => FS.writeFile("/data/backstop-probe.txt", "kept"));
  await page.evaluate((n) => { window.kdPersistedBefore = n; }, still.persisted);
  await waitFor(page, "sync: a file written outside the game is saved by the backstop", () => kd.persisted > window.kdPersistedBefore, 8);
  await page.reload();
  await waitFor(page, "sync: the file is there after a reload", () => window.kd && kd.ready && kd.exists("/data/backstop-probe.txt") &&
    kd.readText("/data/backstop-probe.txt") === "kept", 120);
  await page.close();
}

// Every sound the page's worker made is byte for byte the file the desktop build's kd-sfxgen wrote.
async function checkSoundsAsOnTheDesktop(page) {
  const folder = args.sounds || path.join(path.dirname(path.dirname(path.resolve(args.game))), "sounds");
  const desktop = fs.readdirSync(folder).filter((f) => f.endsWith(".wav")).sort();
  const names = desktop.map((f) => f.slice(0, -4));
  await page.evaluate((n) => { window.kdSoundsWanted = n; }, names.length);
  if (!(await waitFor(page, "sounds: the worker has made every sound", () => kd.soundsMade.length >= window.kdSoundsWanted, 60))) return;
  const made = await page.evaluate(() => kd.soundsMade.slice().sort());
  check(JSON.stringify(made) === JSON.stringify(names), `sounds: the page made the desktop's sounds (${made.join(" ")})`);
  const differing = [];
  for (const name of names) {
    const digest = await page.evaluate(async (n) => {
      if (!kd.exists(`/sounds/${n}.wav`)) return null;
      const hash = await crypto.subtle.digest("SHA-256", kd.readBytes(`/sounds/${n}.wav`));
      return Array.from(new Uint8Array(hash), (b) => b.toString(16).padStart(2, "0")).join("");
    }, name);
    const own = crypto.createHash("sha256").update(fs.readFileSync(path.join(folder, `${name}.wav`))).digest("hex");
    if (digest !== own) differing.push(name);
  }
  check(names.length > 0 && differing.length === 0, `sounds: ${names.length} sounds the same bytes as the desktop's (differ: ${differing.join(" ") || "none"})`);
}

// The chosen name is kept in the game's preferences, not in a file of its own; a name an older page kept
// in /data/player-name is taken over once (nobody who played already is asked again) and the file goes.
async function checkNameInPreferences(browser, origin) {
  const quick = "on Show_MenuWindow +30 quit\n";
  const signedAs = (page) => page.evaluate(() => (/--player (\S+)/.exec(kd.arguments.join(" ")) || [])[1]);
  const first = await openPage(browser, `${origin}/?backend=embedded&player=first_name`, quick);
  if (!(await waitFor(first, "prefs name: the first page ends its script", () => window.kd && kd.ended, 90))) return;
  check(!(await first.evaluate(() => kd.exists("/data/player-name"))), "prefs name: no name file beside the preferences");
  // The data an older page left: its preferences without a name, and the name in its own file.
  await first.evaluate(async () => {
    for (const file of ["/data/prefs.dat", "/data/prefs.key"]) if (kd.exists(file)) FS.unlink(file);
    FS.writeFile("/data/player-name", "old_timer\n");
    await kd.flush();
  });
  await first.close();
  for (const round of ["taken over", "kept"]) {
    const page = await openPage(browser, `${origin}/?backend=embedded`, quick);
    const started = await waitFor(page, `prefs name: the page starts without asking (${round})`,
      () => window.kd && (kd.ended || !document.getElementById("player").classList.contains("hidden")), 90);
    if (!started) return;
    const asked = await page.evaluate(() => !document.getElementById("player").classList.contains("hidden"));
    check(!asked, `prefs name: the player is not asked again (${round})`);
    if (asked) return;
    check((await signedAs(page)) === "old_timer", `prefs name: the older page's name signs in (${round}: ${await signedAs(page)})`);
    check(!(await page.evaluate(() => kd.exists("/data/player-name"))), `prefs name: the old name file is gone (${round})`);
    await page.evaluate(() => kd.flush());
    await page.close();
  }
}

// The start: session, scene and window as separate tasks (a probe's own messages, queued behind the start's
// steps in the same queue, get their turn between them: a start in one task would leave none), the first
// frame before the audio context and before every art image but the four it draws, and every SVG of the
// asset folder loaded once, the logo's right after those four.
async function checkStartOrder(browser, origin) {
  const page = await browser.newPage();
  page.setDefaultNavigationTimeout(180000);
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  page.on("pageerror", (e) => console.log("  page error: " + e.message));
  await page.evaluateOnNewDocument(() => {
    window.kdStartProbe = [];
    addEventListener("message", (event) => {
      if (event.data !== "kd-start-probe") return;
      window.kdStartProbe.push(performance.now());
      if (!performance.getEntriesByName("kd:window").length) postMessage("kd-start-probe", "*");
    });
    postMessage("kd-start-probe", "*");
  });
  await page.goto(`${origin}/?backend=embedded&player=earlybird`);
  if (!(await waitFor(page, "start: every art image is asked for", () => performance.getEntriesByName("kd:art").length > 0, 120))) return;
  await waitFor(page, "start: every art image is ready", () => Module.kdArtLoads.every((f) => f.readyAt !== null), 60);
  const seen = await page.evaluate(() => {
    const mark = (name) => { const m = performance.getEntriesByName("kd:" + name)[0]; return m ? m.startTime : null; };
    const files = [];
    const walk = (dir) => FS.readdir(dir).forEach((name) => {
      if (name === "." || name === "..") return;
      const at = dir + "/" + name;
      if (FS.isDir(FS.stat(at).mode)) walk(at); else if (/\.svg$/i.test(name)) files.push(at);
    });
    walk("/assets");
    const between = (from, to) => kdStartProbe.filter((t) => t > mark(from) && t < mark(to)).length;
    return { main: mark("main"), session: mark("session"), window: mark("window"), first: mark("first-frame"),
      loads: Module.kdArtLoads.map((f) => ({ path: f.path, at: f.at })), files: files.sort(),
      audioAt: Module.kdWebAudio ? Module.kdWebAudio.openedAt : null,
      duringScene: between("main", "session"), beforeWindow: between("session", "window") };
  });
  check(seen.main < seen.session && seen.session < seen.window && seen.window < seen.first,
    `start: main, session, window and first frame in that order (${seen.main} ${seen.session} ${seen.window} ${seen.first})`);
  check(seen.duringScene >= 5 && seen.beforeWindow >= 1,
    `start: the scene is built in many tasks and the window in its own (other tasks ran ${seen.duringScene} times during the build, ${seen.beforeWindow} before the window)`);
  check(seen.audioAt !== null && seen.audioAt > seen.first, `start: the audio context opens after the first frame (${seen.audioAt} > ${seen.first})`);
  const asked = seen.loads.map((f) => f.path);
  // Before the first frame only the images it draws itself (the HUD's, under the logo's backdrop).
  const early = seen.loads.filter((f) => f.at < seen.first).map((f) => f.path.replace(/^.*\//, ""));
  check(JSON.stringify(early) === JSON.stringify(["hud_score_plate.svg", "hud_fuel_frame.svg", "hud_left.svg", "hud_right.svg"]),
    `start: before the first frame only the four images it draws are asked for (${early.join(" ")})`);
  check(JSON.stringify([...asked].sort()) === JSON.stringify(seen.files),
    `start: each of the ${seen.files.length} SVG files is loaded once (${asked.length} loads)`);
  check(asked[4] === "/assets/sprites/ui/logo_back.svg" && asked[5] === "/assets/sprites/ui/logo_badge.svg",
    `start: the logo's images come next (${asked.slice(4, 6).join(" ")})`);
  await page.close();
}

// The page's start as a DevTools trace: the wasm's compilation in the worker leaves none of the compiler's
// tasks on the page's main thread (they are there when the page compiles it itself), and the runtime's start
// and the game's main are tasks of their own. Checked on the trace's events, not on times.
async function checkLoadOffTheMainThread(browser, origin) {
  const quick = "on Show_MenuWindow +10 quit\n";
  for (const [mode, query, compiledBy] of [["worker", "", "worker"], ["page", "&wasm-worker=0", "page"]]) {
    const page = await browser.newPage();
    page.setDefaultNavigationTimeout(180000);
    await page.evaluateOnNewDocument((text) => { window.kdScript = text; }, quick);
    const file = path.join(out, `load-${mode}.trace.json`);
    await page.tracing.start({ path: file, categories: ["devtools.timeline", "disabled-by-default-devtools.timeline", "v8", "v8.wasm", "blink.user_timing", "toplevel"] });
    await page.goto(`${origin}/?backend=embedded&player=tracer${query}`);
    const ended = await waitFor(page, `load (${mode}): the game starts and ends`, () => window.kd && kd.ended, 120);
    await page.tracing.stop();
    if (!ended) { await page.close(); continue; }
    check((await page.evaluate(() => kd.wasmCompiledBy)) === compiledBy, `load (${mode}): the wasm was compiled by the ${compiledBy}`);
    // A page that compiles the wasm itself leaves the WebGL context to the game.
    const gl = await page.evaluate(() => kd.webgl());
    if (mode === "worker") {
      // Served from loopback the module may be in before the page is idle: then the game makes the context.
      check(gl.asked !== null && gl.same === gl.made, `load (worker): the game drew on the page's WebGL context if it made one (${JSON.stringify(gl)})`);
    } else {
      check(!gl.made && gl.asked === null, `load (page): the page left the WebGL context to the game (${JSON.stringify(gl)})`);
    }
    // The loading bar moved with the downloads and was full when the game started.
    const bar = await page.evaluate(() => ({ steps: kd.loadSteps || [], width: document.getElementById("progress").style.width }));
    const partial = bar.steps.filter((f) => f > 0 && f < 1);
    const rising = bar.steps.every((f, i) => i === 0 || f >= bar.steps[i - 1]);
    const least = mode === "worker" ? 3 : 1; // the page's own compilation counts only the data file's bytes
    check(partial.length >= least && rising && bar.steps[bar.steps.length - 1] === 1 && bar.width === "100%",
      `load (${mode}): the loading bar rose with the downloads to full (${partial.length} partial steps, ${bar.steps.slice(-3).join(" ")}, ${bar.width})`);
    const events = JSON.parse(fs.readFileSync(file, "utf8")).traceEvents;
    const threads = new Map(events.filter((e) => e.name === "thread_name").map((e) => [`${e.pid}:${e.tid}`, e.args.name]));
    const onMain = (e) => threads.get(`${e.pid}:${e.tid}`) === "CrRendererMain";
    const compiler = events.filter((e) => onMain(e) && /^(v8\.wasm\.compileConsume|wasm\.OnBytesReceived|wasm\.FinishStreaming|v8\.wasm\.streamFromResponseCallback)$/.test(e.name));
    if (mode === "worker") check(compiler.length === 0, `load (worker): no wasm compilation task on the page's main thread (${compiler.length})`);
    else check(compiler.length > 0, `load (page): the page's own compilation shows on its main thread (${compiler.length} events)`);
    // Each mark's enclosing task on the main thread.
    const tasks = events.filter((e) => onMain(e) && e.name === "RunTask" && e.ph === "X");
    const taskOf = (name) => {
      const m = events.find((e) => e.name === "kd:" + name && onMain(e));
      return m ? tasks.find((t) => t.pid === m.pid && t.tid === m.tid && t.ts <= m.ts && m.ts <= t.ts + t.dur) || null : undefined;
    };
    const runtime = taskOf("runtime");
    const main = taskOf("main");
    check(runtime && main && runtime !== main, `load (${mode}): the runtime's start and the game's main are separate tasks`);
    await page.close();
  }
}

// The WebGL context the page makes while the wasm downloads (on a phone-like network, so that the data file
// is in well before the wasm): the game's window is handed it, asked with the same attributes, and draws on
// it at the device's pixels, follows a resize to a letterboxed landscape shape, and goes on after the
// context is lost; with ?early-gl=0 the game makes its own and the same holds.
async function checkEarlyWebGl(browser, origin) {
  for (const [mode, query] of [["early", ""], ["game's own", "&early-gl=0"]]) {
    const page = await browser.newPage();
    page.setDefaultNavigationTimeout(180000);
    page.on("pageerror", (e) => console.log("  page error: " + e.message));
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    const cdp = await page.createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
    await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: 60, downloadThroughput: 1125000, uploadThroughput: 1125000 });
    await page.evaluateOnNewDocument((text) => { window.kdScript = text; }, "on Show_MenuWindow +30 screenshot /menu.png\n");
    await page.goto(`${origin}/?backend=embedded&player=glearly${query}`);
    const what = `webgl (${mode})`;
    if (!(await waitFor(page, `${what}: the menu is drawn`, () => window.kd && kd.exists("/menu.png"), 120))) { await page.close(); continue; }
    const gl = await page.evaluate(() => kd.webgl());
    const asked = gl.asked || {};
    if (mode === "early") {
      const sameAttributes = asked.type === "webgl" && Object.keys(gl.prepared).every((key) => asked[key] === gl.prepared[key]);
      const got = gl.attributes || {};
      check(gl.made && gl.same === true && sameAttributes, `${what}: the game was handed the page's context and asked for the same (${JSON.stringify(asked)})`);
      check(got.alpha === false && got.depth === true && got.stencil === false && got.antialias === false && got.premultipliedAlpha === true &&
        got.preserveDrawingBuffer === false, `${what}: the context has the attributes the game's own would have (${JSON.stringify(got)})`);
    } else {
      check(!gl.made && gl.same === false && asked.type === "webgl", `${what}: the page left the context to the game (${JSON.stringify(gl)})`);
    }
    const menu = colourCount(Buffer.from(await page.evaluate(() => Array.from(kd.readBytes("/menu.png")))));
    check(menu.colours > 20 && menu.width === 1170 && menu.height === 2532,
      `${what}: the menu is drawn at the device's pixels (${menu.width}x${menu.height}, ${menu.colours} colours)`);
    // Landscape: the canvas follows at the device's pixels and the game letterboxes its portrait layout.
    await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    await sleep(1500);
    const size = await page.evaluate(() => { const c = document.getElementById("canvas"); return [c.width, c.height]; });
    check(size[0] === 2532 && size[1] === 1170, `${what}: the canvas follows a resize at the device's pixels (${size.join("x")})`);
    const wide = colourCount(await page.screenshot());
    check(wide.colours > 20, `${what}: the resized page is drawn (${wide.colours} colours)`);
    // A lost and restored context: the page and the game go on.
    const framesBefore = await page.evaluate(() => {
      const lose = document.getElementById("canvas").getContext("webgl").getExtension("WEBGL_lose_context");
      lose.loseContext();
      setTimeout(() => lose.restoreContext(), 300);
      return kd.frames.length;
    });
    await sleep(2000);
    const after = await page.evaluate(() => ({ frames: kd.frames.length, error: kd.error, ended: kd.ended,
      lost: document.getElementById("canvas").getContext("webgl").isContextLost() }));
    // (The page keeps the context restorable; the context group checks what is drawn after it.)
    check(!after.error && !after.ended && after.frames > framesBefore,
      `${what}: a lost context leaves the game running (${JSON.stringify(after)}, ${framesBefore} frames before)`);
    await page.close();
  }
}

// A lost WebGL context (a phone's tab in the background, memory pressure, a GPU reset), lost and given back
// at the menu and again during a run: the canvas is drawn again each time, the game went on and still takes
// touches (SDL's input stays on the canvas), and the data folder keeps every file.
async function checkContextLoss(browser, origin) {
  const play = "on Show_GameTutorial +30 click tutorial.left\n+30 click tutorial.right\n";
  const page = await openPage(browser, `${origin}/?backend=embedded&player=contextloser&trace=1`, play);
  if (!(await waitFor(page, "context: the menu shows", () => window.kd && kd.trace().includes("Show_MenuWindow"), 120))) return;
  await sleep(1500);
  const cdp = await page.createCDPSession();
  const tap = async (name) => {
    const at = await controlAt(page, name);
    if (!at) return false;
    await touch(cdp, "touchStart", [{ ...at, id: 1 }]);
    await sleep(100);
    await touch(cdp, "touchEnd", []);
    return true;
  };
  const dataFolder = () => page.evaluate(() => {
    const files = {};
    const walk = (dir) => FS.readdir(dir).forEach((name) => {
      if (name === "." || name === "..") return;
      const at = dir + "/" + name;
      if (FS.isDir(FS.stat(at).mode)) walk(at); else files[at] = FS.stat(at).size;
    });
    walk("/data");
    return files;
  });
  const picture = async (name) => colourCount(await page.screenshot({ path: path.join(out, `context-${name}.png`) }));
  // Loses the context, pictures the page while it is lost, gives it back and pictures the page again.
  // At the menu the game traces nothing while it waits: its frames go on; in a run the trace does too.
  const loseAndRestore = async (when, traced) => {
    const before = await page.evaluate(() => ({ frames: kd.frames.length, trace: kd.trace().length }));
    const drawn = await picture(`${when}-before`);
    check(drawn.colours > 20, `context (${when}): the page is drawn before the loss (${drawn.colours} colours)`);
    // (A context still lost hands out no extension: the one taken before is used then.)
    const lostIt = await page.evaluate(() => {
      const lose = document.getElementById("canvas").getContext("webgl").getExtension("WEBGL_lose_context") || window.kdLoseContext;
      if (!lose) return false;
      window.kdLoseContext = lose;
      lose.loseContext();
      return true;
    });
    if (!check(lostIt, `context (${when}): the page's context can be lost on purpose`)) return;
    await sleep(600);
    const lost = await picture(`${when}-lost`);
    check(lost.colours <= 2, `context (${when}): the lost context shows nothing (${lost.colours} colours)`);
    await page.evaluate(() => window.kdLoseContext.restoreContext());
    await waitFor(page, `context (${when}): the browser gives the context back`,
      () => !document.getElementById("canvas").getContext("webgl").isContextLost(), 10);
    await sleep(1500);
    const again = await picture(`${when}-restored`);
    check(again.colours > 20, `context (${when}): the page is drawn again after the context is restored (${again.colours} colours, ${drawn.colours} before)`);
    const after = await page.evaluate(() => ({ frames: kd.frames.length, trace: kd.trace().length, error: kd.error, ended: kd.ended }));
    check(!after.error && !after.ended && after.frames > before.frames && (!traced || after.trace > before.trace),
      `context (${when}): the game went on (${JSON.stringify(after)}, ${JSON.stringify(before)} before)`);
  };
  const filesBefore = await dataFolder();
  await loseAndRestore("menu", false);
  check((await page.evaluate(() => (typeof kd.rendererResets === "function" ? kd.rendererResets() : 0))) === 1, "context (menu): the game made its renderer again once");
  check(await tap("menu.start"), "context (menu): the menu's start button is on the screen");
  if (!(await waitFor(page, "context (menu): a tap on start after the restore starts the run", () => kd.trace().includes("Call_GameStart"), 60))) return;
  await sleep(2000);
  await loseAndRestore("run", true);
  check((await page.evaluate(() => (typeof kd.rendererResets === "function" ? kd.rendererResets() : 0))) === 2, "context (run): the game made its renderer again for the second loss");
  const lanes = await laneChanges(page);
  check(await tap("lane.3"), "context (run): the lanes are on the screen");
  await sleep(600);
  check((await laneChanges(page)) === lanes + 1, `context (run): a tap on a lane after the restore moves the car (${(await laneChanges(page)) - lanes})`);
  const filesAfter = await dataFolder();
  const missing = Object.keys(filesBefore).filter((file) => !(file in filesAfter));
  check(Object.keys(filesBefore).length > 0 && missing.length === 0,
    `context: the data folder keeps every file (${Object.keys(filesBefore).length} before, missing: ${missing.join(", ") || "none"})`);
  const flushed = await page.evaluate(() => Promise.resolve(kd.flush()).then(() => "ok", (e) => String(e)));
  check(flushed === "ok", `context: the data folder is written out after the restores (${flushed})`);
  await page.close();
}

// A site whose wasm is missing: the page says it cannot start and why (worker or not), instead of waiting.
async function checkMissingWasm(browser) {
  const broken = fs.mkdtempSync(path.join(os.tmpdir(), "kd-broken-site-"));
  for (const name of fs.readdirSync(args.site)) {
    if (!/^kestrin-dash\.[0-9a-f]+\.wasm/.test(name)) fs.copyFileSync(path.join(args.site, name), path.join(broken, name));
  }
  const db = path.join(out, "broken.db");
  fs.rmSync(db, { force: true });
  const { child, port } = await spawnServer(args.server, broken, db);
  try {
    for (const query of ["", "&wasm-worker=0"]) {
      const page = await browser.newPage();
      await page.goto(`http://127.0.0.1:${port}/?backend=embedded&player=nowasm${query}`);
      const what = `missing wasm${query ? " (page compiles)" : ""}: the page reports it cannot start`;
      if (await waitFor(page, what, () => window.kd && kd.error !== null, 60)) {
        const shown = await page.evaluate(() => ({ error: kd.error, status: document.getElementById("status").textContent,
          ready: kd.ready }));
        check(/cannot load .*kestrin-dash\.[0-9a-f]+\.wasm: HTTP 404/.test(shown.error) && shown.status.includes(shown.error) && !shown.ready,
          `missing wasm${query ? " (page compiles)" : ""}: the reason names the file (${shown.error})`);
      }
      await page.close();
    }
  } finally {
    child.kill("SIGTERM");
    fs.rmSync(broken, { recursive: true, force: true });
  }
}

const { child: server, port } = await startServer();
const origin = `http://127.0.0.1:${port}`;
try {
  // Served by the server: the board is the server's.
  if (wanted("server")) await withBrowser(async (browser) => {
    const served = await playRun(browser, `${origin}/?x=1`, "webtester", "server");
    if (!served) return;
    check(served.backend === origin, `server: the page uses the server it came from (${served.backend})`);
    check(served.compiledBy === "worker", `server: the wasm was compiled in the page's worker (${served.compiledBy})`);
    const board = await (await fetch(`${origin}/v1/leaderboards/HIGH_SCORE?count=100`)).json();
    const rows = JSON.stringify(board);
    check(rows.includes("webtester") && rows.includes(String(served.score)),
      `server: the score ${served.score} is on the server's leaderboard`);
    crossCheck(served, "server", fromServer);
    const reloaded = await reloadAndCheck(browser, `${origin}/?x=1`, "webtester", "server", served.score);
    // The same server found again: the kept server's file is not written (nor synced) at this start.
    if (reloaded) {
      check(served.serverFileTime !== null && reloaded.serverFileTime === served.serverFileTime,
        `server: the kept server is not written again at a start that finds it (${served.serverFileTime} ${reloaded.serverFileTime})`);
    }
  });
  // The same page with the leaderboard inside it.
  if (wanted("embedded")) await withBrowser(async (browser) => {
    // This run's page compiles the wasm itself (the way a browser without a worker for it does).
    const embedded = await playRun(browser, `${origin}/?backend=embedded&wasm-worker=0`, "pocketplayer", "embedded");
    if (!embedded) return;
    check(embedded.backend === "embedded", "embedded: the page uses its own leaderboard");
    check(embedded.compiledBy === "page", `embedded: the page compiled the wasm itself when asked (${embedded.compiledBy})`);
    crossCheck(embedded, "embedded", fromServer);
    await reloadAndCheck(browser, `${origin}/?backend=embedded`, "pocketplayer", "embedded", embedded.score);
  });
  // Hiding the tab pauses the run, as sending a phone's game to the background does.
  if (wanted("pause")) await withBrowser(async (browser) => {
    const play = "on Show_MenuWindow +30 click menu.start\non Show_GameTutorial +30 click tutorial.left\n+30 click tutorial.right\n";
    const page = await openPage(browser, `${origin}/?backend=embedded&player=pocketpauser`, play);
    if (!(await waitFor(page, "pause: the run starts", () => window.kd && kd.trace().includes("Call_GameStart"), 90))) return;
    await sleep(1000);
    check(!(await page.evaluate(() => kd.trace().includes("Show_GamePuaseWindow"))), "pause: no pause window while the tab shows");
    const visible = (shown) => page.evaluate((on) => {
      Object.defineProperty(document, "hidden", { configurable: true, get: () => !on });
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (on ? "visible" : "hidden") });
      document.dispatchEvent(new Event("visibilitychange"));
    }, shown);
    // A hidden tab runs no frame: nothing is simulated or drawn until it shows again, and the run comes back
    // paused.
    await visible(false);
    const framesHidden = await page.evaluate(() => kd.frames.length);
    await sleep(1500);
    check((await page.evaluate(() => kd.frames.length)) === framesHidden, "pause: a hidden tab runs no frame");
    check(await page.evaluate(() => kd.audioSuspended === true), "pause: a hidden tab mixes no sound");
    check(!(await page.evaluate(() => kd.trace().includes("Show_GamePuaseWindow"))), "pause: nothing happens in the game while hidden");
    await visible(true);
    await waitFor(page, "pause: the run is paused when the tab shows again", () => kd.trace().includes("Show_GamePuaseWindow"), 20);
    await page.close();
  });
  // First start without a name: the page asks for one, refuses a bad one, and keeps the chosen one.
  if (wanted("name")) await withBrowser(async (browser) => {
    const quick = "on Show_MenuWindow +30 quit\n";
    const first = await openPage(browser, `${origin}/?backend=embedded`, quick);
    await waitFor(first, "name: the page asks for a name", () => !document.getElementById("player").classList.contains("hidden"), 90);
    await first.type("#player-name", "a");
    await first.click("#player button");
    await sleep(300);
    check(await first.evaluate(() => !kd.ready && document.getElementById("player-error").textContent.length > 0),
      "name: a one-letter name is refused with a reason");
    await first.evaluate(() => { document.getElementById("player-name").value = ""; });
    await first.type("#player-name", "thumb_racer");
    await first.click("#player button");
    if (await waitFor(first, "name: the game starts with the chosen name", () => window.kd && kd.ended, 90)) {
      const args = await first.evaluate(() => kd.arguments.join(" "));
      check(args.includes("--player thumb_racer"), `name: the game signs in as the chosen name (${args})`);
    }
    await first.evaluate(() => kd.flush());
    await first.close();
    const again = await openPage(browser, `${origin}/?backend=embedded`, quick);
    if (await waitFor(again, "name: the reloaded page starts without asking", () => window.kd && kd.ended, 90)) {
      const args = await again.evaluate(() => kd.arguments.join(" "));
      check(args.includes("--player thumb_racer"), `name: the reloaded page keeps the chosen name (${args})`);
    }
    await again.close();
  });
  if (wanted("fingers")) await withBrowser((browser) => checkTwoFingers(browser, origin));
  if (wanted("gameover")) await withBrowser((browser) => checkGameOverButtons(browser, origin));
  if (wanted("sound")) await withBrowser((browser) => checkFirstSoundWaits(browser, origin));
  if (wanted("sync")) await withBrowser((browser) => checkSyncOnlyWhenWritten(browser, origin));
  if (wanted("name")) await withBrowser((browser) => checkNameInPreferences(browser, origin));
  if (wanted("start")) await withBrowser((browser) => checkStartOrder(browser, origin));
  if (wanted("load")) await withBrowser((browser) => checkLoadOffTheMainThread(browser, origin));
  if (wanted("load")) await withBrowser((browser) => checkMissingWasm(browser));
  if (wanted("load")) await withBrowser((browser) => checkEarlyWebGl(browser, origin));
  if (wanted("context")) await withBrowser((browser) => checkContextLoss(browser, origin));
} finally {
  server.kill("SIGTERM");
}
console.log(failures() ? `${failures()} check(s) failed; pictures and traces in ${out}` : `all checks passed; pictures in ${out}`);
process.exit(failures() ? 1 : 0);
