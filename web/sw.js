// The game's service worker: keeps one version of the site in the browser so that the game starts and plays
// without a network, and lets a new version wait until the page lets it take over (never in a run).
// scripts/web/site.sh fills in the version and the site's files.
//   page and manifest  network first, the stored copy when the network fails or is too slow
//   hashed files       stored copy first (their content never changes under a name)
//   /v1/ and /healthz  never stored, never answered here: the game's own queue keeps scores made offline
"use strict";

const VERSION = "@VERSION@";
const SITE = @SITE@; // relative to the worker: the page ("./") first
const CACHE_PREFIX = "kestrin-dash-";
const CACHE = CACHE_PREFIX + VERSION;
// A network answer slower than this is not waited for when a stored page can be shown (a train's network).
const PAGE_TIMEOUT_MS = 4000;

const scope = new URL(self.registration.scope);
const siteUrl = (file) => new URL(file, scope).href;
const PAGE = siteUrl("./");
const HASHED = new Set(SITE.filter((f) => /\.[0-9a-f]{12}\.[a-z0-9]+$/.test(f)).map(siteUrl));
const FRESH = new Set([PAGE, siteUrl("index.html"), ...SITE.filter((f) => !HASHED.has(siteUrl(f))).map(siteUrl)]);

// Stores the whole version or nothing: a failed download, or a page of another version (the server was
// switched during the install), fails the install and the browser tries again later.
self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    const answers = await Promise.all(SITE.map(async (file) => {
      // Hashed files usually come from the browser's cache (the page has just loaded them).
      const hashed = HASHED.has(siteUrl(file));
      const answer = await fetch(new Request(siteUrl(file), { cache: hashed ? "default" : "no-cache" }));
      if (!answer.ok) throw new Error(`cannot store ${file}: HTTP ${answer.status}`);
      if (siteUrl(file) === PAGE && !(await answer.clone().text()).includes(VERSION)) {
        throw new Error("the server's page is not version " + VERSION);
      }
      return [siteUrl(file), answer];
    }));
    await Promise.all(answers.map(([url, answer]) => cache.put(url, answer)));
  })());
});

// Taking over (at the page's request, see "activate" below): earlier versions' copies go.
self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(CACHE_PREFIX) && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener("message", (event) => {
  const what = event.data && event.data.type;
  if (what === "version" && event.ports[0]) event.ports[0].postMessage({ version: VERSION });
  // Only the page asks for this, and only when no run is under way (at the start or at the menu).
  if (what === "activate") self.skipWaiting();
});

const stored = (url) => caches.open(CACHE).then((cache) => cache.match(url, { ignoreVary: true }));

async function networkFirst(request, storedUrl) {
  const network = fetch(request);
  network.catch(() => {}); // a late failure after the stored copy was given is no error
  const timeout = new Promise((resolve) => setTimeout(resolve, PAGE_TIMEOUT_MS, null));
  try {
    const answer = await Promise.race([network, timeout]);
    if (answer && answer.ok) return answer;
    const copy = await stored(storedUrl);
    if (copy) return copy;
    return answer || (await network);
  } catch (e) {
    const copy = await stored(storedUrl);
    if (copy) return copy;
    throw e;
  }
}

async function storedFirst(request) {
  // Any version's copy will do: a hashed name always holds the same content.
  const copy = await caches.match(request.url, { ignoreVary: true, ignoreSearch: true });
  return copy || fetch(request);
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const local = url.pathname.slice(scope.pathname.length);
  if (local.startsWith("v1/") || local === "healthz") return; // the network's, always
  const bare = url.origin + url.pathname;
  if (request.mode === "navigate" || FRESH.has(bare)) {
    if (!FRESH.has(bare)) return;
    // Every address of the page ("/", "/index.html", any query) falls back to the stored page.
    const page = bare === PAGE || bare === siteUrl("index.html");
    event.respondWith(networkFirst(request, page ? PAGE : bare));
    return;
  }
  if (HASHED.has(bare) || /\.[0-9a-f]{12}\.[a-z0-9]+$/.test(url.pathname)) event.respondWith(storedFirst(request));
});
