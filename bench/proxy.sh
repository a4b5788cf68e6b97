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

. bench/with_fake.sh
bench_enter "$0" "${@:-500}"
n=${BENCH_ARGS[0]}
bench_start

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
