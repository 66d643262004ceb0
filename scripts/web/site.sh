#!/usr/bin/env bash
# Writes the site from a browser build: site.sh BUILD_DIR SITE_DIR. Every file but the page is named by its
# content's hash (cached for a year); gzip and brotli copies lie beside each file.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="$1"
site="$2"
rm -rf "$site"
mkdir -p "$site"
hashed() { # FILE NAME EXT: copies FILE to the site as NAME.<hash>.EXT and prints that name
    local h
    h="$(sha256sum "$1" | cut -c1-12)"
    cp "$1" "$site/$2.$h.$3"
    echo "$2.$h.$3"
}
js="$(hashed "$build"/bin/kestrin-dash.js kestrin-dash js)"
wasm="$(hashed "$build"/bin/kestrin-dash.wasm kestrin-dash wasm)"
data="$(hashed "$build"/bin/kestrin-dash.data kestrin-dash data)"
page_js="$(hashed web/page.js page js)"
page_css="$(hashed web/page.css page css)"
files="{\"kestrin-dash.js\": \"$js\", \"kestrin-dash.wasm\": \"$wasm\", \"kestrin-dash.data\": \"$data\"}"
sed -e "s|@PAGE_JS@|$page_js|" -e "s|@PAGE_CSS@|$page_css|" -e "s|@FILES@|$files|" \
    -e "s|@GAME_JS@|$js|" -e "s|@GAME_WASM@|$wasm|" -e "s|@GAME_DATA@|$data|" web/index.html >"$site/index.html"

# Precompressed copies, served with Content-Encoding to browsers that take them.
for f in "$site"/*; do
    gzip -9 -n -k "$f"
    brotli -q 11 -k "$f"
done
echo "site: $site ($(du -sh "$site" | cut -f1)); compressed (brotli): $(cat "$site"/*.br | wc -c) bytes" >&2
