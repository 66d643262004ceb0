#!/usr/bin/env bash
# Fails when a layer includes one it must not (docs/architecture.md): engine/ nothing of game/, backend/ or
# app/; game/ nothing of backend/ or app/; backend/ nothing of engine/, game/ or app/.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
check() {
  local layer=$1 forbidden=$2
  local found
  found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($forbidden)/" "$layer" \
    --include='*.h' --include='*.cpp' --include='*.hpp' || true)
  if [ -n "$found" ]; then
    echo "check-layers: $layer/ must not include $forbidden/:" >&2
    echo "$found" >&2
    status=1
  fi
}
check engine 'game|backend|app'
check game 'backend|app'
check backend 'engine|game|app'
if [ "$status" -eq 0 ]; then echo "check-layers: every layer includes only what it may"; fi
exit "$status"
