#!/usr/bin/env bash
# Starts and stops a throwaway PostgreSQL for the backend tests and benchmarks.
#
# usage: scripts/services.sh start | stop | status | url | pg-stop | pg-start | redis-start | redis-stop
#   start     creates the cluster (first time) and starts it; prints `export KD_TEST_POSTGRES_URL=...`,
#             so `eval "$(bash scripts/services.sh start)"` sets the variable for the tests
#   stop      stops the cluster and deletes it with its data
#   status    exit status 0 when the cluster is running
#   url       prints the connection URL
#   pg-stop   stops the server but keeps the data (fault tests); pg-start starts it again
#   redis-start  starts a throwaway redis-server (no persistence: it holds only the rank index, a cache
#             rebuilt from the database) on the Unix socket $KD_SERVICES_DIR/redis.sock, and on loopback
#             TCP port $KD_REDIS_PORT when that is set; prints `export KD_TEST_REDIS_URL=...`
#   redis-stop   stops it
#
# The cluster listens on a Unix socket only (no TCP port), in a folder only its owner can enter, with
# trust authentication for that socket: nothing outside this machine's owner account can reach it.
# It runs with fsync off: it survives a killed server process, not a power cut, which is all a test needs.
# State lives in $KD_SERVICES_DIR (default ${TMPDIR:-/tmp}/kd-services-UID). Every command is idempotent.
set -euo pipefail

state=${KD_SERVICES_DIR:-${TMPDIR:-/tmp}/kd-services-$(id -u)}
data=$state/pgdata
socket=$state/socket
logs=$state/logs
log=$logs/postgres.log
port=5432 # names the socket file only
url="postgresql:///kd?host=$socket&port=$port&user=kd"

say() { echo "services: $*" >&2; }

pgbin=""
for dir in /usr/lib/postgresql/*/bin; do
  if [ -x "$dir/initdb" ]; then pgbin=$dir; fi # the glob sorts, so the newest version wins
done
if [ -z "$pgbin" ]; then
  say "PostgreSQL server programs not found; install the Debian package postgresql"
  exit 1
fi

# initdb and postgres refuse to run as root: as root, the cluster belongs to the postgres account.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

running() {
  [ -f "$data/PG_VERSION" ] && as_owner "$pgbin/pg_ctl" -D "$data" status >/dev/null 2>&1
}

create() {
  [ -f "$data/PG_VERSION" ] && return 0
  say "creating a PostgreSQL cluster in $data"
  mkdir -p "$state"
  chmod 0755 "$state"
  mkdir -p "$data" "$socket" "$logs"
  if [ "$(id -u)" -eq 0 ]; then chown postgres: "$data" "$socket" "$logs"; fi
  chmod 0700 "$data" "$socket" "$logs"
  as_owner "$pgbin/initdb" -D "$data" -U kd --auth=trust --encoding=UTF8 --locale=C.UTF-8 >"$state/initdb.log" 2>&1 || {
    cat "$state/initdb.log" >&2
    exit 1
  }
  as_owner tee -a "$data/postgresql.conf" >/dev/null <<EOF
listen_addresses = ''
unix_socket_directories = '$socket'
unix_socket_permissions = 0700
port = $port
max_connections = 200
shared_buffers = 256MB
fsync = off
full_page_writes = off
dynamic_shared_memory_type = mmap
EOF
  as_owner tee "$data/pg_hba.conf" >/dev/null <<EOF
local all all trust
EOF
}

server_start() {
  if running; then return 0; fi
  as_owner "$pgbin/pg_ctl" -D "$data" -l "$log" -w -t 60 start >/dev/null || {
    tail -n 20 "$log" >&2
    exit 1
  }
}

server_stop() {
  if running; then as_owner "$pgbin/pg_ctl" -D "$data" -m fast -w -t 60 stop >/dev/null; fi
}

redis_socket=$state/redis.sock
redis_pid=$state/redis.pid
redis_url() {
  if [ -n "${KD_REDIS_PORT:-}" ]; then echo "redis://127.0.0.1:$KD_REDIS_PORT"; else echo "unix:$redis_socket"; fi
}

case "${1:-}" in
redis-start)
  command -v redis-server >/dev/null || { say "redis-server not found; install the Debian package redis-server"; exit 1; }
  mkdir -p "$state" "$logs"
  if [ -f "$redis_pid" ] && kill -0 "$(cat "$redis_pid")" 2>/dev/null; then
    echo "export KD_TEST_REDIS_URL='$(redis_url)'"
    exit 0
  fi
  redis-server --port "${KD_REDIS_PORT:-0}" --bind 127.0.0.1 --unixsocket "$redis_socket" --unixsocketperm 700 \
    --save '' --appendonly no --dir "$state" --daemonize yes --pidfile "$redis_pid" --logfile "$logs/redis.log"
  for _ in $(seq 100); do [ -S "$redis_socket" ] && break; sleep 0.1; done
  [ -S "$redis_socket" ] || { tail -n 20 "$logs/redis.log" >&2; exit 1; }
  say "Redis running on $(redis_url)"
  echo "export KD_TEST_REDIS_URL='$(redis_url)'"
  ;;
redis-stop)
  if [ -f "$redis_pid" ]; then
    kill "$(cat "$redis_pid")" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$(cat "$redis_pid")" 2>/dev/null || break; sleep 0.1; done
    rm -f "$redis_pid"
  fi
  say "Redis stopped"
  ;;
start)
  create
  server_start
  if ! as_owner "$pgbin/psql" -h "$socket" -p "$port" -U kd -d postgres -tAc \
      "SELECT 1 FROM pg_database WHERE datname = 'kd'" | grep -q 1; then
    as_owner "$pgbin/createdb" -h "$socket" -p "$port" -U kd kd
  fi
  say "PostgreSQL running on $socket"
  echo "export KD_TEST_POSTGRES_URL='$url'"
  ;;
stop)
  server_stop
  if [ -f "$redis_pid" ]; then kill "$(cat "$redis_pid")" 2>/dev/null || true; fi
  rm -rf "$state"
  say "PostgreSQL stopped and removed"
  ;;
status)
  running
  ;;
url)
  echo "$url"
  ;;
pg-stop)
  server_stop
  ;;
pg-start)
  [ -f "$data/PG_VERSION" ] || { say "no cluster; run start first"; exit 1; }
  server_start
  ;;
*)
  sed -n '2,15p' "$0" >&2
  exit 2
  ;;
esac
