#!/usr/bin/env bash
# Builds the browser version (scripts/build-web.sh) and tests it in Debian's headless chromium against the
# desktop build's kestrin-dash-server --web, with the desktop kestrin-dash replaying the browser's run; then
# as an installed app (tests/web/pwa-test.mjs): offline starts, the score queue, updates between versions.
# Needs the desktop build in build/ (scripts/test.sh makes it). Pictures and traces go to build-web/browser-test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-web.sh -j "$(nproc)"
if [ ! -x build/app/server/kestrin-dash-server ] || [ ! -x build/bin/kestrin-dash ]; then
    cmake --build build -j "$(nproc)" --target kestrin-dash kestrin-dash-server
fi
# puppeteer-core as pinned in package-lock.json; it drives the installed chromium and downloads no browser.
(cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
node tests/web/browser-test.mjs --site build-web/site --server build/app/server/kestrin-dash-server \
    --game build/bin/kestrin-dash --out build-web/browser-test
node tests/web/pwa-test.mjs --site build-web/site --server build/app/server/kestrin-dash-server \
    --out build-web/pwa-test
# The page on a phone screen: insets, the back button, the wake lock, drawing only what changes.
node tests/web/phone-test.mjs --site build-web/site --server build/app/server/kestrin-dash-server
# Lighthouse on the mobile profile (pinned in tests/web/lighthouse): accessibility and best practices are
# held; performance depends on the machine (software WebGL here) and is only reported.
(cd tests/web/lighthouse && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
node tests/web/lighthouse.mjs --site build-web/site --server build/app/server/kestrin-dash-server \
    --out build-web/lighthouse --check accessibility=90,best-practices=95
