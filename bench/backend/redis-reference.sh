#!/usr/bin/env bash
# The Redis reference for kd_backend_load: a throwaway redis-server on loopback with one sorted set of N
# members (the same skewed scores as the load bench), measured with redis-benchmark at the same client
# counts, one connection per client and no pipelining, as the load bench's keep-alive clients.
#
# usage: bench/backend/redis-reference.sh [--port P] [--players N[,N...]] [--clients C[,C...]]
#                                         [--requests R]
# Defaults: port 21790, 1000000 players, clients 1,4,50, 200000 requests per command and client count.
# Commands: ZREVRANK (own rank), ZADD (submission), ZREVRANGE 0 4 WITHSCORES (top five).
# Prints one line per player count, command and client count: requests per second and the p50/p99/
# p99.9/max latency redis-benchmark reports. Needs the Debian packages redis-server and redis-tools.
set -euo pipefail

port=21790
players=1000000
clients=1,4,50
requests=200000
while [[ $# -gt 0 ]]; do
    case "$1" in
    --port) port="$2"; shift 2 ;;
    --players) players="$2"; shift 2 ;;
    --clients) clients="$2"; shift 2 ;;
    --requests) requests="$2"; shift 2 ;;
    *) echo "redis-reference.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
for program in redis-server redis-cli redis-benchmark; do
    command -v "$program" >/dev/null || { echo "redis-reference.sh: $program not found (apt-get install redis-server redis-tools)" >&2; exit 2; }
done

if redis-cli -p "$port" ping >/dev/null 2>&1; then
    echo "redis-reference.sh: something already answers on port $port; pick another with --port" >&2
    exit 2
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/kd-redis-XXXXXX")"
redis-server --port "$port" --bind 127.0.0.1 --save '' --appendonly no --dir "$work" --daemonize yes \
    --pidfile "$work/redis.pid" --logfile "$work/redis.log"
stop() {
    redis-cli -p "$port" shutdown nosave >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap stop EXIT
for _ in $(seq 100); do redis-cli -p "$port" ping >/dev/null 2>&1 && break; sleep 0.1; done

printf '%-10s %-22s %7s %10s %8s %8s %8s %8s\n' players command clients 'req/s' 'p50 ms' 'p99 ms' 'p99.9 ms' 'max ms'
IFS=, read -r -a playerCounts <<<"$players"
IFS=, read -r -a clientCounts <<<"$clients"
for n in "${playerCounts[@]}"; do
    redis-cli -p "$port" del board >/dev/null
    # Members are named as redis-benchmark's __rand_int__ writes them (12 digits), so random members exist.
    seeded=$(date +%s.%N)
    python3 - "$n" <<'EOF' | redis-cli -p "$port" --pipe >/dev/null
import random, sys
n = int(sys.argv[1])
random.seed(42)
out = sys.stdout
batch = []
def flush():
    args = ["ZADD", "board"] + batch
    out.write("*%d\r\n" % len(args) + "".join("$%d\r\n%s\r\n" % (len(a), a) for a in args))
    batch.clear()
for i in range(n):
    batch += [str(int(10 ** random.uniform(0, 6))), "%012d" % i]
    if len(batch) >= 2000:
        flush()
if batch:
    flush()
EOF
    echo "seeded $n members in $(awk -v a="$seeded" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}') s ($(redis-cli -p "$port" zcard board) in the set)" >&2
    for c in "${clientCounts[@]}"; do
        for command in "ZREVRANK board __rand_int__" "ZADD board __rand_int__ __rand_int__" \
            "ZREVRANGE board 0 4 WITHSCORES"; do
            # shellcheck disable=SC2086
            out=$(redis-benchmark -p "$port" -c "$c" -n "$requests" -r "$n" -P 1 --precision 3 $command 2>/dev/null |
                tr '\r' '\n')
            rps=$(echo "$out" | awk '/throughput summary:/ {print $3}')
            # The line after the latency summary's header: avg min p50 p95 p99 max.
            read -r _ _ p50 _ p99 max <<<"$(echo "$out" | awk '/avg +min +p50/ {getline; print; exit}')"
            # The first step of the percentile distribution at or past 99.9 %.
            p999=$(echo "$out" | awk '/Latency by percentile distribution/ {on = 1; next}
                on && /%/ { pct = $1; sub(/%/, "", pct); if (pct + 0 >= 99.9) { print $3; exit } }')
            label=${command%% board*}
            [[ $label == ZREVRANGE ]] && label="ZREVRANGE 0 4"
            printf '%-10s %-22s %7s %10.0f %8s %8s %8s %8s\n' "$n" "$label" "$c" \
                "$rps" "$p50" "$p99" "$p999" "$max"
        done
    done
done
