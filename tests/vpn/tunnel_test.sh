#!/bin/bash
# The real tunnel: the VPN manager connects through sudo, this build's runner and Debian's
# openconnect to a real ocserv, all inside the lab of tunnel_lab.sh.
#   tunnel_test.sh <vpn_tunnel_driver>
set -euo pipefail

DRIVER=$(readlink -f "$1")
source "$(dirname "$0")/tunnel_lab.sh"

failures=0
check() {
  local name=$1
  shift
  if "$@"; then
    echo "PASS $name"
  else
    echo "FAIL $name"
    failures=$((failures + 1))
  fi
}

# Runs the driver in the client namespace; exec, so that a background driver's pid is $!.
drive() {
  local scenario=$1
  shift
  exec ip netns exec "$LAB_CLIENT_NS" "$DRIVER" "$scenario" --server="$LAB_SERVER_ADDR:$LAB_PORT" \
    --user="$LAB_USER" --password="$LAB_PASSWORD" --otp="$LAB_OTP" --pin="$LAB_PIN" --sudo "$@"
}

in_subshell() { ("$@"); }

# Killing the client takes the tunnel down: the runner sees its input end.
killed_client_ends_tunnel() {
  (drive hold) > "$LAB_DIR/hold.out" 2>&1 &
  local pid=$! i
  for i in $(seq 300); do
    grep -q '^connected' "$LAB_DIR/hold.out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q '^connected' "$LAB_DIR/hold.out"; then
    cat "$LAB_DIR/hold.out"
    kill -KILL "$pid" 2>/dev/null || true
    return 1
  fi
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  for i in $(seq 100); do
    if lab_tunnel_gone && [[ -z "$(ip netns pids "$LAB_CLIENT_NS")" ]]; then
      echo "tunnel down $((i * 100)) ms after the client was killed"
      return 0
    fi
    sleep 0.1
  done
  echo "still up 10 s after the client was killed"
  return 1
}

lab_require
trap 'lab_down || exit 1' EXIT
trap 'exit 1' INT TERM HUP
lab_up
export XDG_DATA_HOME="$LAB_DIR/data"

check "connect, traffic, latency, disconnect" in_subshell drive up-down --peer="$LAB_POOL_PEER"
check "wrong password" in_subshell drive expect-error --password=wrong-password \
  --message="openconnect exited: exit status 1"
check "wrong certificate pin" in_subshell drive expect-error \
  --pin="pin-sha256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=" \
  --message="openconnect exited: exit status 1"
check "killed client" killed_client_ends_tunnel
check "no tunnel left" lab_tunnel_gone

if ((failures)); then
  echo "ocserv log:"
  cat "$LAB_DIR/ocserv.log" || true
  exit 1
fi
