// The page around the game: loads the program, keeps the data folder in IndexedDB, picks the leaderboard
// (the server the page came from, else the one embedded in the page), asks the player's name on first
// start and passes it all to the game's command line. Query options (for tests and players alike):
//   ?player=NAME      sign in as NAME (and keep it as the chosen name)
//   ?backend=embedded use the leaderboard inside the page even when a server answers
//   ?script=URL       play this input script (fetched, then passed as --script) and trace to /trace.jsonl
//                     (tests may set window.kdScript to the script's text instead)
//   ?seed=N           the run's seed (else the clock's)
//   ?trace=1          write the trace to /trace.jsonl without a script
"use strict";

(function () {
  const DATA = "/data";
  const NAME_FILE = DATA + "/player-name";
  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const status = (text) => { $("status").textContent = text; };

  // What tests and the page's own buttons read back.
  const kd = (window.kd = { version: window.kdVersion || null, ready: false, ended: false, exitStatus: null, error: null, firstFrameAt: null,
    readText: (path) => FS.readFile(path, { encoding: "utf8" }),
    readBytes: (path) => FS.readFile(path),
    exists: (path) => { try { FS.stat(path); return true; } catch (e) { return false; } },
    trace: () => (kd.exists("/trace.jsonl") ? kd.readText("/trace.jsonl") : ""),
    persisted: 0,
    frames: [],
  });

  // The data folder's changed files go to IndexedDB in one transaction per sync; syncs never overlap, and
  // a write during one is picked up by the next.
  let syncing = false;
  let again = false;
  let pendingWaiters = [];
  // Only once the folder has been read from IndexedDB: a sync before that (a timer, the page hidden or left
  // while it loads) would write the empty folder over the stored one.
  let dataLoaded = false;
  function persist() {
    if (!dataLoaded) {
      const waiters = pendingWaiters; pendingWaiters = [];
      waiters.forEach((w) => w());
      return;
    }
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, (err) => {
      syncing = false;
      if (err) console.warn("data folder: cannot save to IndexedDB: " + err);
      else kd.persisted++;
      if (again) { again = false; persist(); return; }
      const waiters = pendingWaiters; pendingWaiters = [];
      waiters.forEach((w) => w());
    });
  }
  // Resolves once every write so far is in IndexedDB (tests wait on it before a reload).
  kd.flush = () => new Promise((resolve) => { pendingWaiters.push(resolve); persist(); });
  kd.downloadReplay = () => {
    const bytes = FS.readFile(DATA + "/last-run.replay");
    const a = document.createElement("a");
    a.href = URL.createObjectURL(new Blob([bytes], { type: "text/plain" }));
    a.download = "kestrin-dash.replay";
    document.body.appendChild(a); a.click(); a.remove();
  };

  const canvas = $("canvas");
  const Module = (window.Module = {
    canvas: canvas,
    noInitialRun: true,
    // The site's files carry their content's hash in their names (cached for a year).
    locateFile: (path) => (window.kdFiles && window.kdFiles[path]) || path,
    kdPersist: persist,
    // Load figures: when the first frame is drawn, and how long each frame's work takes.
    kdFrameDrawn: () => {
      const now = performance.now();
      if (kd.firstFrameAt === null) kd.firstFrameAt = now;
      kd.frames.push(now);
      if (kd.frames.length > 20000) kd.frames.splice(0, 10000);
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    setStatus: (text) => {
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || "");
      if (m) $("progress").style.width = (100 * Number(m[1]) / Number(m[2])).toFixed(0) + "%";
    },
    preRun: [() => {
      FS.mkdir(DATA);
      FS.mount(IDBFS, {}, DATA);
      addRunDependency("kd-data");
      FS.syncfs(true, (err) => {
        // Unread, the stored folder is left alone: this session's changes are not saved over it.
        if (err) console.warn("data folder: cannot read IndexedDB, changes will not be saved: " + err);
        else dataLoaded = true;
        removeRunDependency("kd-data");
      });
    }],
    onRuntimeInitialized: () => { start().catch(fail); },
    kdEnded: (code, error) => {
      kd.ended = true; kd.exitStatus = code; kd.error = error;
      persist();
      // A page cannot quit: the game's end leaves this panel, from which the player starts again.
      $("ended-text").textContent = error ? "The game stopped: " + error : "Thanks for playing.";
      $("ended").classList.remove("hidden");
    },
  });
  $("again").addEventListener("click", () => location.reload());

  function fail(e) {
    kd.error = String(e && e.message ? e.message : e);
    status("Kestrin Dash cannot start: " + kd.error);
    $("loading").classList.remove("hidden");
    console.error(e);
  }

  // A name the backend takes: 2 to 20 letters, digits, '-' or '_'.
  const validName = (name) => /^[A-Za-z0-9_-]{2,20}$/.test(name);

  function storedName() {
    try { return FS.readFile(NAME_FILE, { encoding: "utf8" }).trim(); } catch (e) { return ""; }
  }

  // Replaces a file of the data folder whole (a tab closed meanwhile keeps the old one) and saves it.
  function writeDataFile(path, text) {
    FS.writeFile(path + ".tmp", text);
    FS.rename(path + ".tmp", path);
    persist();
  }

  function storeName(name) { writeDataFile(NAME_FILE, name); }

  function askName() {
    return new Promise((resolve) => {
      $("loading").classList.add("hidden");
      const form = $("player");
      form.classList.remove("hidden");
      const input = $("player-name");
      input.focus();
      form.addEventListener("submit", (event) => {
        event.preventDefault();
        const name = input.value.trim();
        if (!validName(name)) {
          $("player-error").textContent = "2 to 20 letters, digits, - or _";
          return;
        }
        form.classList.add("hidden");
        resolve(name);
      });
    });
  }

  // The server the page came from answers the leaderboard API; a plain file server does not. The answer:
  // "ours", "other" (no leaderboard here), or "unreachable" (no network, a failing server, no answer in time).
  async function serverHealth() {
    if (params.get("backend") === "embedded" || !/^https?:$/.test(location.protocol)) return "other";
    try {
      const reply = await fetch("/healthz", { cache: "no-store", signal: AbortSignal.timeout(5000) });
      if (reply.status >= 500) return "unreachable";
      const json = reply.ok && (reply.headers.get("Content-Type") || "").includes("json");
      return json && (await reply.json()).ok === true ? "ours" : "other";
    } catch (e) {
      return "unreachable";
    }
  }

  // The leaderboard: the page's own server when it answers; when it cannot be reached, the one the player
  // last used here (kept in the data folder), so that their scores wait in the game's queue rather than
  // going to the board inside the page.
  const SERVER_FILE = DATA + "/leaderboard-server";
  function chooseBackend(health) {
    if (health === "unreachable") {
      let used = "";
      try { used = FS.readFile(SERVER_FILE, { encoding: "utf8" }).trim(); } catch (e) { /* none yet */ }
      return used === location.origin ? location.origin : null;
    }
    const backend = health === "ours" ? location.origin : null;
    if (params.get("backend") !== "embedded") writeDataFile(SERVER_FILE, backend || "");
    return backend;
  }

  async function start() {
    status("Starting…");
    const args = ["--data-dir", DATA];
    let name = params.get("player") || storedName();
    if (name && !validName(name)) throw new Error("the player name '" + name + "' is not 2 to 20 letters, digits, - or _");
    if (!name) name = await askName();
    if (name !== storedName()) storeName(name);
    args.push("--player", name);
    const backend = chooseBackend(await serverHealth());
    if (backend) args.push("--backend", backend);
    kd.backend = backend || "embedded";
    if (params.has("seed")) args.push("--seed", params.get("seed"));
    // A script comes from ?script=URL or, in tests, from window.kdScript set before the page loads.
    let scriptText = typeof window.kdScript === "string" ? window.kdScript : null;
    if (scriptText === null && params.has("script")) {
      const reply = await fetch(params.get("script"), { cache: "no-store" });
      if (!reply.ok) throw new Error("cannot load the script " + params.get("script") + ": HTTP " + reply.status);
      scriptText = await reply.text();
    }
    if (scriptText !== null) {
      FS.writeFile("/script.txt", scriptText);
      args.push("--script", "/script.txt");
    }
    if (scriptText !== null || params.has("trace")) args.push("--trace", "/trace.jsonl");
    kd.arguments = args;
    $("loading").classList.add("hidden");
    canvas.focus();
    kd.ready = true;
    callMain(args);
    // A new version is offered only while no run is under way: at the game's menu, or once it has ended.
    if (window.kdUpdates) kdUpdates.watch(() => kd.ended || (typeof Module._kd_menu_open === "function" && Module._kd_menu_open() === 1));
  }

  // Backstops for writes made outside the game's atomic replacements (the database, the analytics queue).
  setInterval(persist, 5000);
  addEventListener("pagehide", persist);
  document.addEventListener("visibilitychange", () => { if (document.visibilityState === "hidden") persist(); });

  const script = document.createElement("script");
  script.src = (window.kdFiles && window.kdFiles["kestrin-dash.js"]) || "kestrin-dash.js";
  script.onerror = () => fail("cannot load " + script.src);
  // A version downloaded in an earlier session takes over first, before anything of the game loads.
  (window.kdUpdates ? kdUpdates.atStart() : Promise.resolve()).then(() => document.body.appendChild(script));
})();
