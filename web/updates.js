// The installed app's versions: registers the service worker (sw.js) that keeps the site for offline starts,
// lets a version fetched in the background take over when the page starts (before the game runs), and
// offers it at once with a small panel while the game's title menu is open; never during a run.
// window.kdVersion is this page's version (written by scripts/web/site.sh).
"use strict";

window.kdUpdates = (function () {
  const workers = navigator.serviceWorker;
  const RELOADED = "kestrin-dash-took-over"; // sessionStorage: the version this tab reloaded for
  let registration = null;
  let dismissed = null; // the waiting worker the player said "later" to
  let panel = null;
  let updating = false;
  const state = { version: window.kdVersion || null, worker: null, offered: 0, tookOver: null, error: null };

  // Asks a worker a question by message; null when it does not answer in time (a busy phone may take a
  // while to start a worker).
  function ask(worker, message, ms = 10000) {
    return new Promise((resolve) => {
      const channel = new MessageChannel();
      const timer = setTimeout(() => resolve(null), ms);
      channel.port1.onmessage = (event) => { clearTimeout(timer); resolve(event.data); };
      worker.postMessage(message, [channel.port2]);
    });
  }

  // Lets the waiting worker take over and resolves once it is active and controls this page (it has then
  // also removed the older versions' stores), or after a generous bound.
  function activate(worker) {
    return new Promise((resolve) => {
      const finish = () => {
        clearTimeout(timer);
        workers.removeEventListener("controllerchange", settled);
        worker.removeEventListener("statechange", settled);
        resolve();
      };
      const settled = () => {
        if (worker.state === "redundant" || (worker.state === "activated" && workers.controller === worker)) finish();
      };
      const timer = setTimeout(finish, 60000);
      workers.addEventListener("controllerchange", settled);
      worker.addEventListener("statechange", settled);
      worker.postMessage({ type: "activate" });
      settled();
    });
  }

  // The waiting worker's version, asked once per worker (asking wakes the worker up).
  let asked = null;
  let askedVersion = null;
  async function waitingVersion() {
    const worker = registration && registration.waiting;
    if (!worker) return null;
    if (worker !== asked) {
      const answer = await ask(worker, { type: "version" });
      if (!answer) return null;
      asked = worker;
      askedVersion = answer.version;
    }
    return askedVersion;
  }

  // At the start, before the game runs: a version that finished downloading in an earlier session takes over
  // now. When it is not the version of this page (which then came from the old worker's store), the page
  // is loaded again from the new one, once.
  async function atStart() {
    if (!workers || !window.isSecureContext) return;
    try {
      registration = (await workers.getRegistration("./")) || null;
      const waiting = registration && registration.waiting;
      if (waiting) {
        await activate(waiting);
        const answer = workers.controller ? await ask(workers.controller, { type: "version" }) : null;
        const version = answer ? answer.version : null;
        state.tookOver = version;
        if (version && version !== state.version && sessionStorage.getItem(RELOADED) !== version) {
          sessionStorage.setItem(RELOADED, version);
          location.reload();
          return new Promise(() => {}); // the reload replaces this page
        }
      }
    } catch (e) {
      report(e);
    }
  }

  function report(e) {
    state.error = String(e && e.message ? e.message : e);
    console.warn("service worker: " + state.error);
  }

  // Once the game runs (its files are loaded, so storing them takes them from the browser's cache rather
  // than downloading them twice): registers the worker, which also checks the server for a newer version.
  async function register() {
    if (!workers || !window.isSecureContext) return;
    try {
      registration = await workers.register("sw.js", { scope: "./" });
      // Installed on the home screen, the data folder (the best score) and the stored site must not be
      // cleared to make room: asked only there, since some browsers ask the player.
      if (matchMedia("(display-mode: standalone)").matches && navigator.storage && navigator.storage.persist) {
        navigator.storage.persist().catch(() => {});
      }
      const follow = (worker) => { if (worker) worker.addEventListener("statechange", () => offerSoon()); };
      registration.addEventListener("updatefound", () => follow(registration.installing));
      follow(registration.installing);
      if (registration.waiting) offerSoon();
      else if (registration.active) registration.update().catch(() => {}); // offline: nothing to do
      // A long session checks for a new version now and then too.
      setInterval(() => { registration.update().catch(() => {}); if (registration.waiting) offerSoon(); }, 30 * 60 * 1000);
    } catch (e) {
      report(e);
    }
  }

  // Whether the page may be restarted now: asked of the page (the game's menu is open, or it has ended).
  let safeNow = () => false;

  // Checks every half second while a new version waits: shown at the menu, hidden during a run.
  let polling = null;
  function offerSoon() {
    if (polling || !registration) return;
    polling = setInterval(offer, 500);
    offer();
  }

  function stopPolling() { clearInterval(polling); polling = null; }

  let offering = false; // one offer() at a time: asking a worker may take longer than the poll
  async function offer() {
    if (updating || offering) return;
    offering = true;
    try {
      const waiting = registration && registration.waiting;
      if (!waiting) { stopPolling(); hidePanel(); return; }
      if (waiting === dismissed) { stopPolling(); return; } // it takes over at the next start
      if (!safeNow()) { hidePanel(); return; }
      const version = await waitingVersion();
      if (!version) return; // no answer yet: asked again at the next poll
      // The page is already this version (it came from the network): nothing changes for the player.
      if (version === state.version) {
        updating = true;
        await activate(waiting);
        updating = false;
        return;
      }
      if (safeNow() && registration.waiting === waiting) showPanel(waiting);
    } finally {
      offering = false;
    }
  }

  async function updateNow(worker) {
    if (!safeNow()) { hidePanel(); return; }
    updating = true;
    hidePanel();
    if (window.kd && window.kd.flush) await window.kd.flush(); // the data folder reaches IndexedDB first
    await activate(worker);
    location.reload();
  }

  function hidePanel() { if (panel) panel.classList.add("hidden"); }

  function showPanel(worker) {
    if (!panel) {
      const style = document.createElement("style");
      style.textContent = `
#update { position: fixed; left: 50%; top: calc(16px + env(safe-area-inset-top, 0px)); transform: translateX(-50%);
  width: min(92vw, 420px); box-sizing: border-box; padding: 16px 18px; border-radius: 18px; z-index: 10;
  background: #1e1b3a; border: 3px solid #ffc83d; color: #f4f1e8; text-align: center;
  font: 600 17px/1.3 system-ui, sans-serif; box-shadow: 0 6px 0 rgba(0, 0, 0, 0.35); }
#update.hidden { display: none; }
#update .row { display: flex; gap: 12px; justify-content: center; margin-top: 12px; }
#update button { font-size: 18px; padding: 10px 22px; }
#update button.later { background: #2a3038; color: #f4f1e8; box-shadow: 0 5px 0 #14181d; }`;
      document.head.appendChild(style);
      panel = document.createElement("div");
      panel.id = "update";
      panel.setAttribute("role", "dialog");
      panel.setAttribute("aria-label", "New version");
      panel.innerHTML = '<div>A new version of Kestrin Dash is ready.</div>' +
        '<div class="row"><button type="button" class="now">UPDATE</button>' +
        '<button type="button" class="later">LATER</button></div>';
      document.body.appendChild(panel);
      panel.querySelector(".later").addEventListener("click", () => { dismissed = registration.waiting; hidePanel(); stopPolling(); });
    }
    panel.querySelector(".now").onclick = () => updateNow(worker);
    if (panel.classList.contains("hidden") || !state.offered) state.offered++;
    panel.classList.remove("hidden");
  }

  return {
    state,
    atStart,
    // Called once the game runs: `safe` says whether a restart would cost the player nothing.
    watch(safe) {
      safeNow = safe;
      return register();
    },
    // Asks the server for a newer version now (the browser also checks on its own).
    check: () => (registration ? registration.update().catch(() => {}).then(() => offerSoon()) : Promise.resolve()),
    worker: async () => {
      const active = workers && workers.controller;
      if (!active) return null;
      const answer = await ask(active, { type: "version" });
      return answer ? answer.version : null;
    },
    waitingVersion,
    panelShown: () => !!panel && !panel.classList.contains("hidden"),
  };
})();
