#!/usr/bin/env bash
# Builds everything with the tests under AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test there: unit, integration, interface, browser and real-tunnel tests. Then a
# few seconds of each fuzz target and clang-tidy. One sanitized build instead of a plain one
# and a sanitized one keeps the run short on two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/check_layers.sh
scripts/deps.sh test
scripts/npm.sh
cmake --preset asan >/dev/null
cmake --build --preset asan
# The release configuration is what scripts/run.sh builds: it must configure too.
cmake --preset release >/dev/null
ctest --preset asan "$@"
# A few seconds of each fuzz target from its seeds, in a folder of its own for this run.
fuzz_corpus=$(mktemp -d)
trap 'rm -rf "$fuzz_corpus"' EXIT
NUVRO_FUZZ_CORPUS=$fuzz_corpus fuzz/run.sh 5
# clang-tidy's checks (.clang-tidy) over every source file under src/, on the build's
# compile commands.
run-clang-tidy-19 -p build/asan -j 2 -quiet "$PWD/src/"
