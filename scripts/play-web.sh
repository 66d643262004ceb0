#!/usr/bin/env bash
# Builds the browser version and serves it with the leaderboard server: open the printed address.
# Usage: play-web.sh [--lan] [--port N]
#   --lan     listen on every interface, so that a phone on the same network can play (prints its address)
#   --port N  the port (default 8787)
set -euo pipefail
cd "$(dirname "$0")/.."
host=127.0.0.1
port=8787
while [ $# -gt 0 ]; do
    case "$1" in
    --lan) host=0.0.0.0 ;;
    --port) port="$2"; shift ;;
    *) echo "usage: play-web.sh [--lan] [--port N]" >&2; exit 2 ;;
    esac
    shift
done
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DCMAKE_C_FLAGS_RELEASE=-O2 >/dev/null
cmake --build build -j "$(nproc)" --target kestrin-dash-server
bash scripts/build-web.sh -j "$(nproc)"
mkdir -p build-web/server
if [ "$host" = 0.0.0.0 ]; then
    address="$(hostname -I 2>/dev/null | awk '{print $1}')"
    echo "open http://${address:-THIS-MACHINE}:$port/ on a phone on the same network"
else
    echo "open http://127.0.0.1:$port/ (add --lan to play from a phone on the same network)"
fi
exec ./build/app/server/kestrin-dash-server --listen "$host:$port" --db sqlite:build-web/server/leaderboard.db --web build-web/site
