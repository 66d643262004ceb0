#!/usr/bin/env bash
# Sets up the machine, builds Kestrin Dash and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=$(bash scripts/configure.sh)
cmake --build "$build" -j "$(nproc)" --target kestrin-dash
exec "./$build/bin/kestrin-dash" "$@"
