import puppeteer from "puppeteer-core";
import { execFileSync } from "node:child_process";
const chromium = execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--no-sandbox"] });
const page = await browser.newPage();
await page.goto("http://127.0.0.1:19310/bands.html");
for (const [n, w, h] of [["logo_back.svg", 1425, 2534], ["panel_continue.svg", 1008, 1334], ["road_segment.svg", 1170, 2275]]) console.log(JSON.stringify(await page.evaluate((n, w, h) => cmp(n, w, h), n, w, h)));
await browser.close();
