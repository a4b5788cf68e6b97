#!/usr/bin/env bash
# Builds everything with the tests (debug) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
scripts/npm.sh
cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug "$@"
