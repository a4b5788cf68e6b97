#!/bin/bash
# VPN figures in the tunnel lab (tests/vpn/tunnel_lab.sh), each over the same rounds:
#  - connect, side by side: openconnect started by hand with the runner's arguments and the
#    password line (until utun77 has its address, watched as the manager's rounds are); the
#    manager's Connect (through sudo and the runner) to "connected"; the client's POST
#    /api/connect to the first /api/status that reads "connected"; and Connect pressed on the
#    page in Chromium to its ring reading CONNECTED;
#  - disconnect, the same ways: to "disconnected" (or DISCONNECTED) and to utun77 gone;
#  - CPU used by an idle manager over a minute, without and with a connected tunnel.
# The machine's load is printed with the figures, which it sways. NO_IDLE=1 skips the two
# idle minutes.
#   bench/vpn_connect.sh <vpn_tunnel_driver> <nuvro-client> [rounds]
set -euo pipefail

DRIVER=$(readlink -f "$1")
CLIENT=$(readlink -f "$2")
ROUNDS=${3:-10}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/tests/vpn/tunnel_lab.sh"

drive() {
  local scenario=$1
  shift
  ip netns exec "$LAB_CLIENT_NS" "$DRIVER" "$scenario" --server="$LAB_SERVER_ADDR:$LAB_PORT" \
    --user="$LAB_USER" --password="$LAB_PASSWORD" --otp="$LAB_OTP" --pin="$LAB_PIN" --sudo "$@"
}

summary() {  # name, then one number per line on stdin
  sort -n | awk -v name="$1" '{ v[NR] = $1 } END {
    median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%-44s min %7.0f  median %7.0f  max %7.0f ms  (%d runs)\n", name, v[1], median, v[NR], NR }'
}

pick() { awk -v key="$1_ms" '$1 == key { print $2 }' "$2"; }

lab_require
trap 'lab_down || exit 1' EXIT
trap 'exit 1' INT TERM HUP
lab_up
export XDG_DATA_HOME="$LAB_DIR/data"
export LAB_SERVER_ADDR LAB_PORT LAB_PIN LAB_USER LAB_PASSWORD LAB_OTP
mkdir -m 0700 "$LAB_DIR/tmp"

echo "load before: $(uptime)"
drive time-by-hand --times="$ROUNDS" 2> /dev/null > "$LAB_DIR/by_hand.out"
drive time-connect --times="$ROUNDS" 2> /dev/null > "$LAB_DIR/manager.out"
TMPDIR="$LAB_DIR/tmp" NUVRO_CLIENT="$CLIENT" lab_in_client \
  "$ROOT/tests/support/with_keyring.sh" node "$ROOT/bench/vpn_connect_client.js" "$ROUNDS" \
  2> "$LAB_DIR/client.err" > "$LAB_DIR/client.out" || { cat "$LAB_DIR/client.err" >&2; exit 1; }
echo "load after:  $(uptime)"

echo "connect:"
pick connect "$LAB_DIR/by_hand.out" | summary "  openconnect by hand, to an address"
pick connect "$LAB_DIR/manager.out" | summary "  Manager::Connect to \"connected\""
pick api_connect "$LAB_DIR/client.out" | summary "  POST /api/connect to \"connected\""
pick api_reply "$LAB_DIR/client.out" | summary "    POST /api/connect to its answer"
pick api_address "$LAB_DIR/client.out" | summary "    POST /api/connect to an address on utun77"
pick page_connect "$LAB_DIR/client.out" | summary "  page: Connect to CONNECTED"
pick page_address "$LAB_DIR/client.out" | summary "    page: Connect to an address on utun77"
echo "disconnect:"
pick disconnect "$LAB_DIR/by_hand.out" | summary "  openconnect by hand, SIGINT to its end"
pick gone "$LAB_DIR/by_hand.out" | summary "  openconnect by hand, to utun77 gone"
pick disconnect "$LAB_DIR/manager.out" | summary "  Manager::Disconnect to \"disconnected\""
pick gone "$LAB_DIR/manager.out" | summary "  Manager::Disconnect to utun77 gone"
pick api_disconnect "$LAB_DIR/client.out" | summary "  POST /api/disconnect to \"disconnected\""
pick api_gone "$LAB_DIR/client.out" | summary "  POST /api/disconnect to utun77 gone"
pick page_disconnect "$LAB_DIR/client.out" | summary "  page: ring to DISCONNECTED"

if [[ -z "${NO_IDLE:-}" ]]; then
  drive idle-cpu --seconds=60 2> /dev/null | grep idle_cpu_ms | sed 's/^/manager idle, disconnected: /'
  drive idle-cpu --seconds=60 --connect 2> /dev/null | grep idle_cpu_ms |
    sed 's/^/manager idle, tunnel up:    /'
fi
