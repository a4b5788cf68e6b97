#!/usr/bin/env bash
# Installs the Debian packages a task needs, skipping those already present, before anything
# of the task runs. No package's service starts at install.
# Usage: scripts/deps.sh run|test|bench
set -euo pipefail

build=(g++ cmake ninja-build pkg-config ccache
       libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
       libssl-dev libre2-dev libcurl4-openssl-dev libsecret-1-dev)
# What the client runs: the VPN (sudo, openconnect and its routing script), the tunnel's ping,
# the browser opener, colour emoji for the chat's emoji grid and messages, the table of media
# types by file extension that shared files are typed with.
run=(sudo openconnect vpnc-scripts iputils-ping xdg-utils fonts-noto-color-emoji media-types)
# The tunnel lab of tests/vpn, for the tunnel tests and the VPN benchmark; unshare and mount
# give a test a mount namespace of its own.
lab=(ocserv iproute2 openssl util-linux mount)
test=(libgtest-dev libgmock-dev dbus gnome-keyring libsecret-tools chromium
      clang-19 libclang-rt-19-dev clang-tidy-19)
# The proxy benchmark keeps its password in a keyring of its own, as the tests do.
bench=(nginx-light wrk procps curl dbus gnome-keyring libsecret-tools)

case "${1:-run}" in
  run) want=("${build[@]}" "${run[@]}") ;;
  test) want=("${build[@]}" "${run[@]}" "${lab[@]}" "${test[@]}") ;;
  bench) want=("${build[@]}" "${run[@]}" "${lab[@]}" "${bench[@]}") ;;
  *) echo "usage: $0 run|test|bench" >&2; exit 2 ;;
esac

missing=()
for pkg in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
# Node.js and npm (the interface's fonts at build time, fakes and browser tests) count when
# present from any source; Debian's own packages are the fallback.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# A policy that refuses every service start (ocserv's, nginx's, the system bus's), unless the
# machine has a policy of its own.
if [ ! -e /usr/sbin/policy-rc.d ]; then
  trap 'rm -f /usr/sbin/policy-rc.d' EXIT
  printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
  chmod 0755 /usr/sbin/policy-rc.d
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
