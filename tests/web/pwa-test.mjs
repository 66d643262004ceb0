// The browser build as an installed app, in Debian's headless chromium against the real kestrin-dash-server:
//  - installable: the page links a manifest the server serves as application/manifest+json, whose icons are
//    served and have the sizes they claim, and a service worker controls the page;
//  - offline: after one start online the page starts again with the network gone and the server down,
//    plays a run to game over against the server it used (the score waits in the data folder's queue),
//    and once the network is back the score reaches the server's board exactly once;
//  - the board offline: the server's board shown online is shown again, marked as kept, after an offline
//    reload; a score played offline shows in it at its place; once the network is back the queue goes out
//    and the board shown is the server's fresh one;
//  - updates: a new version installed while a (paused) run plays in the old one does not interrupt it, is
//    offered only at the menu, takes over at the next start (also offline, from its own store), and keeps
//    the best score; a page that is already the new version takes its worker quietly; the menu's offer
//    switches versions at once.
// "Serving a version" is the server restarted on the same port with another site folder (the same origin).
// Usage: node pwa-test.mjs --site build-web/site --server build/app/server/kestrin-dash-server [--out DIR]
//                          [--only offline|board|updates]
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { args, check, failures, sleep, spawnServer, withBrowser } from "./web-support.mjs";

for (const required of ["site", "server"]) {
  if (!args[required]) throw new Error(`missing --${required}`);
}
const out = args.out || fs.mkdtempSync(path.join(os.tmpdir(), "kd-pwa-"));
fs.mkdirSync(out, { recursive: true });

// A run: lane changes until the police catch the car, giving up, the game over window, the program's end.
const RUN_SCRIPT = `on Show_MenuWindow +60 click menu.start
on Show_GameTutorial +30 click tutorial.left
+30 click tutorial.right
+90 key left
+45 key left
+60 key right
on Show_GameConitnueWindow +40 click continue.giveup
on Show_GameOverWindow +90 quit
`;
// The menu, left open (the player looks at it) until the test closes the page.
const MENU_SCRIPT = "on Show_MenuWindow +100000 quit\n";

// --- Sites: version A is the built site; B and C are copies with another version (page and worker).
const versionOf = (site) => /window\.kdVersion = "([0-9a-f]{12})"/.exec(fs.readFileSync(path.join(site, "index.html"), "utf8"))[1];
function otherVersion(site, label) {
  const copy = path.join(out, "site-" + label);
  fs.rmSync(copy, { recursive: true, force: true });
  fs.cpSync(site, copy, { recursive: true });
  const from = versionOf(site);
  const to = crypto.createHash("sha256").update(from + label).digest("hex").slice(0, 12);
  for (const name of ["index.html", "sw.js"]) {
    const file = path.join(copy, name);
    fs.writeFileSync(file, fs.readFileSync(file, "utf8").replaceAll(from, to));
    fs.rmSync(file + ".gz", { force: true }); // the copies would still be version A
    fs.rmSync(file + ".br", { force: true });
  }
  return { folder: copy, version: to };
}

// --- The server, restartable on the same port with its database kept.
function startServer(site, db, port = 0) {
  return spawnServer(args.server, site, db, port);
}
function stopServer(server) {
  return new Promise((resolve) => {
    if (server.child.exitCode !== null) return resolve();
    server.child.removeAllListeners("exit");
    server.child.on("exit", () => resolve());
    server.child.kill("SIGTERM");
  });
}
let running = null; // the server now serving, stopped at the end whatever happens
async function serve(site, db, port) {
  if (running) await stopServer(running);
  running = await startServer(site, db, port);
  return running.port;
}

// --- The browser.
async function openPage(browser, url, script, offline = false) {
  const page = await browser.newPage();
  page.setDefaultNavigationTimeout(180000);
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  page.kdErrors = [];
  page.on("pageerror", (e) => { page.kdErrors.push(e.message); console.log("  page error: " + e.message); });
  page.on("console", (m) => { if (m.type() === "error") console.log("  console: " + m.text()); });
  page.on("dialog", (d) => d.accept());
  // The API calls the page made and their answers: sign-ins and score submissions are counted from them.
  page.kdApi = [];
  page.on("response", (r) => {
    const url = new URL(r.url());
    if (url.pathname.startsWith("/v1/")) page.kdApi.push({ method: r.request().method(), path: url.pathname, status: r.status(), body: r.request().postData() || "" });
  });
  // The API calls that got no answer at all (no network).
  page.kdApiFailed = [];
  page.on("requestfailed", (r) => {
    const url = new URL(r.url());
    if (url.pathname.startsWith("/v1/")) page.kdApiFailed.push({ method: r.method(), path: url.pathname });
  });
  if (offline) await page.setOfflineMode(true);
  if (script !== undefined) await page.evaluateOnNewDocument((text) => { window.kdScript = text; }, script);
  await page.goto(url);
  return page;
}

async function waitFor(page, what, predicate, seconds, arg) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    if (await page.evaluate(predicate, arg).catch(() => false)) return check(true, what);
    await sleep(250);
  }
  return check(false, `${what} (waited ${seconds} s)`);
}

// The worker controls the page and has stored every file it lists: the site is ready for offline starts.
async function workerReady({ version, files }) {
  if (!navigator.serviceWorker.controller || !window.kdUpdates) return false;
  if ((await kdUpdates.worker()) !== version) return false;
  const cache = await caches.open("kestrin-dash-" + version);
  return (await cache.keys()).length === files;
}
// What the worker stores of a site: the page (as "./") and every file but the worker and compressed copies.
const siteFiles = (site) => fs.readdirSync(site).filter((n) => !/\.(gz|br)$/.test(n) && n !== "sw.js").length;

const signIns = (page) => page.kdApi.filter((c) => c.path.startsWith("/v1/auth/") && c.status === 200);
const scoreSubmissions = (page) => page.kdApi.filter((c) => c.path === "/v1/events" && c.body.includes("SUBMIT_SCORE"))
  .map((c) => ({ status: c.status, score: Number(JSON.parse(c.body).attributes.SCORE) }));

const traceLines = (text) => text.split("\n").filter(Boolean).map((line) => JSON.parse(line));
function finalScore(trace) {
  const scores = traceLines(trace).filter((l) => l.k === "msg" && l.id === "Event_Update_Score");
  return scores.length ? scores[scores.length - 1].v : null;
}
async function boardRows(origin, player) {
  const board = await (await fetch(`${origin}/v1/leaderboards/HIGH_SCORE?count=100`)).json();
  return board.data.filter((row) => row.userName === player);
}
// In the page: the scores waiting in the data folder's queue (null before the game wrote the file).
const queuedScores = () => (kd.exists("/data/score-queue.json") ? JSON.parse(kd.readText("/data/score-queue.json")).scores : null);

// --- The leaderboard window, opened from the menu with a real tap once the menu's sign-in has had its
// answer (or its failure), and the rows the game answered with (the trace's Response_Net_SubmitScore).
async function seedPlayer(origin, name, score) {
  const post = (url, body, token) => fetch(origin + url, { method: "POST", body: JSON.stringify(body),
    headers: { "Content-Type": "application/json", ...(token ? { Authorization: "Bearer " + token } : {}) } }).then((r) => r.json());
  const account = await post("/v1/auth/register", { userName: name + "and", password: name + "-secret", displayName: name });
  await post("/v1/events", { eventKey: "SUBMIT_SCORE", attributes: { SCORE: String(score) } }, account.authToken);
}
const rankAnswers = (trace) => traceLines(trace).filter((l) => l.k === "msg" && l.id === "Response_Net_SubmitScore").map((l) => l.v);
// The menu's sign-in is over: signed in, or its request failed for want of a network.
const signedInOrCutOff = (page) => signIns(page).length > 0 || page.kdApiFailed.some((c) => c.path.startsWith("/v1/auth/"));
async function openBoard(page, what) {
  const end = Date.now() + 120000;
  while (Date.now() < end && !(await page.evaluate(() => window.kd && kd.ready && typeof Module._kd_menu_open === "function" &&
    Module._kd_menu_open() === 1 && !!kd.controlCentre("menu.leaderboard")).catch(() => false))) await sleep(250);
  while (Date.now() < end && !signedInOrCutOff(page)) await sleep(250);
  await sleep(1500); // the menu's buttons have popped in
  const before = rankAnswers(await page.evaluate(() => kd.trace())).length;
  const at = await page.evaluate(() => kd.controlCentre("menu.leaderboard"));
  if (at) await page.touchscreen.tap(at.x, at.y);
  while (Date.now() < end && rankAnswers(await page.evaluate(() => kd.trace())).length === before) await sleep(250);
  const answers = rankAnswers(await page.evaluate(() => kd.trace()));
  check(answers.length > before, `${what}: the leaderboard window answers`);
  await sleep(3000); // the rows and buttons have popped in
  return answers[answers.length - 1] || null;
}
const rowsText = (rows) => (rows ? rows.others.map((r) => `${r.Rank} ${r.Name} ${r.Score}`) : []);
// The kept top rows with `name`'s best `score` put in as the server ranks it (after equal scores).
function rankedIn(others, name, score) {
  const mine = others.find((r) => r.Name === name);
  if (mine && Number(mine.Score) >= score) return others.map((r) => `${r.Rank} ${r.Name} ${r.Score}`);
  const rest = others.filter((r) => r.Name !== name);
  const at = rest.findIndex((r) => Number(r.Score) < score);
  const placed = [...rest];
  placed.splice(at < 0 ? rest.length : at, 0, { Name: name, Score: String(score) });
  return placed.slice(0, 5).map((r, i) => `${i + 1} ${r.Name} ${r.Score}`);
}

async function keptBoardChecks(browser) {
  const db = path.join(out, "board.db");
  fs.rmSync(db, { force: true });
  const port = await serve(siteA, db, 0);
  const origin = `http://127.0.0.1:${port}`;
  const player = "boardkeeper";
  await seedPlayer(origin, "Ann", 420);
  await seedPlayer(origin, "Bo", 300);
  const url = `${origin}/?player=${player}&fullscreen=0`;
  const readCopy = () => (kd.exists("/data/leaderboard-copy.json") ? kd.readText("/data/leaderboard-copy.json") : "");

  // Online: the server's board, kept in the data folder.
  const first = await openPage(browser, url, MENU_SCRIPT);
  if (!(await waitFor(first, "board: the first start installs the worker", workerReady, 120, { version: versionA, files: siteFiles(siteA) }))) return;
  const online = await openBoard(first, "board online");
  check(online && !online.kept && rowsText(online).join(",") === `1 Ann 420,2 Bo 300,3 ${player} 0`,
    `board online: the server's rows (${JSON.stringify(rowsText(online))})`);
  await first.screenshot({ path: path.join(out, "board-online.png") });
  check((await first.evaluate(readCopy)).includes('"Ann"'), "board online: the board is kept in the data folder");
  await first.evaluate(() => kd.flush());
  await first.close();

  // No network, no server: an offline reload shows the same board, marked as kept.
  await stopServer(running);
  const offline = await openPage(browser, url, MENU_SCRIPT, true);
  const kept = await openBoard(offline, "board offline");
  check(kept && kept.kept === true && JSON.stringify(kept.others) === JSON.stringify(online && online.others) &&
    JSON.stringify(kept.my) === JSON.stringify(online && online.my),
  `board offline: the reload shows the same entries, marked as kept (${JSON.stringify(kept)})`);
  await sleep(9000); // the own row's blinking is over: the picture shows every label
  await offline.screenshot({ path: path.join(out, "board-offline.png") });
  await offline.evaluate(() => kd.flush());
  await offline.close();

  // A run offline: at game over the kept board holds the run's score at its place; the score is queued.
  const run = await openPage(browser, `${url}&seed=20261224`, RUN_SCRIPT, true);
  if (!(await waitFor(run, "board offline: a run reaches game over", () => window.kd && kd.ended, 240))) return;
  const ran = await run.evaluate((queue) => ({ trace: kd.trace(), queue: eval(queue)() }), queuedScores.toString());
  const score = finalScore(ran.trace);
  const atGameOver = rankAnswers(ran.trace).pop();
  const expected = rankedIn((kept && kept.others) || [], player, score);
  check(atGameOver && atGameOver.kept === true && rowsText(atGameOver).join(",") === expected.join(",") &&
    atGameOver.my.Score === String(score),
  `board offline: the run's ${score} shows in the kept board (${JSON.stringify(rowsText(atGameOver))}, own ${JSON.stringify(atGameOver && atGameOver.my)})`);
  check((ran.queue || []).some((q) => q.score === score), "board offline: the run's score waits in the queue");
  await run.evaluate(() => kd.flush());
  await run.close();

  // The network is back, and another player went ahead meanwhile: the queue goes out once and the board
  // shown is the server's fresh one, kept in place of the old copy.
  await serve(siteA, db, port);
  await seedPlayer(origin, "Cy", 999);
  const back = await openPage(browser, url, MENU_SCRIPT);
  await waitFor(back, "board online again: the queue empties", (queue) => window.kd && kd.ready && (eval(queue)() || [1]).length === 0, 120,
    queuedScores.toString());
  const fresh = await openBoard(back, "board online again");
  const server = await (await fetch(`${origin}/v1/leaderboards/HIGH_SCORE?count=5`)).json();
  const serverRows = server.data.map((e) => `${e.rank} ${e.userName} ${e.SCORE}`);
  check(fresh && !fresh.kept && rowsText(fresh).join(",") === serverRows.join(",") && rowsText(fresh)[0] === "1 Cy 999" &&
    rowsText(fresh).some((r) => r.endsWith(` ${player} ${score}`)),
  `board online again: the server's fresh board, the offline score in it (${JSON.stringify(rowsText(fresh))})`);
  check(scoreSubmissions(back).filter((s) => s.score === score).length === 1, "board online again: the offline score was sent once");
  await back.screenshot({ path: path.join(out, "board-back.png") });
  check((await back.evaluate(readCopy)).includes('"Cy"'), "board online again: the fresh board replaced the kept one");
  await back.close();
}

const siteA = args.site;
const versionA = versionOf(siteA);
try {
  // --- Installable, then offline.
  if (!args.only || args.only === "offline") await withBrowser(async (browser) => {
    const db = path.join(out, "offline.db");
    fs.rmSync(db, { force: true });
    const port = await serve(siteA, db, 0);
    const origin = `http://127.0.0.1:${port}`;
    const player = "trainrider";

    const first = await openPage(browser, `${origin}/?player=${player}`, MENU_SCRIPT);
    if (!(await waitFor(first, "offline: the first start installs the worker and stores the site", workerReady, 120, { version: versionA, files: siteFiles(siteA) }))) return;
    const linked = await first.evaluate(() => ({
      manifest: document.querySelector('link[rel="manifest"]').href,
      touch: document.querySelector('link[rel="apple-touch-icon"]').href,
      backend: kd.backend,
    }));
    check(linked.backend === origin, `offline: the first start uses the server (${linked.backend})`);
    const manifestReply = await fetch(linked.manifest);
    check(manifestReply.headers.get("content-type") === "application/manifest+json",
      `installable: the manifest is served as ${manifestReply.headers.get("content-type")}`);
    const manifest = await manifestReply.json();
    check(manifest.name === "Kestrin Dash" && manifest.display === "standalone" && manifest.orientation === "portrait" &&
      manifest.start_url && manifest.scope && manifest.id && /^#[0-9A-Fa-f]{6}$/.test(manifest.theme_color || "") &&
      /^#[0-9A-Fa-f]{6}$/.test(manifest.background_color || ""), "installable: the manifest names the app, its display, orientation and colours");
    const icons = [...manifest.icons.map((i) => ({ src: new URL(i.src, linked.manifest).href, sizes: i.sizes, purpose: i.purpose })),
      { src: linked.touch, sizes: "180x180", purpose: "apple-touch" }];
    for (const purpose of ["any", "maskable"]) {
      for (const size of ["192x192", "512x512"]) {
        check(icons.some((i) => i.purpose === purpose && i.sizes === size), `installable: a ${purpose} icon of ${size}`);
      }
    }
    for (const icon of icons) {
      const reply = await fetch(icon.src);
      const png = Buffer.from(await reply.arrayBuffer());
      const size = png.length > 24 && png.toString("ascii", 1, 4) === "PNG" ? `${png.readUInt32BE(16)}x${png.readUInt32BE(20)}` : "not a PNG";
      check(reply.ok && reply.headers.get("content-type") === "image/png" && size === icon.sizes,
        `installable: the ${icon.purpose} icon ${path.basename(icon.src)} is a ${size} PNG`);
    }
    // Chromium's own verdict (what its install prompt and Lighthouse's installability check use).
    const devtools = await first.target().createCDPSession();
    const { installabilityErrors } = await devtools.send("Page.getInstallabilityErrors");
    check(installabilityErrors.length === 0, `installable: chromium finds nothing that stops the install (${JSON.stringify(installabilityErrors)})`);
    const workerReply = await fetch(`${origin}/sw.js`);
    check(workerReply.headers.get("cache-control") === "no-cache", `updates: the worker is served ${workerReply.headers.get("cache-control")}`);
    await first.evaluate(() => kd.flush());
    await first.close();

    // No network, no server: the stored site starts, and the game keeps the server's board.
    await stopServer(running);
    const offline = await openPage(browser, `${origin}/?player=${player}&seed=20261224`, RUN_SCRIPT, true);
    if (!(await waitFor(offline, "offline: the page starts and the run reaches game over with no network", () => window.kd && kd.ended, 240))) return;
    const played = await offline.evaluate((queue) => ({ trace: kd.trace(), status: kd.exitStatus, error: kd.error,
      backend: kd.backend, online: navigator.onLine, queue: eval(queue)(), fromWorker: !!navigator.serviceWorker.controller }),
    queuedScores.toString());
    const score = finalScore(played.trace || "");
    check(played.status === 0 && !played.error && played.online === false && played.fromWorker,
      `offline: the program ended cleanly, served by the worker with the browser offline (${played.status} ${played.error || ""})`);
    check(Number.isInteger(score) && score > 0, `offline: the run scored (${score})`);
    check(played.backend === origin, `offline: the page kept the server it was using rather than the embedded board (${played.backend})`);
    const waiting = played.queue || [];
    check(waiting.length === 1 && waiting[0].score === score && waiting[0].account.startsWith(player),
      `offline: the score waits in the data folder's queue (${JSON.stringify(waiting.map((s) => [s.account, s.score]))})`);
    check((await boardRows(`http://127.0.0.1:${port}`, player).catch(() => [])).length === 0, "offline: nothing reached the server");
    await offline.evaluate(() => kd.flush());
    await offline.close();
    // The board inside the page needs no network at all.
    const embedded = await openPage(browser, `${origin}/?player=${player}&backend=embedded`, MENU_SCRIPT, true);
    await waitFor(embedded, "offline: with the embedded board the game reaches its menu",
      () => window.kd && kd.backend === "embedded" && typeof Module._kd_menu_open === "function" && Module._kd_menu_open() === 1, 120);
    await embedded.close();

    // The network is back: the next start signs in and the queued score reaches the board, once.
    await serve(siteA, db, port);
    const back = await openPage(browser, `${origin}/?player=${player}`, MENU_SCRIPT);
    await waitFor(back, "online again: the queue empties", (queue) => window.kd && kd.ready && (eval(queue)() || [1]).length === 0, 120,
      queuedScores.toString());
    const rows = await boardRows(origin, player);
    check(rows.length === 1 && rows[0].SCORE === score,
      `online again: the offline score ${score} is on the server's board (${JSON.stringify(rows)})`);
    const sent = scoreSubmissions(back);
    check(sent.length === 1 && sent[0].score === score && sent[0].status === 200,
      `online again: the queued score was sent once and taken (${JSON.stringify(sent)})`);
    await back.evaluate(() => kd.flush());
    await back.close();
    const again = await openPage(browser, `${origin}/?player=${player}`, MENU_SCRIPT);
    await waitFor(again, "online again: a later start signs in", () => window.kd && kd.ready, 120);
    const end = Date.now() + 120000;
    while (signIns(again).length === 0 && Date.now() < end) await sleep(250);
    await sleep(3000); // time for anything still queued to go out
    const later = await again.evaluate((queue) => eval(queue)(), queuedScores.toString());
    check(signIns(again).length > 0 && later && later.length === 0 && scoreSubmissions(again).length === 0,
      `online again: a later start signs in and sends nothing (${signIns(again).length} sign-ins, queue ${JSON.stringify(later)}, ` +
      `${JSON.stringify(scoreSubmissions(again))} sent)`);
    check((await boardRows(origin, player)).length === 1, "online again: still one row after a later start");
    fs.writeFileSync(path.join(out, "offline-again.trace.jsonl"), await again.evaluate(() => kd.trace()));
    await again.close();

    // A page left while it loads (a reload for a new version, the app swiped away) saves nothing over the
    // stored data folder: the page is told it is hidden before the game's script has come and again right
    // after the folder is mounted, before it has been read.
    const leaving = await browser.newPage();
    leaving.kdErrors = [];
    leaving.on("pageerror", (e) => leaving.kdErrors.push(e.message));
    await leaving.evaluateOnNewDocument(() => {
      document.addEventListener("DOMContentLoaded", () => dispatchEvent(new Event("pagehide")));
      let module;
      Object.defineProperty(window, "Module", { configurable: true, get: () => module, set: (m) => {
        if (m && !m.kdWrapped && Array.isArray(m.preRun)) {
          const mount = m.preRun[0];
          m.preRun = [() => { mount(); dispatchEvent(new Event("pagehide")); }];
          m.kdWrapped = true;
        }
        module = m;
      } });
    });
    await leaving.goto(`${origin}/?player=${player}`);
    await waitFor(leaving, "data folder: the page hidden while loading still starts", () => window.kd && kd.ready, 120);
    await sleep(1000);
    check(leaving.kdErrors.length === 0, `data folder: leaving the page while it loads raises no error (${JSON.stringify(leaving.kdErrors)})`);
    await leaving.close();
    const kept = await openPage(browser, `${origin}/?player=${player}`, "on Show_MenuWindow +30 quit\n");
    if (await waitFor(kept, "data folder: the next start runs to its end", () => window.kd && kd.ended, 120)) {
      const replay = await kept.evaluate(() => kd.readText("/data/last-run.replay"));
      const best = /^pref HighScore (-?\d+)$/m.exec(replay);
      check(best && Number(best[1]) === score, `data folder: the best score ${score} survived a page left while loading (${best && best[1]})`);
    }
    await kept.close();
  });

  // --- The server's board offline.
  if (!args.only || args.only === "board") await withBrowser(keptBoardChecks);

  // --- Updates.
  if (!args.only || args.only === "updates") await withBrowser(async (browser) => {
    const db = path.join(out, "updates.db");
    fs.rmSync(db, { force: true });
    const siteB = otherVersion(siteA, "b");
    const siteC = otherVersion(siteA, "c");
    const siteD = otherVersion(siteA, "d");
    const port = await serve(siteA, db, 0);
    const origin = `http://127.0.0.1:${port}`;
    const player = "versionkeeper";

    // Version A: a run to game over (the best score), then a second run held paused while B is served.
    const first = await openPage(browser, `${origin}/?player=${player}&seed=20261224`, RUN_SCRIPT);
    if (!(await waitFor(first, "updates: version A installs and its run reaches game over", async () => window.kd && kd.ended, 240))) return;
    const best = finalScore(await first.evaluate(() => kd.trace()));
    await waitFor(first, "updates: version A's worker controls the page", workerReady, 60, { version: versionA, files: siteFiles(siteA) });
    await first.evaluate(() => kd.flush());
    await first.close();

    const held = "on Show_MenuWindow +30 click menu.start\non Call_GameStart +30 click hud.pause\n" +
      "on Show_GamePuaseWindow +900 click pause.continue\non Hide_GamePuaseWindow +60 click hud.pause\n" +
      "+30 click pause.menu\n";
    const run = await openPage(browser, `${origin}/?player=${player}&seed=7`, held);
    if (!(await waitFor(run, "updates: a run in version A is paused", () => window.kd && kd.trace().includes("Show_GamePuaseWindow"), 120))) return;
    await run.evaluate(() => { window.kdSamePage = true; });
    await serve(siteB.folder, db, port);
    await run.evaluate(() => kdUpdates.check());
    await waitFor(run, "updates: version B downloads in the background during the run",
      async (version) => (await kdUpdates.waitingVersion()) === version, 60, siteB.version);
    const inRun = await run.evaluate(() => ({ menu: Module._kd_menu_open(), panel: kdUpdates.panelShown(),
      offered: kdUpdates.state.offered, version: kd.version, paused: !kd.trace().includes("Hide_GamePuaseWindow") }));
    check(inRun.menu === 0 && !inRun.panel && inRun.offered === 0 && inRun.version === versionA,
      `updates: during the run the page stays version A and offers nothing (${JSON.stringify(inRun)})`);
    await waitFor(run, "updates: the run goes on after the new version arrived (resumed, paused again, back to the menu)",
      () => kd.trace().includes("Hide_GamePuaseWindow") && kd.trace().split("Show_MenuWindow").length === 3, 120);
    if (await waitFor(run, "updates: at the menu the new version is offered", () => kdUpdates.panelShown(), 20)) {
      await sleep(500);
      await run.screenshot({ path: path.join(out, "update-offer.png") });
    }
    const atMenu = await run.evaluate(() => ({ same: window.kdSamePage === true, version: kd.version, menu: Module._kd_menu_open() }));
    check(atMenu.same && atMenu.version === versionA && atMenu.menu === 1,
      `updates: the page was never reloaded under the run (${JSON.stringify(atMenu)})`);
    // "Later": the panel goes; the new version waits for the next start.
    await run.click("#update .later");
    await sleep(1200);
    check(!(await run.evaluate(() => kdUpdates.panelShown())), "updates: 'later' hides the offer");
    await run.evaluate(() => kd.flush());

    // The next start, on the train: no network, no server, and A's page still open in another tab (with no
    // page of A left the browser itself would hand over to B). A's stored page comes up, hands over to the
    // waiting B and is loaded again from B's store; A's best score is still there; the other tab goes on.
    await stopServer(running);
    const next = await openPage(browser, `${origin}/?player=${player}`, "on Show_MenuWindow +30 quit\n", true);
    if (await waitFor(next, "updates: the next start (offline) runs to its end", () => window.kd && kd.ended, 120)) {
      const b = await next.evaluate(async () => ({ version: kd.version, worker: await kdUpdates.worker(),
        waiting: await kdUpdates.waitingVersion(), replay: kd.readText("/data/last-run.replay"), caches: await caches.keys(),
        reloaded: sessionStorage.getItem("kestrin-dash-took-over") }));
      check(b.version === siteB.version && b.worker === siteB.version && b.waiting === null && b.reloaded === siteB.version,
        `updates: version B took over at the next start, loaded again from its own store (page ${b.version}, worker ${b.worker}, ` +
        `reloaded for ${b.reloaded}, B is ${siteB.version})`);
      const stored = /^pref HighScore (-?\d+)$/m.exec(b.replay);
      check(stored && Number(stored[1]) === best, `updates: A's best score ${best} is still the best in B (${stored && stored[1]})`);
      check(b.caches.length === 1 && b.caches[0] === "kestrin-dash-" + siteB.version, `updates: only B's copy of the site is kept (${b.caches})`);
    }
    const other = await run.evaluate(() => ({ same: window.kdSamePage === true, version: kd.version, menu: Module._kd_menu_open() }));
    check(other.same && other.version === versionA && other.menu === 1, `updates: the other tab of A was left as it was (${JSON.stringify(other)})`);
    await next.close();
    await run.close();

    // Online with C served: the page comes from the network as C while B's worker still runs it; C's worker
    // arrives and takes over quietly at the menu (the page is C already): no offer, no reload.
    await serve(siteC.folder, db, port);
    const quiet = await openPage(browser, `${origin}/?player=${player}`, MENU_SCRIPT);
    if (await waitFor(quiet, "updates: C's page shows its menu", () => window.kd && typeof Module._kd_menu_open === "function" && Module._kd_menu_open() === 1, 120)) {
      await quiet.evaluate(() => { window.kdSamePage = true; });
      await quiet.evaluate(() => kdUpdates.check());
      await waitFor(quiet, "updates: C's worker takes over the page that is C already", async (version) => (await kdUpdates.worker()) === version, 120, siteC.version);
      const c = await quiet.evaluate(() => ({ version: kd.version, offered: kdUpdates.state.offered, same: window.kdSamePage === true }));
      check(c.version === siteC.version && c.offered === 0 && c.same, `updates: ... without an offer or a reload (${JSON.stringify(c)})`);
    }
    await quiet.close();

    // At once from the menu: D is served while C shows its menu; "update" switches to D there and then.
    const menu = await openPage(browser, `${origin}/?player=${player}`, MENU_SCRIPT);
    if (!(await waitFor(menu, "updates: C's menu shows", () => window.kd && typeof Module._kd_menu_open === "function" && Module._kd_menu_open() === 1, 120))) return;
    await serve(siteD.folder, db, port);
    await menu.evaluate(() => kdUpdates.check());
    if (await waitFor(menu, "updates: at C's menu version D is offered", () => kdUpdates.panelShown(), 60)) {
      await Promise.all([menu.waitForNavigation({ timeout: 60000 }).catch(() => null), menu.click("#update .now")]);
      await waitFor(menu, `updates: UPDATE starts the page again as version D (${siteD.version})`, async (version) => window.kd && kd.version === version &&
        (await kdUpdates.worker()) === version && typeof Module._kd_menu_open === "function" && Module._kd_menu_open() === 1, 120, siteD.version);
    }
  });
} finally {
  if (running) await stopServer(running);
}
console.log(failures() ? `${failures()} check(s) failed; files in ${out}` : `all checks passed; files in ${out}`);
process.exit(failures() ? 1 : 0);
