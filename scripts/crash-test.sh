#!/usr/bin/env bash
# Crash test: plays the game headless under the autopilot and kills it with SIGKILL at random moments, then
# checks that the stored preferences and the embedded database open with the values of the last completed
# write, and that the game starts again on the same data folder.
#
#   scripts/crash-test.sh [--tool PATH] [--count N] [--seed S]
#
# Rounds take turns:
# - the program kills itself right after a random frame (an exact check of every value);
# - the program kills itself two frames after its first or second score request, while the embedded
#   backend's worker thread stores the score;
# - this script kills it from outside after a random delay, wherever it happens to be (a write that completed
#   just before the kill may not be journaled yet: the check then also accepts the next write of an
#   uninterrupted run of the same seed).
# --tool: the kd_crash program (default build/tests/crash/kd_crash); --count: rounds (default 36);
# --seed: the seed of the random frames and delays (default 1). Exit 0 when every round passes.
set -euo pipefail

tool="$(dirname "$0")/../build/tests/crash/kd_crash"
count=36
seed=1
while [[ $# -gt 0 ]]; do
    case "$1" in
    --tool) tool="$2"; shift 2 ;;
    --count) count="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    *) echo "crash-test.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[[ -x "$tool" ]] || { echo "crash-test.sh: no kd_crash at $tool (build it first)" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kd-crash-XXXXXX")"
trap 'rm -rf "$work"' EXIT
RANDOM=$seed

# Runs of 12,000 frames (200 s of game time) hold several game overs, score submits and preference writes.
frames=12000
game_seeds=(1 2 3)
for s in "${game_seeds[@]}"; do
    "$tool" run --data-dir "$work/ref-$s" --journal "$work/ref-$s.journal" --seed "$s" --frames "$frames" \
        >/dev/null
done

failed=0
for ((round = 1; round <= count; round++)); do
    s=${game_seeds[$(((round / 3) % ${#game_seeds[@]}))]}
    dir="$work/round-$round"
    journal="$dir.journal"
    # A status of 137 is a SIGKILL; the shell's own "Killed" note is kept off the output.
    case $((round % 3)) in
    1)
        kill_at=$((100 + (RANDOM * 32768 + RANDOM) % (frames - 100)))
        how="self-kill after frame $kill_at"
        status=$({ "$tool" run --data-dir "$dir" --journal "$journal" --seed "$s" --kill-at-frame "$kill_at" \
            >/dev/null 2>&1 && echo 0 || echo $?; } 2>/dev/null)
        ;;
    2)
        nth=$((1 + RANDOM % 2))
        how="self-kill while score $nth is stored"
        status=$({ "$tool" run --data-dir "$dir" --journal "$journal" --seed "$s" --frames "$frames" \
            --kill-after-submit "$nth" >/dev/null 2>&1 && echo 0 || echo $?; } 2>/dev/null)
        ;;
    0)
        delay_ms=$((150 + RANDOM % 1500))
        how="SIGKILL after ${delay_ms} ms"
        status=$({
            "$tool" run --data-dir "$dir" --journal "$journal" --seed "$s" --frames "$frames" >/dev/null 2>&1 &
            pid=$!
            sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
            kill -KILL "$pid" 2>/dev/null || true
            wait "$pid" && echo 0 || echo $?
        } 2>/dev/null)
        ;;
    esac
    if ((status != 137 && status != 0)); then
        echo "round $round (seed $s, $how): the run failed with status $status" >&2
        failed=$((failed + 1))
        continue
    fi
    if out=$("$tool" check --data-dir "$dir" --journal "$journal" --reference "$work/ref-$s.journal" \
        --reopen-frames 600 2>&1); then
        echo "round $round (seed $s, $how): $out"
    else
        echo "round $round (seed $s, $how): FAILED: $out" >&2
        failed=$((failed + 1))
    fi
    rm -rf "$dir" "$journal"
done

if ((failed > 0)); then
    echo "crash-test.sh: $failed of $count rounds failed" >&2
    exit 1
fi
echo "crash-test.sh: all $count rounds passed"
