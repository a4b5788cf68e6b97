#!/bin/bash
# Runs vpn_real.test.js with the tunnel lab of tests/vpn standing: node's test runner, and with
# it the client, Chromium and every ping, runs inside the lab's client namespace, which has no
# default route, with a keyring of its own. The lab comes down, and everything in it stops,
# whatever the test's outcome.
#   vpn_real.sh <node> <vpn_real.test.js>    (NUVRO_CLIENT and NUVRO_E2E_ARTIFACTS set)
set -euo pipefail

here=$(dirname "$(readlink -f "$0")")
source "$here/../vpn/tunnel_lab.sh"

lab_require
trap 'lab_down || exit 1' EXIT
trap 'exit 1' INT TERM HUP
lab_up

if [[ -n "$(lab_in_client ip -4 route show default)$(lab_in_client ip -6 route show default)" ]]; then
  lab_log "the client namespace has a default route: not starting"
  exit 1
fi

export LAB_SERVER_ADDR LAB_PORT LAB_PIN LAB_USER LAB_PASSWORD LAB_OTP LAB_POOL_PEER
# Temporary files live in the lab's folder, which lab_down removes even after an interruption.
mkdir -m 0700 "$LAB_DIR/tmp"
status=0
TMPDIR="$LAB_DIR/tmp" lab_in_client "$here/../support/with_keyring.sh" "$1" --test --test-timeout=180000 "$2" ||
  status=$?
if ((status)); then
  echo "ocserv log:"
  cat "$LAB_DIR/ocserv.log" || true
fi
exit "$status"
