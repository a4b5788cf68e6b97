#!/usr/bin/env bash
# Benchmarks of the local server, in one run on this machine, beside nginx (and, when
# BEFORE names another build of the client, beside that build too):
#  - time from exec to the first answered request in -serve mode, and idle resident memory;
#  - requests per second and latency (p50, p99) for index.html and /api/status with wrk,
#    keep-alive at 10, 50 and 200 connections, and with Connection: close at 50;
#  - how fast a new client is answered while 1,000 idle or 1,000 slow (one header line at a
#    time) connections are held open.
#  - a small groupware GET through the client beside the same GET straight to the fake
#    Ostrel server (bench/proxy.sh).
#  - downloads and uploads of 256 MiB and 1 GiB through the files relay beside the same
#    transfers straight to the fake Ostrel server, with the client's peak memory (bench/files.sh).
#  - syncs, a woken long poll and a 100 MiB media download through the chat relay beside the
#    same requests straight to the fake, and 20 long polls held for a minute (bench/chat.sh).
# nginx serves the same index.html, and /api/status as a fixed reply of the client's bytes.
# Usage: [BEFORE=path/to/old/nuvro-client] bench/run.sh [seconds per wrk run]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-5}
scripts/deps.sh bench
cmake --preset release >/dev/null
cmake --build --preset release --target nuvro-client startup_probe crowd_probe >/dev/null
client=build/release/src/app/nuvro-client
probe=build/release/bench
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# wrk's figures on one line: requests/s, p50, p99, and errors when there were any.
load() {
  local url=$1 conns=$2
  shift 2
  wrk -t2 -c"$conns" -d"${secs}s" --latency "$@" "$url" >"$work/wrk.txt" 2>&1 || true
  awk '/Requests\/sec/ {rps=$2} /^ +50%/ {p50=$2} /^ +99%/ {p99=$2}
       /Socket errors|Non-2xx/ {err=err " " $0}
       END {printf "%10s req/s  p50 %8s  p99 %8s%s\n", rps, p50, p99, err}' "$work/wrk.txt"
}

# Starts a client build in -serve mode; sets addr and token.
serve() {
  local bin=$1 log="$work/serve-$RANDOM.log"
  XDG_CONFIG_HOME="$work/config" "$bin" -serve 2>"$log" &
  pids+=($!)
  until grep -q 'serving at' "$log"; do sleep 0.05; done
  addr=$(grep -o 'http://127.0.0.1:[0-9]*' "$log")
  token=$(grep -o 'token=[0-9a-f]*' "$log" | cut -d= -f2)
}

measure() {
  local name=$1 base=$2 auth=$3
  echo "-- $name ($base)"
  for c in 10 50 200; do printf '  index.html  keep-alive %4d conns: ' "$c"; load "$base/" "$c"; done
  for c in 10 50 200; do
    printf '  /api/status keep-alive %4d conns: ' "$c"
    load "$base/api/status" "$c" -H "Authorization: Bearer $auth"
  done
  printf '  index.html  Connection: close  50: '; load "$base/" 50 -H "Connection: close"
  local port=${base##*:}
  printf '  '; "$probe/crowd_probe" "$port" idle 1000 200
  printf '  '; "$probe/crowd_probe" "$port" slow 1000 50
}

echo "== start-up and memory"
build/release/bench/startup_probe "$client" 20 3

echo "== serving (wrk -t2, ${secs}s a run)"
ulimit -n 65536 2>/dev/null || true
serve "$client"
status=$(curl -s -H "Authorization: Bearer $token" "$addr/api/status")
measure nuvro-client "$addr" "$token"
kill "${pids[-1]}"

if [ -n "${BEFORE:-}" ]; then
  serve "$BEFORE"
  measure "nuvro-client before ($BEFORE)" "$addr" "$token"
  kill "${pids[-1]}"
fi

port=18431
mkdir -p "$work/nginx/logs"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes auto;
worker_rlimit_nofile 65536;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
daemon off;
events { worker_connections 4096; }
http {
  access_log off;
  include /etc/nginx/mime.types;
  server {
    listen 127.0.0.1:$port;
    root $PWD/web;
    location = /api/status { default_type application/json; return 200 '$status'; }
  }
}
CONF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
pids+=($!)
until (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; do sleep 0.05; done
measure nginx "http://127.0.0.1:$port" none

echo "== groupware proxy"
CLIENT="$client" bench/proxy.sh 500

echo "== files relay"
CLIENT="$client" bench/files.sh

echo "== chat relay"
CLIENT="$client" bench/chat.sh
