// The page around the game: loads the program, keeps the data folder in IndexedDB, picks the leaderboard
// (the server the page came from, else the one embedded in the page), asks the player's name on first
// start and passes it all to the game's command line. Query options (for tests and players alike):
//   ?player=NAME      sign in as NAME (and keep it as the chosen name)
//   ?backend=embedded use the leaderboard inside the page even when a server answers
//   ?script=URL       play this input script (fetched, then passed as --script) and trace to /trace.jsonl
//                     (tests may set window.kdScript to the script's text instead)
//   ?seed=N           the run's seed (else the clock's)
//   ?trace=1          write the trace to /trace.jsonl without a script
//   ?insets=T,R,B,L   emulate a phone's safe-area insets in CSS pixels (a notch, the home indicator)
//   ?fullscreen=0     never ask for full screen on the first tap
//   ?wasm-worker=0    compile the wasm on the page itself, not in a worker
//   ?early-gl=0       leave the WebGL context to the game's window instead of making it during the download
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
    work: [],
    parts: [],
  });

  // The data folder's changed files go to IndexedDB in one transaction per sync; syncs never overlap, and
  // a write during one is picked up by the next.
  let syncing = false;
  let again = false;
  let pendingWaiters = [];
  // Only once the folder has been read from IndexedDB: a sync before that (a timer, the page hidden or left
  // while it loads) would write the empty folder over the stored one.
  let dataLoaded = false;
  // Set by every change to the data folder's files (watchDataWrites): the backstops sync only then.
  let dataWritten = false;
  function persist() {
    if (!dataLoaded) {
      const waiters = pendingWaiters; pendingWaiters = [];
      waiters.forEach((w) => w());
      return;
    }
    if (syncing) { again = true; return; }
    syncing = true;
    dataWritten = false;
    FS.syncfs(false, (err) => {
      syncing = false;
      if (err) { dataWritten = true; console.warn("data folder: cannot save to IndexedDB: " + err); }
      else kd.persisted++;
      if (again) { again = false; persist(); return; }
      const waiters = pendingWaiters; pendingWaiters = [];
      waiters.forEach((w) => w());
    });
  }
  // The centre of a shown control (a scene control name such as "menu.start") in CSS pixels of the page,
  // or null: tests and the bench press controls with real touches there.
  kd.controlCentre = (name) => {
    Module.ccall("kd_web_control_centre", null, ["string"], [name]);
    const at = Module.kdControlAt;
    if (!at) return null;
    const box = canvas.getBoundingClientRect();
    return { x: box.left + (at.x * box.width) / canvas.width, y: box.top + (at.y * box.height) / canvas.height };
  };
  // What the game's audio holds (each sound started: name, bytes played of its length, ended) and whether
  // the browser lets audio play yet ("suspended" until the first tap or key). The game's Web Audio output
  // keeps it in Module.kdWebAudio; kd.audioContext() is its AudioContext (null until the game opens it).
  kd.audioContext = () => (Module.kdWebAudio ? Module.kdWebAudio.context : null);
  kd.audio = () => (Module.kdWebAudio ? Module.kdWebAudio.state() : { context: null, sounds: null });
  // Resolves once every write so far is in IndexedDB (tests wait on it before a reload).
  kd.flush = () => new Promise((resolve) => { pendingWaiters.push(resolve); persist(); });
  kd.downloadReplay = () => {
    const bytes = FS.readFile(DATA + "/last-run.replay");
    const a = document.createElement("a");
    a.href = URL.createObjectURL(new Blob([bytes], { type: "text/plain" }));
    a.download = "kestrin-dash.replay";
    document.body.appendChild(a); a.click(); a.remove();
  };

  // Load figures for the bench and the tests: performance marks named "kd:..." at each step of the start.
  const mark = (name) => { try { performance.mark("kd:" + name); } catch (e) { /* marks are optional */ } };
  mark("page");

  // Everything the start needs is asked for at once, before the game's script has arrived: the wasm is
  // compiled while it downloads, the data file and the game's script come in beside it. They are asked for
  // once the loading panel's first paint is on the screen, not before it: the panel is the page's first
  // and largest content, and a download the page's script starts before that paint counts, in
  // Lighthouse's model of a slow phone, as something the paint waited for (the 1 MB wasm then put its
  // "largest contentful paint" at 7-9 s; it is painted at 0.2-0.4 s). A hidden tab paints nothing: there
  // the downloads start at once.
  const fileUrl = (name) => (window.kdFiles && window.kdFiles[name]) || name;
  const painted = new Promise((resolve) => {
    // The first paint entry is reported once the panel is on the screen.
    try {
      new PerformanceObserver((list, observer) => { observer.disconnect(); resolve(); }).observe({ type: "paint", buffered: true });
    } catch (e) { requestAnimationFrame(() => setTimeout(resolve, 0)); }
    setTimeout(resolve, 1500); // a browser that reports no paint
    const whenHidden = () => { if (document.visibilityState === "hidden") resolve(); };
    whenHidden();
    document.addEventListener("visibilitychange", whenHidden);
  });
  // The worker that compiles the wasm starts with the page and asks for nothing until it is given the file's
  // address once the panel is painted: its start-up is not added to the wasm's request.
  const wasmCompiler = startWasmWorker();
  const wasmModule = painted.then(() => compileWasm(fileUrl("kestrin-dash.wasm")));
  const dataFile = painted.then(() => fetch(fileUrl("kestrin-dash.data"), { credentials: "same-origin" })).then((reply) => {
    if (!reply.ok) throw new Error("cannot load " + reply.url + ": HTTP " + reply.status);
    return counted(reply, (bytes) => loaded("kestrin-dash.data", bytes)).arrayBuffer();
  });
  painted.then(() => {
    const preload = document.createElement("link");
    preload.rel = "preload";
    preload.as = "script";
    preload.href = fileUrl("kestrin-dash.js");
    document.head.appendChild(preload);
  });
  const backendAnswer = serverHealth();
  prepareWebGl();
  wasmModule.catch(fail);
  dataFile.catch(fail);

  // The loading bar: the part of the start's downloads received so far, by their sizes (the site writes them
  // into the page, as the files are served compressed, and the bytes counted are the decoded ones): the
  // data file's bytes and the wasm's (counted in the worker) as they come. kd.loadProgress is the fraction
  // shown; kd.loadSteps each fraction it showed.
  const sizes = window.kdSizes || {};
  const received = {};
  kd.loadProgress = 0;
  kd.loadSteps = [];
  function loaded(name, bytes) {
    received[name] = bytes;
    const total = Object.values(sizes).reduce((sum, n) => sum + n, 0);
    if (!total) return;
    const got = Object.keys(sizes).reduce((sum, key) => sum + Math.min(received[key] || 0, sizes[key]), 0);
    kd.loadProgress = got / total;
    kd.loadSteps.push(Math.round(kd.loadProgress * 1000) / 1000);
    $("progress").style.width = (100 * kd.loadProgress).toFixed(1) + "%";
  }

  // Making the canvas's WebGL context takes the browser a while (about 50 ms at a phone's speed, in a task
  // that also holds the game's first frame), and the game's window makes it just before its first frame.
  // While the worker downloads and compiles the wasm the page's main thread is idle, so the page makes it
  // then: in idle time once the data file is in (earlier, right after the panel's paint, the browser is
  // still busy drawing and the same call took 130-220 ms), and not at all once the module is in (the game
  // would wait for it). A canvas hands its existing context of the same type to every later getContext, so
  // the window gets this one. The attributes are those SDL's window asks for through emscripten's EGL (SDL's
  // defaults: no alpha, a depth buffer, no stencil, no multisampling; a GLES 2 context, i.e. WebGL 1; the
  // browser's defaults for the rest), so that the game draws on the context it would have made. Where the
  // page compiles the wasm itself, its main thread is not idle, and the context is left to the game.
  // kd.webgl() tells what the game asked for, whether it got this context, and how long each getContext took.
  const GAME_WEBGL = Object.freeze({ alpha: false, depth: true, stencil: false, antialias: false, majorVersion: 1, minorVersion: 0 });
  const earlyGl = { context: null, asked: null, same: null, madeMs: null, askedMs: null };
  kd.webgl = () => ({ made: earlyGl.context !== null, prepared: Object.assign({}, GAME_WEBGL), asked: earlyGl.asked, same: earlyGl.same,
    madeMs: earlyGl.madeMs, askedMs: earlyGl.askedMs,
    attributes: earlyGl.context && !earlyGl.context.isContextLost() ? earlyGl.context.getContextAttributes() : null });
  function prepareWebGl() {
    if (!wasmCompiler) return;
    const canvas = $("canvas");
    const getContext = canvas.getContext;
    // The game's first request for a context: what it asked and whether it was handed the page's.
    canvas.getContext = function (type, attributes) {
      const started = performance.now();
      const context = getContext.call(this, type, attributes);
      if (earlyGl.asked === null && /webgl/.test(type)) {
        earlyGl.askedMs = performance.now() - started;
        earlyGl.asked = Object.assign({ type: type }, attributes || {});
        earlyGl.same = earlyGl.context !== null && context === earlyGl.context;
        canvas.getContext = getContext;
      }
      return context;
    };
    if (params.get("early-gl") === "0") return;
    let moduleIn = false;
    wasmModule.then(() => { moduleIn = true; }, () => {});
    const whenIdle = (run) => (window.requestIdleCallback ? requestIdleCallback(run, { timeout: 500 }) : setTimeout(run, 0));
    dataFile.then(() => whenIdle(() => {
      if (moduleIn || kd.ready || earlyGl.asked !== null) return;
      try {
        const started = performance.now();
        earlyGl.context = getContext.call(canvas, "webgl", Object.assign({}, GAME_WEBGL));
        earlyGl.madeMs = performance.now() - started;
        mark("webgl");
      } catch (e) { /* the game's window makes its own */ }
    }), () => {});
  }

  // The wasm is fetched and compiled in a worker of its own, which hands the compiled module to the page:
  // the page's main thread neither receives the 900 KB of bytes nor runs the compiler's own tasks (each
  // piece it took counted as main-thread work, several tens of milliseconds at a phone's speed). Where a
  // worker cannot start or cannot hand a module over, the page compiles it itself as before.
  kd.wasmCompiledBy = null;
  async function compileWasm(url) {
    const absolute = new URL(url, location.href).href;
    const whole = () => loaded("kestrin-dash.wasm", sizes["kestrin-dash.wasm"] || 0);
    let module = null;
    try {
      module = await compileInWorker(absolute);
      kd.wasmCompiledBy = "worker";
    } catch (e) {
      if (/cannot load/.test(e.message)) throw e;
      console.warn("the wasm cannot be compiled in a worker (" + e.message + "); compiling it on the page");
    }
    if (!module) {
      module = await compileHere(absolute);
      kd.wasmCompiledBy = "page";
    }
    whole();
    mark("wasm-compiled");
    return module;
  }

  // A reply whose body reports the bytes received so far as it is read (same type and headers).
  function counted(reply, onBytes) {
    if (!reply.body || typeof TransformStream !== "function") return reply;
    let bytes = 0;
    const body = reply.body.pipeThrough(new TransformStream({
      transform(chunk, controller) {
        bytes += chunk.byteLength;
        onBytes(bytes);
        controller.enqueue(chunk);
      },
    }));
    return new Response(body, { status: reply.status, statusText: reply.statusText, headers: reply.headers });
  }

  // The worker's code, run from a blob: no request of its own before the wasm's (a round trip on a phone's
  // network). Streaming compilation needs the server's application/wasm type; a plain file server may not
  // send it, and the file is then fetched again and compiled after its download. The times it sends are
  // on the shared clock (time origin plus now), for the page's load marks.
  function wasmWorker() {
    const clock = () => performance.timeOrigin + performance.now();
    const get = (url) => fetch(url, { credentials: "same-origin" }).then((reply) => {
      if (!reply.ok) throw new Error("cannot load " + url + ": HTTP " + reply.status);
      return reply;
    });
    // The bytes received, at most one message a 64 KB (the module's message ends them).
    async function countBytes(copy) {
      const reader = copy.body.getReader();
      let bytes = 0;
      let told = 0;
      try {
        for (let part = await reader.read(); !part.done; part = await reader.read()) {
          bytes += part.value.byteLength;
          if (bytes - told >= 65536) { told = bytes; postMessage({ bytes: bytes }); }
        }
      } catch (e) { /* the compiler's side reports a failed download */ }
    }
    onmessage = async (event) => {
      const url = event.data.url;
      const asked = clock();
      try {
        let module = null;
        if (WebAssembly.compileStreaming) {
          try {
            const reply = await get(url);
            // A copy of the body is read beside the compiler's, only to count what has come (the compiler
            // keeps the reply itself, with its address, which the browser's cache of compiled code goes by).
            if (reply.body && reply.clone) countBytes(reply.clone());
            module = await WebAssembly.compileStreaming(reply);
          } catch (e) {
            if (/cannot load/.test(e.message)) throw e;
          }
        }
        if (!module) module = await WebAssembly.compile(await (await get(url)).arrayBuffer());
        postMessage({ module: module, asked: asked, compiled: clock() });
      } catch (e) {
        postMessage({ error: String(e && e.message ? e.message : e) });
      }
      close();
    };
  }

  // The compiling worker, or null where none can start (or ?wasm-worker=0 asks for none).
  function startWasmWorker() {
    if (params.get("wasm-worker") === "0" || typeof Worker !== "function") return null;
    try {
      const source = URL.createObjectURL(new Blob(["(" + wasmWorker.toString() + ")();"], { type: "text/javascript" }));
      const worker = new Worker(source, { name: "kd-wasm" });
      URL.revokeObjectURL(source);
      // A worker that fails before it is given the file (a page policy refusing blob workers) says so here.
      worker.onerror = (event) => { event.preventDefault(); worker.kdFailure = event.message || "the worker failed"; };
      return worker;
    } catch (e) {
      console.warn("no worker for the wasm: " + e);
      return null;
    }
  }

  // Resolves to the module the worker compiled; rejects when the file cannot be loaded ("cannot load ...")
  // or the worker cannot do it (none started, no module in its message, a failed compilation).
  function compileInWorker(url) {
    const worker = wasmCompiler;
    if (!worker) return Promise.reject(new Error(params.get("wasm-worker") === "0" ? "asked not to (?wasm-worker=0)" : "no worker"));
    if (worker.kdFailure) return Promise.reject(new Error(worker.kdFailure));
    return new Promise((resolve, reject) => {
      const onClock = (at) => Math.max(0, at - performance.timeOrigin);
      worker.onmessage = (event) => {
        const { module, error, asked, bytes } = event.data || {};
        if (bytes !== undefined) loaded("kestrin-dash.wasm", bytes);
        if (!module && !error) return;
        worker.terminate();
        if (module instanceof WebAssembly.Module) {
          try { performance.mark("kd:wasm-request", { startTime: onClock(asked) }); } catch (e) { /* marks are optional */ }
          resolve(module);
        } else {
          reject(new Error(error || "the worker sent no module"));
        }
      };
      worker.onmessageerror = () => { worker.terminate(); reject(new Error("the module could not be handed over")); };
      worker.onerror = (event) => { event.preventDefault(); worker.terminate(); reject(new Error(event.message || "the worker failed")); };
      worker.postMessage({ url: url });
    });
  }

  async function compileHere(url) {
    mark("wasm-request");
    const get = () => fetch(url, { credentials: "same-origin" }).then((reply) => {
      if (!reply.ok) throw new Error("cannot load " + url + ": HTTP " + reply.status);
      return reply;
    });
    if (WebAssembly.compileStreaming) {
      try {
        return await WebAssembly.compileStreaming(get());
      } catch (e) {
        if (/cannot load/.test(e.message)) throw e;
        console.warn("streaming compilation failed (" + e.message + "); compiling after the download");
      }
    }
    return WebAssembly.compile(await (await get()).arrayBuffer());
  }

  const canvas = $("canvas");
  const Module = (window.Module = {
    canvas: canvas,
    noInitialRun: true,
    // The site's files carry their content's hash in their names (cached for a year).
    locateFile: (path) => fileUrl(path),
    // The module compiled while it downloaded; only its instantiation is left.
    instantiateWasm: (imports, receive) => {
      wasmModule.then((module) => WebAssembly.instantiate(module, imports).then((instance) => {
        mark("wasm-instantiated");
        receive(instance, module);
      })).catch(fail);
      return {};
    },
    // The data file, fetched beside the wasm: the game's script is only added once it is here.
    getPreloadedPackage: () => preloadedData,
    kdPersist: persist,
    // Load figures: when the first frame is drawn, and how long each frame's work takes.
    // workMs: the time the frame's own code took (simulation and drawing calls), beside the frame's time;
    // `presented`: the frame was drawn (an unchanged one is left out); `idle`: the loop runs slowly because
    // nothing on screen moves.
    kdFrameDrawn: (workMs, presented, idle) => {
      kd.presented = (kd.presented || 0) + (presented ? 1 : 0);
      kd.idle = idle;
      const now = performance.now();
      if (kd.firstFrameAt === null) { kd.firstFrameAt = now; mark("first-frame"); }
      kd.frames.push(now);
      kd.work.push(workMs);
      // What the frame's drawing made (rasters, texts, fonts) and took, as the window left it.
      kd.parts.push(Module.kdDrawWork || null);
      Module.kdDrawWork = null;
      if (kd.frames.length > 20000) { kd.frames.splice(0, 10000); kd.work.splice(0, 10000); kd.parts.splice(0, 10000); }
    },
    // A sound synthesised after the frame's work (milliseconds), filed with that frame.
    kdSoundMade: (ms) => {
      const last = kd.parts.length - 1;
      if (last < 0) return;
      kd.parts[last] = Object.assign({}, kd.parts[last] || {}, { soundMs: ms });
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
      watchDataWrites();
      addRunDependency("kd-data");
      FS.syncfs(true, (err) => {
        // Unread, the stored folder is left alone: this session's changes are not saved over it.
        if (err) console.warn("data folder: cannot read IndexedDB, changes will not be saved: " + err);
        else { dataLoaded = true; dataWritten = false; }
        removeRunDependency("kd-data");
      });
    }],
    onRuntimeInitialized: () => { mark("runtime"); start().catch(fail); },
    kdEnded: (code, error) => {
      kd.ended = true; kd.exitStatus = code; kd.error = error;
      persist();
      Module.kdKeepScreenOn(false);
      // The player chose to leave: our history entry goes, so the next back leaves the page.
      if (guarded) { guarded = false; history.back(); }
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

  // The chosen name lives in the game's preferences. An older page kept it in /data/player-name: that
  // file is read once, its name moved into the preferences and the file removed.
  function storedName() {
    const kept = Module.ccall("kd_web_stored_player", "string", ["string"], [DATA]);
    if (kept) return kept;
    let old = "";
    try { old = FS.readFile(NAME_FILE, { encoding: "utf8" }).trim(); } catch (e) { return ""; }
    if (!validName(old)) return "";
    // Where the preferences cannot take it the file stays, and is read again next time.
    if (storeName(old)) {
      try { FS.unlink(NAME_FILE); } catch (e) { /* gone already */ }
      persist();
    }
    return old;
  }

  // Replaces a file of the data folder whole (a tab closed meanwhile keeps the old one) and saves it.
  function writeDataFile(path, text) {
    FS.writeFile(path + ".tmp", text);
    FS.rename(path + ".tmp", path);
    persist();
  }

  function storeName(name) {
    const kept = Module.ccall("kd_web_store_player", "number", ["string", "string"], [DATA, name]) === 0;
    if (!kept) console.warn("the player name could not be kept in the preferences");
    return kept;
  }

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
  // The server kept in the data folder ("" for the board inside the page, null when none is kept yet).
  function usedServer() {
    try { return FS.readFile(SERVER_FILE, { encoding: "utf8" }).trim(); } catch (e) { return null; }
  }
  function chooseBackend(health) {
    if (health === "unreachable") return usedServer() === location.origin ? location.origin : null;
    const backend = health === "ours" ? location.origin : null;
    // Written (and saved to IndexedDB) only when it changed: most starts find the same server.
    if (params.get("backend") !== "embedded" && usedServer() !== (backend || "")) writeDataFile(SERVER_FILE, backend || "");
    return backend;
  }

  // A new task of the main thread (a message to ourselves: no timer's clamping, also in a hidden tab), so that
  // the runtime's start, reading and keeping the player's name and the game's own start are each a task of
  // their own rather than one long one that holds off input and painting.
  const nextTask = () => new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => { channel.port1.close(); resolve(); };
    channel.port2.postMessage(null);
  });

  async function start() {
    status("Starting…");
    await nextTask();
    const args = ["--data-dir", DATA];
    const kept = storedName();
    let name = params.get("player") || kept;
    if (name && !validName(name)) throw new Error("the player name '" + name + "' is not 2 to 20 letters, digits, - or _");
    if (!name) name = await askName();
    if (name !== kept) {
      await nextTask();
      storeName(name);
    }
    args.push("--player", name);
    const backend = chooseBackend(await backendAnswer);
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
    await nextTask();
    $("loading").classList.add("hidden");
    canvas.focus();
    kd.ready = true;
    mark("main");
    callMain(args);
    // A new version is offered only while no run is under way: at the game's menu, or once it has ended.
    if (window.kdUpdates) kdUpdates.watch(() => kd.ended || (typeof Module._kd_menu_open === "function" && Module._kd_menu_open() === 1));
  }

  // ---- A phone screen: the safe area, the back button, the screen kept on during a run, full screen.

  // The insets the device reserves (env(safe-area-inset-*), measured on a hidden probe), or those of
  // ?insets=T,R,B,L; in CSS pixels, read by the game's window at start and on every resize.
  const emulatedInsets = (() => {
    const text = params.get("insets");
    if (!text) return null;
    const v = text.split(",").map(Number);
    if (v.length !== 4 || v.some((n) => !Number.isFinite(n) || n < 0 || n > 500)) {
      console.warn("?insets: '" + text + "' is not T,R,B,L in CSS pixels; ignored");
      return null;
    }
    return { top: v[0], right: v[1], bottom: v[2], left: v[3] };
  })();
  const safeProbe = $("safe-area");
  Module.kdSafeArea = () => {
    if (emulatedInsets) return emulatedInsets;
    const style = getComputedStyle(safeProbe);
    const px = (value) => Math.max(0, Math.round(parseFloat(value) || 0));
    return { top: px(style.paddingTop), right: px(style.paddingRight), bottom: px(style.paddingBottom),
      left: px(style.paddingLeft) };
  };

  // The back button: one history entry of our own stands between the game and the page before it. Going
  // back pops it and becomes the game's back key (closing a window, pausing a run, asking whether to quit
  // at the menu); the entry is put back at once, so leaving takes the quit question's "Yes" and then one
  // more back. Browsers only honour entries made after the player touched the page, hence the first tap.
  kd.backPresses = 0;
  let guarded = false;
  function guardBack() {
    if (guarded || kd.ended || !kd.ready) return;
    history.pushState({ kestrinDash: true }, "");
    guarded = true;
  }
  addEventListener("popstate", () => {
    if (!guarded) return;
    guarded = false;
    if (kd.ended) return;
    kd.backPresses++;
    Module._kdWebBackKey();
    guardBack();
  });
  kd.guardBack = guardBack;

  // The screen stays on while the game asks for it (a run) and the tab is shown; the browser drops the
  // lock when the tab is hidden, so it is asked for again when the tab comes back.
  let keepOn = false;
  let wakeLock = null;
  kd.screenOn = false;
  kd.wakeLocked = false;
  async function updateWakeLock() {
    const want = keepOn && document.visibilityState === "visible" && !kd.ended;
    if (want && !wakeLock && navigator.wakeLock) {
      try {
        const lock = await navigator.wakeLock.request("screen");
        if (!keepOn || document.visibilityState !== "visible") { lock.release(); return; }
        wakeLock = lock;
        kd.wakeLocked = true;
        lock.addEventListener("release", () => { if (wakeLock === lock) { wakeLock = null; kd.wakeLocked = false; } });
      } catch (e) {
        // Refused (battery saver, no permission): the screen may sleep as usual.
      }
    } else if (!want && wakeLock) {
      const lock = wakeLock;
      wakeLock = null;
      kd.wakeLocked = false;
      lock.release().catch(() => {});
    }
  }
  Module.kdKeepScreenOn = (on) => { keepOn = on; kd.screenOn = on; updateWakeLock(); };
  document.addEventListener("visibilitychange", updateWakeLock);

  // Full screen on the first tap where the browser allows it, unless the page already runs as an installed
  // app (standalone or full-screen display mode).
  const installed = () => ["standalone", "fullscreen", "minimal-ui"].some((m) => matchMedia("(display-mode: " + m + ")").matches) ||
    navigator.standalone === true;
  let askedFullscreen = params.get("fullscreen") === "0";
  function firstTap() {
    guardBack();
    if (askedFullscreen || !kd.ready) return;
    askedFullscreen = true;
    const root = document.documentElement;
    if (installed() || document.fullscreenElement || !root.requestFullscreen) return;
    root.requestFullscreen({ navigationUI: "hide" }).catch(() => {});
  }
  canvas.addEventListener("pointerdown", firstTap);
  // Input wakes the loop from its slow idle rate before SDL hands it to the game.
  const wake = () => { if (kd.ready && !kd.ended && Module._kdWebWake) Module._kdWebWake(); };
  for (const type of ["pointerdown", "keydown", "touchstart"]) addEventListener(type, wake, { capture: true, passive: true });
  // A hidden tab runs no frame at all: nothing simulated, nothing drawn, and no sound mixed (SDL's audio
  // context is suspended until the tab shows again).
  document.addEventListener("visibilitychange", () => {
    if (!kd.ready || kd.ended) return;
    const shown = document.visibilityState === "visible";
    if (Module._kdWebShown) Module._kdWebShown(shown ? 1 : 0);
    const audio = kd.audioContext();
    if (audio) (shown ? audio.resume() : audio.suspend()).catch(() => {});
    kd.audioSuspended = !shown && !!audio;
  });
  addEventListener("keydown", guardBack);

  // A phone may take the canvas's WebGL context away (the tab in the background, memory pressure, a GPU
  // reset). Held back from its default, the loss lets the browser give the context back; the game then
  // makes its renderer again on it and draws everything anew (the run goes on meanwhile).
  kd.contextLosses = 0;
  kd.contextRestores = 0;
  canvas.addEventListener("webglcontextlost", (event) => {
    event.preventDefault();
    kd.contextLosses++;
    console.warn("the WebGL context was lost; waiting for the browser to restore it");
  });
  canvas.addEventListener("webglcontextrestored", () => {
    kd.contextRestores++;
    console.log("the WebGL context was restored; the game draws again");
    if (kd.ended || typeof Module._kdWebContextRestored !== "function") return;
    Module._kdWebContextRestored();
    wake();
  });
  kd.rendererResets = () => Module.kdRendererResets || 0;

  // No long-press menus, pinch or double-tap zoom, or pull-to-refresh on the game (CSS does the rest).
  document.addEventListener("contextmenu", (event) => { if (!(event.target instanceof HTMLInputElement)) event.preventDefault(); });
  document.addEventListener("gesturestart", (event) => event.preventDefault());

  // ---- Sounds: synthesised by the sound worker (kd-sfxgen, the recipes the desktop build runs at build
  // time) off the main thread; the game says which it still lacks, in the order it wants them, and takes
  // each into its sound folder as it comes.
  const SOUNDS = "/sounds";
  let soundWorker = null;
  kd.soundsMade = [];
  // Load figures: each sound's synthesis in the worker and its hand-over on the page's main thread (ms).
  kd.soundTimes = [];
  Module.kdWantSounds = (order) => {
    if (!soundWorker) {
      try {
        const wasm = new URL(fileUrl("kd-sfxgen.wasm"), location.href).href;
        soundWorker = new Worker(fileUrl("kd-sfxgen.js"), { name: wasm });
      } catch (e) {
        console.error("the sound worker cannot start: " + e + "; the game plays without sound");
        soundWorker = { postMessage: () => {} };
        return;
      }
      soundWorker.onerror = (event) => console.error("the sound worker failed: " + (event.message || event));
      soundWorker.onmessage = (event) => {
        const { name, bytes, samples, rate, ms, error } = event.data || {};
        if (error) { console.error(error); return; }
        if (kd.ended) return;
        const started = performance.now();
        // The samples go straight to the game's audio; the file (owned, not copied) is the sound folder's.
        if (Module.kdWebAudio && samples) Module.kdWebAudio.prepare(name, rate, new Float32Array(samples));
        FS.writeFile(SOUNDS + "/" + name + ".wav", new Uint8Array(bytes), { canOwn: true });
        if (Module.ccall("kd_web_sound_made", "number", ["string"], [name]) === 0) kd.soundsMade.push(name);
        kd.soundTimes.push({ name: name, workerMs: ms, pageMs: performance.now() - started });
      };
    }
    soundWorker.postMessage({ order: order });
  };

  // Notes every change to a file or folder of the data folder (a write, truncation, creation, removal or
  // renaming through the page's file system), so that the backstops below sync only when something changed.
  // A path that is not absolute counts as the data folder's (never a change missed).
  function watchDataWrites() {
    const inData = (p) => typeof p !== "string" || !p.startsWith("/") || p === DATA || p.startsWith(DATA + "/");
    const onDataNode = (node) => !node || !node.mount || node.mount.mountpoint === DATA;
    const watch = (name, touches) => {
      const original = FS[name];
      if (typeof original !== "function") return;
      FS[name] = function (...a) {
        if (touches(...a)) dataWritten = true;
        return original.apply(this, a);
      };
    };
    watch("write", (stream) => onDataNode(stream && stream.node));
    watch("msync", (stream) => onDataNode(stream && stream.node));
    watch("truncate", (p) => (typeof p === "string" ? inData(p) : onDataNode(p)));
    watch("rename", (from, to) => inData(from) || inData(to));
    watch("symlink", (target, path) => inData(path));
    for (const name of ["mknod", "unlink", "rmdir", "chmod", "utime"]) watch(name, (p) => inData(p));
  }
  const persistIfWritten = () => { if (dataWritten) persist(); };
  kd.dataWritten = () => dataWritten;

  // Backstops for writes made outside the game's atomic replacements (the database, the analytics queue):
  // every 5 s, when the page is left or hidden; each only when the folder changed since the last sync.
  setInterval(persistIfWritten, 5000);
  addEventListener("pagehide", persistIfWritten);
  document.addEventListener("visibilitychange", () => { if (document.visibilityState === "hidden") persistIfWritten(); });

  // The game's script (preloaded after the first paint) runs once the data file is in: its file packager takes
  // the data from getPreloadedPackage instead of fetching it a second time. A version downloaded in an
  // earlier session takes over first (the page may then load again from it).
  let preloadedData = null;
  Promise.all([dataFile, window.kdUpdates ? kdUpdates.atStart() : null]).then(([data]) => {
    preloadedData = data;
    mark("data");
    const script = document.createElement("script");
    script.src = fileUrl("kestrin-dash.js");
    script.onerror = () => fail("cannot load " + script.src);
    document.body.appendChild(script);
  });
})();
