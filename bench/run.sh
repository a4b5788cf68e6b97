#!/usr/bin/env bash
# Benchmarks of the local server, in one run on this machine:
#  - time from exec to the first answered request in -serve mode, and idle resident memory;
#  - requests per second and latency percentiles for index.html, served by nuvro-client and
#    by nginx from the same file on loopback (wrk, keep-alive, the same connections).
# Usage: bench/run.sh [seconds per wrk run] [connections]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-10}
conns=${2:-50}
scripts/deps.sh bench
cmake --preset release >/dev/null
cmake --build --preset release --target nuvro-client startup_probe >/dev/null
client=build/release/src/app/nuvro-client
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== start-up and memory"
build/release/bench/startup_probe "$client" 20 3

echo "== index.html, wrk -t2 -c$conns -d${secs}s"
"$client" -serve 2>"$work/serve.log" &
pids+=($!)
until grep -q 'serving at' "$work/serve.log"; do sleep 0.05; done
addr=$(grep -o 'http://127.0.0.1:[0-9]*' "$work/serve.log")
echo "-- nuvro-client ($addr)"
wrk -t2 -c"$conns" -d"${secs}s" --latency "$addr/" | sed -n '/Latency Distribution/,/Transfer/p'

port=18431
mkdir -p "$work/nginx/logs"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
daemon off;
events { worker_connections 1024; }
http {
  access_log off;
  include /etc/nginx/mime.types;
  server {
    listen 127.0.0.1:$port;
    root $PWD/web;
  }
}
CONF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
pids+=($!)
until (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; do sleep 0.05; done
echo "-- nginx (http://127.0.0.1:$port)"
wrk -t2 -c"$conns" -d"${secs}s" --latency "http://127.0.0.1:$port/" | sed -n '/Latency Distribution/,/Transfer/p'
