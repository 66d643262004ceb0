// Pictures of the page as phones show it, for docs/screenshots/web/: the menu, a run, the continue window
// and the game-over window at four screen sizes and device pixel ratios, each with its notch (or status
// bar) and home indicator emulated (?insets=) and drawn over the picture where the hardware covers it.
// Usage: node screenshots.mjs --site build-web/site --server build/app/server/kestrin-dash-server
//                             [--out docs/screenshots/web]
import fs from "node:fs";
import path from "node:path";
import { args, check, failures, openPage, sleep, waitFor, withServerAndBrowser } from "./web-support.mjs";

for (const required of ["site", "server"]) {
  if (!args[required]) throw new Error(`missing --${required}`);
}
const out = args.out || "docs/screenshots/web";
fs.mkdirSync(out, { recursive: true });

// Insets in CSS pixels (top, right, bottom, left) as the phones report them.
const PHONES = [
  { name: "360x640", width: 360, height: 640, deviceScaleFactor: 3, insets: [24, 0, 16, 0], notch: "bar" },
  { name: "390x844", width: 390, height: 844, deviceScaleFactor: 3, insets: [47, 0, 34, 0], notch: "notch" },
  { name: "412x915", width: 412, height: 915, deviceScaleFactor: 2.625, insets: [32, 0, 24, 0], notch: "hole" },
  { name: "768x1024", width: 768, height: 1024, deviceScaleFactor: 2, insets: [24, 0, 20, 0], notch: "bar" },
];

// The tutorial's two steps, a run left to the police, the continue offer declined, the game-over window.
const RUN = `on Show_MenuWindow +150 click menu.start
on Show_GameTutorial +30 click tutorial.left
+30 click tutorial.right
on Show_GameConitnueWindow +240 click continue.giveup
`;

// What the device itself covers: a notch, a camera hole or a status bar at the top, the home indicator at
// the bottom (drawn over the page; the game never sees them).
function drawHardware(kind, insets) {
  const [top, , bottom] = insets;
  const add = (css) => {
    const d = document.createElement("div");
    d.setAttribute("style", "position:fixed;pointer-events:none;z-index:10;" + css);
    document.body.appendChild(d);
  };
  if (kind === "notch") add(`top:0;left:50%;width:160px;height:${top - 10}px;margin-left:-80px;background:#000;border-radius:0 0 20px 20px`);
  if (kind === "hole") add(`top:${top / 2 - 8}px;left:50%;width:16px;height:16px;margin-left:-8px;background:#000;border-radius:50%`);
  if (kind === "bar") add(`top:0;left:0;right:0;height:${top}px;background:rgba(0,0,0,0.55)`);
  add(`bottom:${bottom / 2 - 3}px;left:50%;width:134px;height:5px;margin-left:-67px;background:#fff;border-radius:3px;opacity:0.8`);
}

await withServerAndBrowser(args, async (origin, browser) => {
  for (const phone of PHONES) {
    const url = `${origin}/?backend=embedded&player=shooter&seed=18&fullscreen=0&insets=${phone.insets.join(",")}`;
    const { width, height, deviceScaleFactor } = phone;
    const page = await openPage(browser, url, { width, height, deviceScaleFactor }, RUN);
    await page.evaluate(drawHardware, phone.notch, phone.insets);
    const shot = async (state, message, settle) => {
      const seen = await waitFor(page, `${phone.name}: ${state}`, (m) => window.kd && kd.trace().includes(`"${m}"`), 240, message);
      if (!seen) return;
      await sleep(settle);
      const file = path.join(out, `${phone.name}-${state}.png`);
      await page.screenshot({ path: file });
      check(fs.statSync(file).size > 10000, `${phone.name}: ${file}`);
    };
    await shot("menu", "Show_MenuWindow", 1800);
    await shot("run", "Call_GameStart", 2500);
    await shot("continue", "Show_GameConitnueWindow", 1500);
    await shot("gameover", "Show_GameOverWindow", 2500);
    await page.close();
  }
});
if (failures() > 0) process.exit(1);
