// Lighthouse (pinned in tests/web/lighthouse/package-lock.json) on the mobile profile against
// kestrin-dash-server --web on loopback, driving Debian's headless chromium: prints the Performance,
// Accessibility, Best Practices and PWA results and every audit that failed, and writes the full report.
// With --check, fails below the floors given (e.g. --check performance=90,accessibility=90). With
// --save-trace 1 the run's own trace (trace.json, the Chrome trace format DevTools opens) and its DevTools
// log (devtoolslog.json) are written beside the report, and the main thread's longest tasks are listed
// with what ran inside them.
// Usage: node lighthouse.mjs --site build-web/site --server build/app/server/kestrin-dash-server
//                            [--out DIR] [--check CATEGORY=SCORE,...] [--save-trace 1]
//                            [--trace-categories CATS (more trace categories, e.g. v8.wasm,disabled-by-default-v8.gc)]
//                            [--query 'a=1&b=2' (more of the page's query options)]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { args, chromiumPath, launchArgs, startServer } from "./web-support.mjs";

for (const required of ["site", "server"]) {
  if (!args[required]) throw new Error(`missing --${required}`);
}
const require = createRequire(path.join(path.dirname(new URL(import.meta.url).pathname), "lighthouse", "package.json"));
const lighthousePath = require.resolve("lighthouse");
const { default: lighthouse } = await import(lighthousePath);
const chromeLauncher = await import(require.resolve("chrome-launcher"));

const out = args.out || fs.mkdtempSync(path.join(os.tmpdir(), "kd-lighthouse-"));
fs.mkdirSync(out, { recursive: true });
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kd-lighthouse-db-"));
const { child: server, port } = await startServer(args.server, args.site, scratch);
const chrome = await chromeLauncher.launch({
  chromePath: chromiumPath(),
  chromeFlags: ["--headless=new", ...launchArgs],
});
let failed = 0;
try {
  const url = `http://127.0.0.1:${port}/?player=lighthouse${args.query ? "&" + args.query : ""}`;
  const result = await lighthouse(url, {
    port: chrome.port,
    output: ["json", "html"],
    onlyCategories: ["performance", "accessibility", "best-practices", "pwa"],
    formFactor: "mobile",
    logLevel: "error",
    ...(args["trace-categories"] ? { additionalTraceCategories: args["trace-categories"] } : {}),
  });
  const [json, html] = result.report;
  fs.writeFileSync(path.join(out, "lighthouse.json"), json);
  fs.writeFileSync(path.join(out, "lighthouse.html"), html);
  const lhr = result.lhr;
  const load = os.loadavg().map((x) => x.toFixed(1)).join(" ");
  console.log(`lighthouse ${lhr.lighthouseVersion}, ${lhr.environment.hostUserAgent.match(/Chrome\/[\d.]+/)?.[0]}, load average ${load}`);
  const scores = {};
  for (const [id, category] of Object.entries(lhr.categories)) {
    scores[id] = category.score === null ? null : Math.round(category.score * 100);
    console.log(`${category.title}: ${scores[id] ?? "n/a"}`);
    for (const ref of category.auditRefs) {
      const audit = lhr.audits[ref.id];
      if (!audit || audit.scoreDisplayMode === "notApplicable" || audit.scoreDisplayMode === "manual" ||
          audit.scoreDisplayMode === "informative" || audit.score === null || audit.score >= 0.9) continue;
      const value = audit.displayValue ? ` (${audit.displayValue})` : "";
      console.log(`  - ${audit.id}: ${audit.title}${value}`);
    }
  }
  printLongTasks(lhr);
  if (args["save-trace"]) {
    const trace = result.artifacts.traces?.defaultPass || result.artifacts.Trace;
    const log = result.artifacts.devtoolsLogs?.defaultPass || result.artifacts.DevtoolsLog;
    if (trace) {
      fs.writeFileSync(path.join(out, "trace.json"), JSON.stringify(trace));
      printTaskContents(trace);
    }
    if (log) fs.writeFileSync(path.join(out, "devtoolslog.json"), JSON.stringify(log));
    console.log(`trace: ${path.join(out, "trace.json")}`);
  }
  console.log(`report: ${path.join(out, "lighthouse.html")}`);
  if (args.check) {
    for (const floor of args.check.split(",")) {
      const [id, min] = floor.split("=");
      if (!(scores[id] >= Number(min))) {
        console.log(`FAIL - ${id} ${scores[id]} is below ${min}`);
        failed++;
      }
    }
  }
} finally {
  await chrome.kill();
  server.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);

// The main thread's long tasks Lighthouse saw (what the total blocking time is made of: each one's time
// over 50 ms), the longest first, with the script each is attributed to.
function printLongTasks(lhr) {
  const items = lhr.audits["long-tasks"]?.details?.items || [];
  if (!items.length) return;
  const blocking = items.reduce((sum, t) => sum + Math.max(0, t.duration - 50), 0);
  console.log(`long tasks: ${items.length}, ${Math.round(blocking)} ms over 50 ms each; the longest:`);
  for (const t of [...items].sort((a, b) => b.duration - a.duration).slice(0, 8)) {
    const where = String(t.url || "").replace(/^https?:\/\/[^/]+\//, "") || "unattributed";
    console.log(`  ${Math.round(t.duration)} ms at ${Math.round(t.startTime)} ms (${where})`);
  }
}

// The renderer main thread's tasks of 12 ms and more in the trace (observed times: Lighthouse's
// simulation counts each about 4x), each with the events that took most of it (wasm compilation, script
// parsing and running, garbage collection, style and layout, paints), so that a task the audit calls
// "Unattributable" can be named.
function printTaskContents(trace) {
  const events = trace.traceEvents || trace;
  const main = events.find((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain" &&
    events.some((f) => f.name === "TracingStartedInBrowser" || f.pid === e.pid));
  if (!main) return;
  const onMain = events.filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === "X" && e.dur !== undefined);
  const start = Math.min(...events.filter((e) => e.name === "navigationStart" || e.name === "TracingStartedInBrowser").map((e) => e.ts));
  const tasks = onMain.filter((e) => (e.name === "RunTask" || e.name === "ThreadControllerImpl::RunTask") && e.dur >= 12000)
    .sort((a, b) => a.ts - b.ts);
  console.log(`main-thread tasks of 12 ms and more (observed, unthrottled): ${tasks.length}`);
  for (const task of tasks) {
    const inside = onMain.filter((e) => e !== task && e.ts >= task.ts && e.ts + e.dur <= task.ts + task.dur && e.dur >= 2000);
    const byName = new Map();
    for (const e of inside) {
      const what = e.name + (e.args?.data?.url ? " " + String(e.args.data.url).replace(/^.*\//, "") : "") +
        (e.args?.data?.functionName ? " " + e.args.data.functionName : "");
      byName.set(what, Math.max(byName.get(what) || 0, e.dur));
    }
    const top = [...byName].sort((a, b) => b[1] - a[1]).slice(0, 6).map(([n, d]) => `${n} ${(d / 1000).toFixed(1)}`).join("; ");
    console.log(`  ${(task.dur / 1000).toFixed(1)} ms at ${((task.ts - start) / 1000).toFixed(0)} ms: ${top}`);
  }
}
