#!/bin/bash
# VPN figures in the tunnel lab (tests/vpn/tunnel_lab.sh):
#  - time from Connect to "connected" through the manager, sudo and the runner, beside
#    openconnect started by hand with the same arguments (until utun77 has its address);
#  - CPU used by an idle manager over a minute, without and with a connected tunnel.
#   bench/vpn_connect.sh <vpn_tunnel_driver> [rounds]
set -euo pipefail

DRIVER=$(readlink -f "$1")
ROUNDS=${2:-5}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/tests/vpn/tunnel_lab.sh"

drive() {
  local scenario=$1
  shift
  ip netns exec "$LAB_CLIENT_NS" "$DRIVER" "$scenario" --server="$LAB_SERVER_ADDR:$LAB_PORT" \
    --user="$LAB_USER" --password="$LAB_PASSWORD" --otp="$LAB_OTP" --pin="$LAB_PIN" --sudo "$@"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# openconnect by hand: start to an IPv4 address on utun77, then SIGINT and wait for its end.
by_hand() {
  local start pid
  printf '%s\n' "$LAB_PASSWORD$LAB_OTP" > "$LAB_DIR/line"
  start=$(now_ms)
  # ip and env exec what follows, so $! is openconnect's own pid.
  ip netns exec "$LAB_CLIENT_NS" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C \
    /usr/sbin/openconnect --protocol=anyconnect --user="$LAB_USER" --passwd-on-stdin --non-inter \
    --interface=utun77 --servercert="$LAB_PIN" -- "$LAB_SERVER_ADDR:$LAB_PORT" \
    < "$LAB_DIR/line" > "$LAB_DIR/by_hand.log" 2>&1 &
  pid=$!
  until lab_in_client ip -4 addr show dev utun77 2>/dev/null | grep -q inet; do
    kill -0 "$pid" 2>/dev/null || { cat "$LAB_DIR/by_hand.log" >&2; return 1; }
    sleep 0.005
  done
  echo "connect_ms $(($(now_ms) - start))"
  kill -INT "$pid"
  wait "$pid" || true
  until lab_tunnel_gone; do sleep 0.01; done
}

summary() {  # name, then one number per line on stdin
  sort -n | awk -v name="$1" '{ v[NR] = $1 } END {
    printf "%-34s min %7.0f  median %7.0f  max %7.0f ms  (%d runs)\n", name, v[1], v[int((NR + 1) / 2)], v[NR], NR }'
}

lab_require
trap 'lab_down || exit 1' EXIT
trap 'exit 1' INT TERM HUP
lab_up
export XDG_DATA_HOME="$LAB_DIR/data"

drive time-connect --times="$ROUNDS" 2> /dev/null | awk '/^connect_ms/ { print $2 }' > "$LAB_DIR/manager.ms"
for _ in $(seq "$ROUNDS"); do by_hand; done | awk '{ print $2 }' > "$LAB_DIR/by_hand.ms"
summary "Connect to \"connected\" (manager)" < "$LAB_DIR/manager.ms"
summary "openconnect by hand" < "$LAB_DIR/by_hand.ms"

drive idle-cpu --seconds=60 2> /dev/null | grep idle_cpu_ms | sed 's/^/manager idle, disconnected: /'
drive idle-cpu --seconds=60 --connect 2> /dev/null | grep idle_cpu_ms |
  sed 's/^/manager idle, tunnel up:    /'
