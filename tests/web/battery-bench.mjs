// The battery proxy: CPU time of the page per minute (DevTools' Performance.getMetrics: TaskDuration, all
// the main thread's work, and ScriptDuration, the script and wasm part of it) at the idle menu before the
// attract mode's demo, in a run, at the pause window, and with the tab hidden; with the frames the page drew meanwhile.
// Figures are ratios taken in one run on a shared machine: note the load (printed) beside them.
// Usage: node battery-bench.mjs --site build-web/site --server build/app/server/kestrin-dash-server
//                               [--seconds 14] [--label NAME]
import os from "node:os";
import { args, openPage, sleep, waitFor, withServerAndBrowser } from "./web-support.mjs";

for (const required of ["site", "server"]) {
  if (!args[required]) throw new Error(`missing --${required}`);
}
const seconds = Number(args.seconds || 14);
const label = args.label || args.site;

// The lanes change now and then so that the run lasts; the continue offer (if the police catch the car)
// still draws every frame.
const RUN = `on Show_MenuWindow +30 click menu.start
on Show_GameTutorial +30 click tutorial.left
+30 click tutorial.right
${Array.from({ length: 40 }, (_, i) => `+45 key ${i % 2 ? "right" : "left"}`).join("\n")}
`;

// CPU milliseconds per minute over `seconds` of the page as it is; frames drawn as the page counts them.
async function measure(page, span = seconds) {
  const cdp = await page.createCDPSession();
  await cdp.send("Performance.enable", { timeDomain: "threadTicks" });
  const read = async () => {
    const { metrics } = await cdp.send("Performance.getMetrics");
    const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
    const counts = await page.evaluate(() => ({ ticks: kd.frames.length, drawn: kd.presented ?? kd.frames.length }));
    return { task: m.TaskDuration, script: m.ScriptDuration, at: Date.now(), ...counts };
  };
  const a = await read();
  await sleep(span * 1000);
  const b = await read();
  const minutes = (b.at - a.at) / 60000;
  return {
    taskMsPerMin: ((b.task - a.task) * 1000) / minutes,
    scriptMsPerMin: ((b.script - a.script) * 1000) / minutes,
    drawnPerSecond: (b.drawn - a.drawn) / (minutes * 60),
    ticksPerSecond: (b.ticks - a.ticks) / (minutes * 60),
  };
}

const results = {};
await withServerAndBrowser(args, async (origin, browser) => {
  const viewport = { width: 390, height: 844, deviceScaleFactor: 2 };
  {
    const page = await openPage(browser, `${origin}/?backend=embedded&player=idlebench&trace=1&fullscreen=0`, viewport);
    if (await waitFor(page, "the menu shows", () => window.kd && kd.trace().includes("Show_MenuWindow"), 180)) {
      // The menu's entrance, then the quiet wait; the demo starts 20 s after the menu.
      await sleep(4000);
      // Half the time as it is, half with the sound suspended, both before the demo 20 s after the menu.
      results["idle menu"] = await measure(page, Math.min(seconds, 7));
      // What the sound costs: the same menu with the page's audio context suspended (the game's Web Audio
      // output, or SDL's in an older build whose mixer ran on the page's main thread).
      const context = `((kd.audioContext && kd.audioContext()) || (Module.SDL2 && Module.SDL2.audioContext) || null)`;
      if (await page.evaluate(`!!${context}`)) {
        await page.evaluate(`${context}.suspend()`);
        await sleep(1000);
        results["idle menu, sound suspended"] = await measure(page, Math.min(seconds, 7));
      }
    }
    await page.close();
  }
  {
    const page = await openPage(browser, `${origin}/?backend=embedded&player=runbench&fullscreen=0&trace=1`, viewport, RUN);
    if (await waitFor(page, "the run starts", () => window.kd && kd.trace().includes("Call_GameStart"), 180)) {
      await sleep(1500);
      // The back button opens the pause window: the run stands still behind it (a tap first: the page's
      // history entry is made on the first touch). A second back closes it and the run goes on.
      const hasBack = await page.evaluate(() => typeof kd.guardBack === "function");
      if (hasBack) {
        await page.touchscreen.tap(20, 600);
        await sleep(300);
        await page.goBack();
      }
      if (hasBack && await waitFor(page, "the pause window shows", () => kd.trace().includes("Show_GamePuaseWindow"), 20)) {
        await sleep(2000);
        results["pause window"] = await measure(page);
        await page.goBack();
        await waitFor(page, "the run goes on", () => kd.trace().includes("Hide_GamePuaseWindow"), 20);
        await sleep(1500);
      }
      results["run"] = await measure(page);
      await page.evaluate(() => {
        Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
        Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
        document.dispatchEvent(new Event("visibilitychange"));
      });
      await sleep(500);
      results["run, tab hidden"] = await measure(page);
    }
    await page.close();
  }
});

const load = os.loadavg().map((x) => x.toFixed(1)).join(" ");
console.log(`\nbattery proxy: ${label} (${seconds} s each, load average ${load}, ${os.cpus().length} cores)`);
console.log("| state | main thread ms/min | script ms/min | pictures/s | loop ticks/s |");
console.log("|---|---|---|---|---|");
for (const [state, r] of Object.entries(results)) {
  console.log(`| ${state} | ${r.taskMsPerMin.toFixed(0)} | ${r.scriptMsPerMin.toFixed(0)} | ${r.drawnPerSecond.toFixed(1)} | ${r.ticksPerSecond.toFixed(1)} |`);
}
if (results["idle menu"] && results["run"]) {
  console.log(`idle menu / run (main thread): ${(results["idle menu"].taskMsPerMin / results["run"].taskMsPerMin).toFixed(3)}`);
}
