#!/bin/sh
# Runs a command with a keyring of its own: a temporary HOME and XDG folders, a private
# D-Bus session bus that starts no service by itself, and an unlocked gnome-keyring-daemon
# on it (password "test"). The user's own bus and keyring are never touched; the daemon, the
# bus and the folders end with the command. Exits with the command's status.
# Usage: with_keyring.sh COMMAND [ARGS...]
set -eu

if [ "${1:-}" = --inside ]; then
  shift
  printf 'test' | gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$HOME/keyring.log" 2>&1 &
  daemon=$!
  trap 'kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true' EXIT
  tries=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q 'boolean true'; do
    tries=$((tries + 1))
    if [ "$tries" -ge 100 ] || ! kill -0 "$daemon" 2>/dev/null; then
      echo "the keyring daemon did not come up:" >&2
      cat "$HOME/keyring.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  "$@"
  exit
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/private_session.sh"
private_folders "$work"
# No service folder: only the daemon started here can answer for the keyring.
mkdir "$work/no-services"
private_bus_config "$work" "$work/no-services" >"$work/bus.conf"
dbus-run-session --config-file="$work/bus.conf" -- "$0" --inside "$@"
