#!/usr/bin/env bash
# The chat relay's cost, in one run on this machine, through the client in -serve mode
# (/api/chat/_matrix/...) beside the same requests straight to the fake Ostrel server with
# curl (HTTP/2, the session cookie and the chat token, as the client sends them):
#  - a sync that answers at once, many times over one connection: the time each request
#    takes on either side and what the relay adds;
#  - a long poll woken by a message: the time from the message to the answer on either side;
#  - a download of a medium of the given size: each side's speed and their ratio;
#  - 20 long polls held for 60 seconds at once through the client: its threads and resident
#    memory before and while they are held.
# The password sits in a keyring of the run's own (tests/support/with_keyring.sh).
# Usage: [CLIENT=path/to/nuvro-client] bench/chat.sh [MiB of the medium] [syncs]
#   (default: 100 200). Without CLIENT it builds the release client.
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/with_fake.sh
bench_enter "$0" "$@"
mib=${BENCH_ARGS[0]:-100}
syncs=${BENCH_ARGS[1]:-200}
bench_start
control="http://127.0.0.1:$(grep -o '"control":[0-9]*' "$work/fake.out" | cut -d: -f2)"

# The direct side signs in and reads the chat token; the client reads the configuration,
# which pins the fake, signs in and fetches the same token, before anything counts.
curl -sk -c "$work/jar" -o /dev/null --data 'username=alice&password=secret&redirectTo=/' "$fake/login"
chat_token=$(curl -sk -b "$work/jar" "$fake/api/system/chat/config" |
  grep -o '"accessToken":"[^"]*"' | cut -d'"' -f4)
curl -s -o /dev/null -H "Authorization: Bearer $token" "$addr/api/chat/config"

direct=(-sk --http2 -b "$work/jar" -H "Authorization: Bearer $chat_token")
local_api=(-s -H "Authorization: Bearer $token")
direct_base="$fake/chat/_matrix"
client_base="$addr/api/chat/_matrix"

room=$(curl -s -X POST -d '{"name":"bench","join":["alice"]}' "$control/chat/rooms" |
  grep -o '"room_id":"[^"]*"' | cut -d'"' -f4)
since=$(curl "${direct[@]}" "$direct_base/client/v3/sync?timeout=0" |
  grep -o '"next_batch":"[^"]*"' | cut -d'"' -f4)

# Milliseconds per request (mean and median) of $syncs syncs over one connection.
sync_times() {
  local base=$1
  shift
  local urls=()
  for ((i = 0; i < syncs; i++)); do urls+=("$base/client/v3/sync?since=$since&timeout=0"); done
  curl "$@" -w '%{http_code} %{time_total}\n' -o /dev/null "${urls[@]}" |
    awk '$1 != 200 {bad++} {print $2 * 1000}' | sort -n |
    awk '{t[NR] = $1; s += $1} END {printf "%.3f %.3f\n", s / NR, t[int((NR + 1) / 2)]}'
}

# Milliseconds from a message to the answer of a long poll waiting for it (mean of 5).
wake_time() {
  local base=$1
  shift
  local total=0
  for i in 1 2 3 4 5; do
    local now
    now=$(curl "${direct[@]}" "$direct_base/client/v3/sync?timeout=0&since=$since" |
      grep -o '"next_batch":"[^"]*"' | cut -d'"' -f4)
    curl "$@" -o /dev/null -w '%{http_code}\n' "$base/client/v3/sync?since=$now&timeout=30000" \
      >"$work/poll.status" &
    local poll=$!
    sleep 1
    local sent
    sent=$(date +%s%N)
    curl -s -o /dev/null -X POST -d "{\"room\":\"$room\",\"body\":\"wake $i\"}" "$control/chat/send"
    wait "$poll"
    local done_at
    done_at=$(date +%s%N)
    [ "$(cat "$work/poll.status")" = 200 ] || { echo "long poll failed" >&2; exit 1; }
    total=$((total + (done_at - sent) / 1000))
  done
  awk -v t="$total" 'BEGIN {printf "%.3f\n", t / 5 / 1000}'
}

# MB/s of one download, and the client's peak resident memory in MiB during it.
download() {
  echo 5 >"/proc/$client_pid/clear_refs"
  local status speed
  read -r status speed < <(curl -o /dev/null -w '%{http_code} %{speed_download}\n' "$@")
  [ "$status" = 200 ] || { echo "download failed (HTTP $status): curl $*" >&2; exit 1; }
  awk -v s="$speed" -v p="$(awk '/^VmHWM:/ {print $2}' "/proc/$client_pid/status")" \
    'BEGIN {printf "%.0f %.1f\n", s / 1e6, p / 1024}'
}

client_state() {
  awk '/^Threads:/ {t = $2} /^VmRSS:/ {r = $2} END {printf "threads %3d   RSS %6.1f MiB\n", t, r / 1024}' \
    "/proc/$client_pid/status"
}

echo "chat relay (uptime: $(uptime))"

read -r d_mean d_median < <(sync_times "$direct_base" "${direct[@]}")
read -r c_mean c_median < <(sync_times "$client_base" "${local_api[@]}")
awk -v n="$syncs" -v dm="$d_mean" -v dd="$d_median" -v cm="$c_mean" -v cd="$c_median" 'BEGIN {
  printf "  sync at once, %d requests  straight %.2f ms (median %.2f)   through the client %.2f ms (median %.2f)   added %.2f ms (median %.2f)\n",
    n, dm, dd, cm, cd, cm - dm, cd - dd}'

d_wake=$(wake_time "$direct_base" "${direct[@]}")
c_wake=$(wake_time "$client_base" "${local_api[@]}")
awk -v d="$d_wake" -v c="$c_wake" 'BEGIN {
  printf "  long poll woken         straight %.2f ms   through the client %.2f ms   added %.2f ms\n", d, c, c - d}'

uri=$(curl -s -X POST -d "{\"contentType\":\"video/mp4\",\"name\":\"bench.mp4\",\"size\":$((mib * 1024 * 1024))}" \
  "$control/chat/media" | grep -o '"content_uri":"[^"]*"' | cut -d'"' -f4)
media="client/v1/media/download/${uri#mxc://}"
d_down=$(download "${direct[@]}" "$direct_base/$media")
c_down=$(download "${local_api[@]}" "$client_base/$media")
awk -v m="$mib" -v d="${d_down% *}" -v c="${c_down% *}" -v p="${c_down#* }" 'BEGIN {
  printf "  media download %d MiB   straight %6d MB/s   through the client %6d MB/s   ratio %.2f (goal 0.90)   client peak RSS %.1f MiB\n",
    m, d, c, c / d, p}'

echo "  20 long polls held 60 s through the client"
echo "    before:        $(client_state)"
# From the present position, so that no earlier event ends a poll early.
latest=$(curl "${direct[@]}" "$direct_base/client/v3/sync?timeout=0&since=$since" |
  grep -o '"next_batch":"[^"]*"' | cut -d'"' -f4)
polls=()
for i in $(seq 20); do
  curl "${local_api[@]}" -o /dev/null -w '%{http_code} %{time_total}\n' \
    "$client_base/client/v3/sync?since=$latest&timeout=60000" >"$work/held.$i" &
  polls+=($!)
done
sleep 5
echo "    after 5 s:     $(client_state)   held at the fake: $(curl -s "$control/chat/state" | grep -o '"waiting":[0-9]*' | cut -d: -f2)"
sleep 50
echo "    after 55 s:    $(client_state)"
wait "${polls[@]}"
awk '$1 != 200 || $2 < 59 {bad++} END {printf "    all answered:  %d of 20 held the whole minute and ended with 200\n", NR - bad}' "$work"/held.*
