#!/bin/sh
# Runs the keyring tests without ever touching the user's own keyring, in four worlds: a
# private session bus with a keyring daemon of its own, unlocked and then locked; a private
# bus with no Secret Service; one whose Secret Service cannot start; and no bus at all. A
# temporary folder stands for HOME; the daemon and the buses end with the run.
# Usage: keyring_test.sh TEST_BINARY
# (--on-bus WORLD TEST_BINARY and --in-keyring TEST_BINARY are the halves that run inside.)
set -eu

# Runs the tests that the filter $2 picks in world $1; a filter that picks none is an error.
run_world() {
  if ! "$bin" --gtest_list_tests --gtest_filter="$2" | grep -q '^  '; then
    echo "no test matches $2" >&2
    exit 1
  fi
  NUVRO_SECRET_WORLD=$1 "$bin" --gtest_filter="$2"
}

if [ "$1" = --on-bus ]; then
  world=$2 bin=$3
  run_world "$world" 'NoKeyring.*'
  exit
fi
if [ "$1" = --in-keyring ]; then
  bin=$2
  run_world keyring 'Keyring.*'
  run_world locked-keyring 'LockedKeyring.*'
  exit
fi

bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
support="$(dirname "$0")/../../tests/support"
. "$support/private_session.sh"
private_folders "$work"
mkdir "$work/no-services" "$work/broken-services"
private_bus_config "$work" "$work/no-services" >"$work/plain-bus.conf"
private_bus_config "$work" "$work/broken-services" >"$work/broken-bus.conf"
printf '[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/false\n' \
  >"$work/broken-services/org.freedesktop.secrets.service"

on_bus() {
  dbus-run-session --config-file="$1" -- sh "$0" --on-bus "$2" "$bin"
}
"$support/with_keyring.sh" sh "$0" --in-keyring "$bin"
on_bus "$work/plain-bus.conf" no-service
on_bus "$work/broken-bus.conf" broken-service
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" run_world no-bus 'NoKeyring.*'
