#!/usr/bin/env bash
# Puts the machine in shape for the browser build: Debian's emscripten, binaryen, chromium (for the browser
# tests), the tools the libraries' own builds use, rsvg-convert (the app's icons), and deb-src lines so that apt
# can fetch their sources.
# Idempotent: a second run only checks.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(emscripten binaryen chromium dpkg-dev autoconf automake libtool tcl make cmake ninja-build brotli gzip
    librsvg2-bin)
src_list=/etc/apt/sources.list.d/kestrin-dash-deb-src.sources
updated=0
# deb-src lines beside each deb line apt already uses (the same mirrors and suites).
if ! apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Version:'; then
    tmp="$(mktemp)"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && [ "$f" != "$src_list" ] || continue
        awk 'BEGIN{RS=""; ORS="\n\n"} /Types:[^\n]*deb/ && /debian/ {sub(/Types:[^\n]*/, "Types: deb-src"); print}' "$f" >>"$tmp"
    done
    if [ -f /etc/apt/sources.list ]; then
        grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"${tmp}.list" || true
        [ -s "${tmp}.list" ] && $SUDO cp "${tmp}.list" /etc/apt/sources.list.d/kestrin-dash-deb-src.list
    fi
    [ -s "$tmp" ] && $SUDO cp "$tmp" "$src_list"
    rm -f "$tmp" "${tmp}.list"
    $SUDO apt-get update -qq
    updated=1
fi

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "web setup: installing ${missing[*]}" >&2
    [ "$updated" = 1 ] || $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
