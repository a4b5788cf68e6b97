#!/usr/bin/env bash
# The chat relay's cost, in one run on this machine, through the client in -serve mode
# (/api/chat/_matrix/...) beside the same requests straight to the fake Ostrel server with
# curl (HTTP/2, the session cookie and the chat token, as the client sends them):
#  - a sync that answers at once, many times over one connection: the time each request
#    takes on either side and what the relay adds;
#  - a long poll woken by a message, 7 times on either side, turn about: the median time
#    from the message (sent through the fake's control port) to the answer;
#  - a download of a medium of the given size, 3 times on either side, turn about: the
#    median speeds and their ratio, and the client's peak resident memory;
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
  for ((i = 0; i < syncs; i++)); do urls+=(-o /dev/null "$base/client/v3/sync?since=$since&timeout=0"); done
  curl "$@" -w '%{http_code} %{time_total}\n' "${urls[@]}" >"$work/syncs"
  if awk '$1 != 200 {bad = 1} END {exit !bad}' "$work/syncs"; then
    echo "a sync failed: curl $*" >&2
    exit 1
  fi
  awk '{print $2 * 1000}' "$work/syncs" | sort -n |
    awk '{t[NR] = $1; s += $1} END {printf "%.3f %.3f\n", s / NR, t[int((NR + 1) / 2)]}'
}

# Milliseconds from a message to the answer of a long poll waiting for it.
wake_once() {
  local base=$1
  shift
  local now
  now=$(curl "${direct[@]}" "$direct_base/client/v3/sync?timeout=0&since=$since" |
    grep -o '"next_batch":"[^"]*"' | cut -d'"' -f4)
  curl "$@" -o /dev/null -w '%{http_code}\n' "$base/client/v3/sync?since=$now&timeout=30000" \
    >"$work/poll.status" &
  local poll=$!
  sleep 1
  local sent done_at
  sent=$(date +%s%N)
  curl -s -o /dev/null -X POST -d "{\"room\":\"$room\",\"body\":\"wake\"}" "$control/chat/send"
  wait "$poll"
  done_at=$(date +%s%N)
  [ "$(cat "$work/poll.status")" = 200 ] || { echo "long poll failed" >&2; exit 1; }
  awk -v n="$((done_at - sent))" 'BEGIN {printf "%.3f\n", n / 1e6}'
}

median() { sort -n | awk '{t[NR] = $1} END {print t[int((NR + 1) / 2)]}'; }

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

sync_times "$direct_base" "${direct[@]}" >"$work/times.direct"
sync_times "$client_base" "${local_api[@]}" >"$work/times.client"
read -r d_mean d_median <"$work/times.direct"
read -r c_mean c_median <"$work/times.client"
awk -v n="$syncs" -v dm="$d_mean" -v dd="$d_median" -v cm="$c_mean" -v cd="$c_median" 'BEGIN {
  printf "  sync at once, %d requests  straight %.2f ms (median %.2f)   through the client %.2f ms (median %.2f)   added %.2f ms (median %.2f)\n",
    n, dm, dd, cm, cd, cm - dm, cd - dd}'

# Side by side, turn about, so that the machine's other load falls on both alike.
for i in 1 2 3 4 5 6 7; do
  wake_once "$direct_base" "${direct[@]}" >>"$work/wake.direct"
  wake_once "$client_base" "${local_api[@]}" >>"$work/wake.client"
done
d_wake=$(median <"$work/wake.direct")
c_wake=$(median <"$work/wake.client")
awk -v d="$d_wake" -v c="$c_wake" 'BEGIN {
  printf "  long poll woken (median of 7)   straight %.2f ms   through the client %.2f ms   added %.2f ms\n", d, c, c - d}'

uri=$(curl -s -X POST -d "{\"contentType\":\"video/mp4\",\"name\":\"bench.mp4\",\"size\":$((mib * 1024 * 1024))}" \
  "$control/chat/media" | grep -o '"content_uri":"[^"]*"' | cut -d'"' -f4)
media="client/v1/media/download/${uri#mxc://}"
# Three of each, turn about; each side's median speed, and the client's highest peak.
for i in 1 2 3; do
  download "${direct[@]}" "$direct_base/$media" >>"$work/down.direct"
  download "${local_api[@]}" "$client_base/$media" >>"$work/down.client"
done
d_down=$(cut -d' ' -f1 "$work/down.direct" | median)
c_down=$(cut -d' ' -f1 "$work/down.client" | median)
c_peak=$(cut -d' ' -f2 "$work/down.client" | sort -n | tail -1)
awk -v m="$mib" -v d="$d_down" -v c="$c_down" -v p="$c_peak" 'BEGIN {
  printf "  media download %d MiB (median of 3)   straight %6d MB/s   through the client %6d MB/s   ratio %.2f (goal 0.90)   client peak RSS %.1f MiB\n",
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
