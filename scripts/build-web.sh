#!/usr/bin/env bash
# Builds the game for the browser and writes the site to build-web/site/: the page, its script and style,
# the game's js, wasm and data, each file but the page named by its content's hash, with gzip and brotli
# copies beside them. Sets the machine up first (scripts/web/setup.sh) and builds the third-party libraries
# once into a cache outside the clone (scripts/web/third-party.sh).
# Usage: build-web.sh [-j JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=8
if [ "${1:-}" = "-j" ]; then jobs="$2"; fi

bash scripts/web/setup.sh
# shellcheck source=web/env.sh
. scripts/web/env.sh
prefix="$(bash scripts/web/third-party.sh -j "$jobs" | tail -1)"

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DKD_WEB_DEPS="$prefix" "${launcher[@]}" >/dev/null
cmake --build build-web -j "$jobs"

bash scripts/web/site.sh build-web build-web/site
