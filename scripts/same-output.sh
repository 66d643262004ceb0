#!/usr/bin/env bash
# Plays the scripted runs of the suite and the README's screenshot session with two builds of the game and
# compares what they wrote byte for byte: traces with a probe every frame, recorded replays and screenshots.
# A change that must not alter behaviour (a refactoring, a speed-up) leaves every file the same.
#
# usage: scripts/same-output.sh OLD/kestrin-dash NEW/kestrin-dash
set -euo pipefail
old=${1:?usage: same-output.sh OLD/kestrin-dash NEW/kestrin-dash}
new=${2:?usage: same-output.sh OLD/kestrin-dash NEW/kestrin-dash}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name seed [attract]: the suite's scripted runs (tests/replay/ReplaySupport.h)
runs=("catch-continue 11" "turbo-police 12" "pause-resume 13" "taps-restart 14" "alert-menu 15"
  "demo-then-play 16 3")

play_all() { # binary, output folder
  local game=$1 out=$2
  mkdir -p "$out"
  for run in "${runs[@]}"; do
    set -- $run
    local name=$1 seed=$2 attract=()
    if [ $# -ge 3 ]; then attract=(--attract "$3"); fi
    rm -rf "$work/data"
    "$game" --headless --frames 6000 --seed "$seed" --data-dir "$work/data" --player "" \
      --script "$root/tests/replay/scripts/$name.script" "${attract[@]}" \
      --probe-every 1 --trace "$out/$name.trace" --record "$out/$name.replay" >/dev/null
  done
  mkdir -p "$out/shots"
  cp -r "$root/docs/screenshots" "$work/shots-src"
  LC_ALL=C.UTF-8 sh "$work/shots-src/take-screenshots.sh" "$game" >/dev/null
  cp "$work/shots-src"/*.png "$out/shots/"
  rm -rf "$work/shots-src"
}

play_all "$old" "$work/old"
play_all "$new" "$work/new"
if diff -r "$work/old" "$work/new" >"$work/diff"; then
  echo "same-output: $(find "$work/new" -type f | wc -l) files identical"
else
  cat "$work/diff" | head -20
  echo "same-output: the two builds differ" >&2
  exit 1
fi
