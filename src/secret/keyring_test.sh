#!/bin/sh
# Runs the keyring tests without ever touching the user's own keyring, in four worlds: a
# private session bus with a keyring daemon of its own, unlocked and then locked; a private
# bus with no Secret Service; one whose Secret Service cannot start; and no bus at all. A
# temporary folder stands for HOME; the daemon and the buses end with the run.
# Usage: keyring_test.sh TEST_BINARY
# (keyring_test.sh --on-bus WORLD TEST_BINARY is the half that runs inside a bus.)
set -eu

keyring_ready() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
    grep -q 'boolean true'
}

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
  if [ "$world" != keyring ]; then
    run_world "$world" 'NoKeyring.*'
    exit
  fi
  printf 'keyring-test' |
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$HOME/keyring.log" 2>&1 &
  daemon=$!
  trap 'kill "$daemon" 2>/dev/null || true; wait "$daemon" || true' EXIT
  tries=0
  until keyring_ready; do
    tries=$((tries + 1))
    if [ "$tries" -ge 100 ] || ! kill -0 "$daemon" 2>/dev/null; then
      echo "the keyring daemon did not come up:" >&2
      cat "$HOME/keyring.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  run_world keyring 'Keyring.*'
  run_world locked-keyring 'LockedKeyring.*'
  exit
fi

bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" \
  XDG_CACHE_HOME="$HOME/.cache" XDG_RUNTIME_DIR="$work/run"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" \
  "$work/no-services" "$work/broken-services"
chmod 700 "$XDG_RUNTIME_DIR"

# A session bus that starts only the services in $1, so no keyring of the system's is started.
bus_config() {
  cat <<CONFIG
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$1</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONFIG
}
bus_config "$work/no-services" >"$work/plain-bus.conf"
bus_config "$work/broken-services" >"$work/broken-bus.conf"
printf '[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/false\n' \
  >"$work/broken-services/org.freedesktop.secrets.service"

on_bus() {
  dbus-run-session --config-file="$1" -- sh "$0" --on-bus "$2" "$bin"
}
on_bus "$work/plain-bus.conf" keyring
on_bus "$work/plain-bus.conf" no-service
on_bus "$work/broken-bus.conf" broken-service
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" run_world no-bus 'NoKeyring.*'
