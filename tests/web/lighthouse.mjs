// Lighthouse (pinned in tests/web/lighthouse/package-lock.json) on the mobile profile against
// kestrin-dash-server --web on loopback, driving Debian's headless chromium: prints the Performance,
// Accessibility, Best Practices and PWA results and every audit that failed, and writes the full report.
// With --check, fails below the floors given (e.g. --check performance=90,accessibility=90).
// Usage: node lighthouse.mjs --site build-web/site --server build/app/server/kestrin-dash-server
//                            [--out DIR] [--check CATEGORY=SCORE,...]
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
  const url = `http://127.0.0.1:${port}/?player=lighthouse`;
  const result = await lighthouse(url, {
    port: chrome.port,
    output: ["json", "html"],
    onlyCategories: ["performance", "accessibility", "best-practices", "pwa"],
    formFactor: "mobile",
    logLevel: "error",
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
