#!/usr/bin/env bash
# The groupware proxy's round trip, in one run on this machine: a small GET
# (/api/groupware/collections) through the client in -serve mode, beside the same GET
# straight to the fake Ostrel server. Each side is one curl run of N requests on one kept-alive
# connection (HTTP/2 to the fake, as the client speaks it); prints the median and p90 of each
# side and the ratio of the medians. The password sits in a keyring of the run's own
# (tests/support/with_keyring.sh).
# Usage: [CLIENT=path/to/nuvro-client] bench/proxy.sh [requests]
#   Without CLIENT it builds the release client.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != --inside ]; then
  n=${1:-500}
  if [ -z "${CLIENT:-}" ]; then
    scripts/deps.sh bench
    cmake --preset release >/dev/null
    cmake --build --preset release --target nuvro-client >/dev/null
    CLIENT=build/release/src/app/nuvro-client
  fi
  exec sh tests/support/with_keyring.sh bash "$0" --inside "$(readlink -f "$CLIENT")" "$n"
fi
client=$2
n=$3

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The fake ends when its input closes: a FIFO held open by this script.
mkfifo "$work/fake-in"
node tests/fakes/ostrel/main.js <"$work/fake-in" >"$work/fake.out" 2>"$work/fake.err" &
pids+=($!)
exec 3>"$work/fake-in"
until [ -s "$work/fake.out" ]; do sleep 0.05; done
port=$(grep -o '"ostrel":[0-9]*' "$work/fake.out" | cut -d: -f2)
fake="https://127.0.0.1:$port/nuvro"

mkdir -p "$work/config/nuvro"
printf '{"ostrel":"127.0.0.1:%s","username":"alice"}\n' "$port" >"$work/config/nuvro/client.json"
printf 'secret' | secret-tool store --label=bench service nuvro-client account alice

XDG_CONFIG_HOME="$work/config" "$client" -serve 2>"$work/serve.log" &
pids+=($!)
until grep -q 'serving at' "$work/serve.log"; do sleep 0.05; done
addr=$(grep -o 'http://127.0.0.1:[0-9]*' "$work/serve.log")
token=$(grep -o 'token=[0-9a-f]*' "$work/serve.log" | cut -d= -f2)

# n copies of url on one curl command line: one connection, one time per request.
times() {
  local url=$1
  shift
  local args=()
  for _ in $(seq "$n"); do args+=("$url" -o /dev/null); done
  curl -s -w '%{time_total}\n' "$@" "${args[@]}" | sort -g >"$work/times"
}

# Median and p90 of the sorted times, in microseconds.
summary() {
  awk '{t[NR] = $1 * 1e6} END {printf "%d %d\n", t[int(NR * 0.5) + 1], t[int(NR * 0.9) + 1]}' "$work/times"
}

# Signs the direct side in, and the client pins the fake and signs in, before anything counts.
curl -sk -c "$work/jar" -o /dev/null --data 'username=alice&password=secret&redirectTo=/' "$fake/login"
curl -s -o /dev/null -H "Authorization: Bearer $token" "$addr/api/groupware/collections"

times "$fake/api/groupware/collections" -k --http2 -b "$work/jar" -H 'Accept: application/json'
read -r direct_p50 direct_p90 < <(summary)
times "$addr/api/groupware/collections" -H "Authorization: Bearer $token"
read -r proxy_p50 proxy_p90 < <(summary)

printf 'groupware GET, %d requests a side (microseconds)\n' "$n"
printf '  straight to the fake:   p50 %7d  p90 %7d\n' "$direct_p50" "$direct_p90"
printf '  through the client:     p50 %7d  p90 %7d\n' "$proxy_p50" "$proxy_p90"
awk -v a="$proxy_p50" -v b="$direct_p50" 'BEGIN {printf "  ratio of the medians:   %.2f\n", a / b}'
