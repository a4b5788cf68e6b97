#!/usr/bin/env bash
# Builds the fuzz targets (the `fuzz` preset) and fuzzes each for the given seconds
# (default 60), all targets unless some are named. Each starts from its seeds in
# fuzz/corpus/<target>/, copied, so the repository's corpus stays as it is; what a run finds
# new is kept in $NUVRO_FUZZ_CORPUS/<target>/ (default build/fuzz/corpus) for the next run,
# and a crash stops the script with the reproducer under build/fuzz/crashes/.
# Usage: fuzz/run.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=60
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then seconds=$1; shift; fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

mkdir -p build/fuzz/crashes
for target in "${targets[@]}"; do
  work=${NUVRO_FUZZ_CORPUS:-build/fuzz/corpus}/$target
  mkdir -p "$work"
  cp -n fuzz/corpus/"$target"/* "$work"/
  echo "fuzzing $target for ${seconds}s" >&2
  build/fuzz/fuzz/"${target}"_fuzz -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build/fuzz/crashes/"$target"- "$work" 2>build/fuzz/"$target".log ||
    { tail -n 60 build/fuzz/"$target".log >&2; exit 1; }
  grep -E '^stat::number_of_executed_units|^Done' build/fuzz/"$target".log >&2 || true
done
