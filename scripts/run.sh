#!/usr/bin/env bash
# Builds the client (release) and runs it: with a window where there is a display,
# headless (-serve, the address printed on standard error) where there is none.
# Extra arguments go to the client.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
scripts/npm.sh
cmake --preset release >/dev/null
cmake --build --preset release --target nuvro-client
mode=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then mode=(-serve); fi
exec build/release/src/app/nuvro-client "${mode[@]}" "$@"
