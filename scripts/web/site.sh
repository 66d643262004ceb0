#!/usr/bin/env bash
# Writes the site from a browser build: site.sh BUILD_DIR SITE_DIR. Every file but the page, the manifest and
# the service worker is named by its content's hash (cached for a year); gzip and brotli copies lie beside
# each file. The site's version (a hash of every name and of the page, plus KD_BUILD_ID when set) goes into
# the page and the service worker, which stores exactly this site's files for offline starts.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="$1"
site="$2"
rm -rf "$site"
mkdir -p "$site"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
hashed() { # FILE NAME EXT: copies FILE to the site as NAME.<hash>.EXT and prints that name
    local h
    h="$(sha256sum "$1" | cut -c1-12)"
    cp "$1" "$site/$2.$h.$3"
    echo "$2.$h.$3"
}
js="$(hashed "$build"/bin/kestrin-dash.js kestrin-dash js)"
wasm="$(hashed "$build"/bin/kestrin-dash.wasm kestrin-dash wasm)"
data="$(hashed "$build"/bin/kestrin-dash.data kestrin-dash data)"
sfx_js="$(hashed "$build"/bin/kd-sfxgen.js kd-sfxgen js)"
sfx_wasm="$(hashed "$build"/bin/kd-sfxgen.wasm kd-sfxgen wasm)"
page_js="$(hashed web/page.js page js)"
page_css="$(hashed web/page.css page css)"
updates_js="$(hashed web/updates.js updates js)"

# The icons, rendered from the logo art.
bash scripts/web/icons.sh "$work/icons"
icon_192="$(hashed "$work/icons/icon-192.png" icon-192 png)"
icon_512="$(hashed "$work/icons/icon-512.png" icon-512 png)"
icon_m192="$(hashed "$work/icons/icon-maskable-192.png" icon-maskable-192 png)"
icon_m512="$(hashed "$work/icons/icon-maskable-512.png" icon-maskable-512 png)"
touch_icon="$(hashed "$work/icons/apple-touch-icon.png" apple-touch-icon png)"
sed -e "s|@ICON_192@|$icon_192|" -e "s|@ICON_512@|$icon_512|" -e "s|@ICON_MASKABLE_192@|$icon_m192|" \
    -e "s|@ICON_MASKABLE_512@|$icon_m512|" web/manifest.webmanifest >"$site/manifest.webmanifest"

# The sizes of the start's two downloads (as decoded), for the page's loading bar.
sizes="{\"kestrin-dash.wasm\": $(stat -c %s "$site/$wasm"), \"kestrin-dash.data\": $(stat -c %s "$site/$data")}"
files="{\"kestrin-dash.js\": \"$js\", \"kestrin-dash.wasm\": \"$wasm\", \"kestrin-dash.data\": \"$data\", \"kd-sfxgen.js\": \"$sfx_js\", \"kd-sfxgen.wasm\": \"$sfx_wasm\"}"
sed -e "s|@PAGE_JS@|$page_js|" -e "s|@PAGE_CSS@|$page_css|" -e "s|@UPDATES_JS@|$updates_js|" \
    -e "s|@FILES@|$files|" -e "s|@SIZES@|$sizes|" -e "s|@ICON_192@|$icon_192|" -e "s|@TOUCH_ICON@|$touch_icon|" \
    -e "s|@GAME_JS@|$js|" -e "s|@GAME_WASM@|$wasm|" -e "s|@GAME_DATA@|$data|" web/index.html >"$work/index.html"
version="$( (cat "$work/index.html" "$site/manifest.webmanifest"; printf '%s' "${KD_BUILD_ID:-}") | sha256sum | cut -c1-12)"
sed -e "s|@VERSION@|$version|" "$work/index.html" >"$site/index.html"

# The service worker with the whole site to store, the page first.
list="\"./\", \"manifest.webmanifest\""
for f in "$js" "$wasm" "$data" "$sfx_js" "$sfx_wasm" "$page_js" "$page_css" "$updates_js" "$icon_192" "$icon_512" "$icon_m192" \
    "$icon_m512" "$touch_icon"; do
    list="$list, \"$f\""
done
sed -e "s|@VERSION@|$version|" -e "s|@SITE@|[$list]|" web/sw.js >"$site/sw.js"

# Precompressed copies, served with Content-Encoding to browsers that take them (PNG is compressed already).
for f in "$site"/*; do
    [ "${f%.png}" = "$f" ] || continue
    gzip -9 -n -k "$f"
    brotli -q 11 -k "$f"
done
echo "site: $site (version $version, $(du -sh "$site" | cut -f1)); compressed (brotli): $(cat "$site"/*.br | wc -c) bytes" >&2
