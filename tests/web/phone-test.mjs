// The page on a phone screen, in Debian's headless chromium against kestrin-dash-server --web on loopback:
// emulated safe-area insets reach the game (its replay records them in device pixels); the back button is
// the game's back key (the pause window in a run, the quit question at the menu) and leaving takes the
// question's "Yes" and one more back; the screen is kept on only during a run; the page cannot scroll or
// zoom; a still window draws nothing and the idle menu draws at a low rate.
// Usage: node phone-test.mjs --site build-web/site --server build/app/server/kestrin-dash-server
import { args, check, failures, openPage, sleep, waitFor, withServerAndBrowser } from "./web-support.mjs";

for (const required of ["site", "server"]) {
  if (!args[required]) throw new Error(`missing --${required}`);
}

// The menu, a run, the pause window by the back button, then the menu again by giving up.
const PLAY = `on Show_MenuWindow +30 click menu.start
on Show_GameTutorial +30 click tutorial.left
+30 click tutorial.right
`;

await withServerAndBrowser(args, async (origin, browser) => {
  // Insets: a 390x844 phone at 3x with a notch (47 CSS px) and the home indicator (34).
  {
    const page = await openPage(browser, `${origin}/?backend=embedded&player=notchy&insets=47,0,34,0&fullscreen=0`,
      { width: 390, height: 844, deviceScaleFactor: 3 }, PLAY + "+60 quit\n");
    if (await waitFor(page, "insets: a run starts and the game ends", () => window.kd && kd.ended, 120)) {
      await page.evaluate(() => kd.flush());
      const replay = await page.evaluate(() => kd.readText("/data/last-run.replay"));
      check(/\n0 safe-area 141 0 102 0\n/.test(replay), "insets: the game gets them in device pixels (141 top, 102 bottom)");
      const viewport = await page.evaluate(() => document.querySelector('meta[name="viewport"]').content);
      check(viewport.includes("viewport-fit=cover"), "insets: the page reaches under the notch (viewport-fit=cover)");
    }
    await page.close();
  }

  // The back button.
  {
    const dialogs = [];
    const page = await openPage(browser, `${origin}/?backend=embedded&player=backer&fullscreen=0&trace=1`,
      { width: 390, height: 844, deviceScaleFactor: 2 }, undefined, (d) => {
        dialogs.push(d.message());
        return dialogs.length === 1 ? d.dismiss() : d.accept();
      });
    if (await waitFor(page, "back: the menu shows", () => window.kd && kd.trace().includes("Show_MenuWindow"), 120)) {
      await sleep(1500);
      const before = await page.evaluate(() => history.length);
      // The first touch makes the page's own history entry (browsers honour only those made after one).
      await page.touchscreen.tap(20, 420);
      await sleep(500);
      check((await page.evaluate(() => history.length)) === before + 1, "back: the first tap adds the page's own history entry");
      await page.goBack();
      await waitFor(page, "back: at the menu the back button asks whether to quit", () => kd.backPresses === 1, 20);
      await sleep(1000);
      check(dialogs.length === 1 && dialogs[0].includes("Are you sure you want to quit the game?"),
        `back: the question is the game's quit question (${JSON.stringify(dialogs)})`);
      check(await page.evaluate(() => !kd.ended && location.search.includes("backer")), "back: answering No keeps the game on its page");
      await page.goBack();
      await waitFor(page, "back: a second back asks again and Yes ends the game", () => kd.ended, 20);
      check(dialogs.length === 2, "back: the question came a second time");
      check(await page.evaluate(() => document.getElementById("ended-text").textContent === "Thanks for playing."),
        "back: the page says \"Thanks for playing.\"");
      await sleep(500);
      const url = page.url();
      await page.goBack().catch(() => null);
      await sleep(1000);
      check(page.url() !== url, `back: one more back leaves the page (${page.url()})`);
    }
    await page.close();
  }

  // In a run: back opens the pause window, the screen is kept on, then released at the pause window.
  {
    const page = await openPage(browser, `${origin}/?backend=embedded&player=runner&fullscreen=0`,
      { width: 390, height: 844, deviceScaleFactor: 2 }, PLAY);
    if (await waitFor(page, "run: the run starts", () => window.kd && kd.trace().includes("Call_GameStart"), 120)) {
      await waitFor(page, "run: the screen is kept on during the run", () => kd.screenOn === true, 20);
      const wakeLock = await page.evaluate(() => "wakeLock" in navigator);
      if (wakeLock) await waitFor(page, "run: the page holds a screen wake lock", () => kd.wakeLocked === true, 10);
      await page.touchscreen.tap(20, 600);
      await sleep(300);
      await page.goBack();
      await waitFor(page, "run: the back button opens the pause window", () => kd.trace().includes("Show_GamePuaseWindow"), 20);
      await waitFor(page, "run: the pause window lets the screen sleep", () => kd.screenOn === false && !kd.wakeLocked, 20);
      // The run is paused: the picture stands still, so nothing is drawn.
      await sleep(2000);
      const drawn = await page.evaluate(() => kd.presented);
      await sleep(2000);
      const drawnLater = await page.evaluate(() => kd.presented);
      check(drawnLater - drawn <= 1, `run: the still pause window draws nothing (${drawnLater - drawn} pictures in 2 s)`);
      check(await page.evaluate(() => kd.idle), "run: the loop runs slowly while nothing moves");
      check(await page.evaluate(() => location.search.includes("runner")), "run: the back button stayed on the page");
    }
    await page.close();
  }

  // The idle menu: the car cruises behind it, drawn at a low rate once nobody touches the page.
  {
    const page = await openPage(browser, `${origin}/?backend=embedded&player=idler&fullscreen=0&trace=1`,
      { width: 390, height: 844, deviceScaleFactor: 2 });
    if (await waitFor(page, "idle: the menu shows", () => window.kd && kd.trace().includes("Show_MenuWindow"), 120)) {
      await sleep(5000);
      const a = await page.evaluate(() => ({ drawn: kd.presented, ticks: kd.frames.length, at: performance.now() }));
      await sleep(4000);
      const b = await page.evaluate(() => ({ drawn: kd.presented, ticks: kd.frames.length, at: performance.now() }));
      const seconds = (b.at - a.at) / 1000;
      const rate = (b.drawn - a.drawn) / seconds;
      check(rate > 2 && rate < 9, `idle: the menu's scenery is drawn about 5 times a second (${rate.toFixed(1)})`);
      check((b.ticks - a.ticks) / seconds < 20, `idle: the loop ticks slowly (${((b.ticks - a.ticks) / seconds).toFixed(1)} a second)`);
      // No scrolling or zooming of the page, whatever the touch.
      const style = await page.evaluate(() => {
        const s = getComputedStyle(document.body);
        return { touch: s.touchAction, overscroll: s.overscrollBehaviorY, select: s.userSelect };
      });
      check(style.touch === "none" && style.overscroll === "none" && style.select === "none",
        `page: no panning, zooming, pull-to-refresh or selection (${JSON.stringify(style)})`);
      const scrolled = await page.evaluate(() => { window.scrollTo(0, 500); return window.scrollY; });
      check(scrolled === 0, "page: the page does not scroll");
    }
    await page.close();
  }
});

if (failures() > 0) {
  console.log(`${failures()} check(s) failed`);
  process.exit(1);
}
console.log("all phone checks passed");
