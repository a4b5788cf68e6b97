#!/usr/bin/env bash
# Installs the Debian packages a task needs, skipping those already present.
# Usage: scripts/deps.sh build|test|bench
set -euo pipefail

build=(g++ cmake ninja-build pkg-config ccache
       libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
       libssl-dev libre2-dev libcurl4-openssl-dev libsecret-1-dev)
test=(libgtest-dev libgmock-dev dbus gnome-keyring libsecret-tools chromium openssl)
bench=(nginx-light wrk procps)

case "${1:-build}" in
  build) want=("${build[@]}") ;;
  test) want=("${build[@]}" "${test[@]}") ;;
  bench) want=("${build[@]}" "${bench[@]}") ;;
  *) echo "usage: $0 build|test|bench" >&2; exit 2 ;;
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
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
