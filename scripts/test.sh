#!/usr/bin/env bash
# Builds everything with the tests (debug) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/check_layers.sh
scripts/deps.sh test
scripts/npm.sh
cmake --preset debug >/dev/null
cmake --build --preset debug
# The release configuration is what scripts/run.sh builds: it must configure too.
cmake --preset release >/dev/null
ctest --preset debug "$@"
# The unit and integration tests again under AddressSanitizer and UndefinedBehaviorSanitizer;
# the preset leaves out the browser and real-tunnel tests, which run on the debug build above.
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan
# A few seconds of each fuzz target from its seeds, in a folder of its own for this run.
fuzz_corpus=$(mktemp -d)
trap 'rm -rf "$fuzz_corpus"' EXIT
NUVRO_FUZZ_CORPUS=$fuzz_corpus fuzz/run.sh 5
# clang-tidy's checks (.clang-tidy) over every source file under src/, on the debug build's
# compile commands.
run-clang-tidy-19 -p build/debug -j 2 -quiet "$PWD/src/"
