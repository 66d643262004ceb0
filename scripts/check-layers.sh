#!/usr/bin/env bash
# Fails when a layer includes one it must not (docs/architecture.md): engine/ nothing of game/, backend/ or
# app/; game/ nothing of backend/ or app/; backend/ nothing of engine/, game/ or app/. Inside engine/, each
# folder includes only the folders its leaf libraries link (engine/*/CMakeLists.txt).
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

# engine folder: the other engine folders it may include. input/ and render/ hold more than one leaf (the
# applier and the renderer sit above the interface), so their lists are those of their top leaf.
declare -A engine_uses=(
  [core]="" [crypto]="" [storage]="crypto" [routines]="core" [scene]="core routines"
  [tween]="core routines scene" [physics]="core routines scene" [audio]="core routines scene"
  [services]="core crypto routines scene storage" [ui]="core input render routines scene"
  [render]="core input routines scene ui" [input]="core crypto input render routines scene services storage ui"
  [platform]="core crypto input render routines scene services storage ui")
for dir in engine/*/; do
  folder=$(basename "$dir")
  if [ -z "${engine_uses[$folder]+set}" ]; then
    echo "check-layers: engine/$folder/ has no entry in the list of engine folders" >&2
    status=1
    continue
  fi
  found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"engine/[a-z]+/" "$dir" \
    --include='*.h' --include='*.cpp' | while IFS= read -r line; do
      used=${line#*\"engine/}
      used=${used%%/*}
      if [ "$used" != "$folder" ] && [[ " ${engine_uses[$folder]} " != *" $used "* ]]; then echo "$line"; fi
    done)
  if [ -n "$found" ]; then
    echo "check-layers: engine/$folder/ may include only engine/{${engine_uses[$folder]// /,}}/:" >&2
    echo "$found" >&2
    status=1
  fi
done
if [ "$status" -eq 0 ]; then echo "check-layers: every layer includes only what it may"; fi
exit "$status"
