#!/usr/bin/env bash
# Instructions per frame of the headless simulation, counted by callgrind (stable across machines), and the
# check of that figure against the budget line in README.md.
#
#   scripts/callgrind-budget.sh [--build DIR] [--frames N] [--check]
#
# Runs `kd_perf frames N` (the autopilot plays from launch: logo, menu, tutorial, runs, continues; offline,
# seed 11) under `valgrind --tool=callgrind`, counting only inside Session::stepFrame, and prints the
# instructions per frame. With --check it fails (exit 1) when the figure is more than 10% over the README's
# line "Headless simulation: at most N instructions per frame" under "Performance budget".
# --build: the build folder (default build); --frames: frames to count (default 3600, one minute of play).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
frames=3600
check=0
while [[ $# -gt 0 ]]; do
    case "$1" in
    --build) build="$2"; shift 2 ;;
    --frames) frames="$2"; shift 2 ;;
    --check) check=1; shift ;;
    *) echo "callgrind-budget.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
perf="$build/bench/perf/kd_perf"
[[ -x "$perf" ]] || { echo "callgrind-budget.sh: no kd_perf in $build (build it first)" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "callgrind-budget.sh: valgrind is not installed" >&2; exit 2; }

out="$(mktemp "${TMPDIR:-/tmp}/kd-callgrind-XXXXXX")"
trap 'rm -f "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
    --toggle-collect='kd::app::Session::stepFrame(double)' "$perf" frames "$frames" >/dev/null 2>"$out.log" ||
    { cat "$out.log" >&2; rm -f "$out.log"; exit 1; }
rm -f "$out.log"
total=$(awk '/^(summary|totals):/ { print $2; exit }' "$out")
[[ -n "$total" ]] || { echo "callgrind-budget.sh: no totals in the callgrind output" >&2; exit 1; }
per_frame=$((total / frames))
echo "instructions per frame: $per_frame ($total over $frames frames)"

if ((check)); then
    budget=$(sed -n '/^#\+ *Performance budget/,/^#/p' "$root/README.md" |
        sed -n 's/.*Headless simulation: at most \([0-9,]*\) instructions per frame.*/\1/p' | tr -d ',' | head -1)
    [[ -n "$budget" ]] || { echo "callgrind-budget.sh: no budget line in README.md" >&2; exit 2; }
    limit=$((budget + budget / 10))
    if ((per_frame > limit)); then
        echo "callgrind-budget.sh: $per_frame instructions per frame is over the budget of $budget (+10%: $limit)" >&2
        exit 1
    fi
    echo "within the budget of $budget (+10%: $limit)"
fi
