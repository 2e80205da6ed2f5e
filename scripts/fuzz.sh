#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ (clang, into build-fuzz/) and runs each for a bounded
# time from its seeds: the committed corpus/<name>/ and what fuzz-seed-writer makes. Any
# finding (a crash, a sanitizer report, a leak, a time-out) fails the run and leaves the input
# that caused it in build-fuzz/findings/. FUZZ_SECONDS per harness (default 25), FUZZ_JOBS
# harnesses at once (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
FUZZ_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-25}
# A fixed seed makes the test command's runs repeat one another; FUZZ_SEED=0 lets libFuzzer
# pick a new one for a wider search by hand.
SEED=${FUZZ_SEED:-1}
JOBS=${FUZZ_JOBS:-$(nproc)}

BUILD_DIR=$FUZZ_DIR BUILD_TARGET=fuzzers scripts/build.sh -DCMAKE_CXX_COMPILER=clang++ -DKFERROX_FUZZ=ON -DKFERROX_WITH_WIDGETS=OFF \
  -DKFERROX_BUILD_TESTS=OFF -DKFERROX_BUILD_BENCH=OFF -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON

BIN=$ROOT/$FUZZ_DIR/bin
rm -rf "$FUZZ_DIR/seeds" "$FUZZ_DIR/work" "$FUZZ_DIR/findings" "$FUZZ_DIR/logs"
mkdir -p "$FUZZ_DIR/seeds" "$FUZZ_DIR/work" "$FUZZ_DIR/findings" "$FUZZ_DIR/logs"
"$BIN/fuzz-seed-writer" "$FUZZ_DIR/seeds"

source scripts/sanitizers/env.sh

run_one() { # harness name
  local name=$1 seeds=()
  for dir in "fuzz/corpus/$name" "$FUZZ_DIR/seeds/$name"; do
    if [ -d "$dir" ]; then seeds+=("$dir"); fi
  done
  mkdir -p "$FUZZ_DIR/work/$name"
  if "$BIN/fuzz-$name" -seed="$SEED" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$FUZZ_DIR/findings/$name-" \
    "$FUZZ_DIR/work/$name" "${seeds[@]}" >"$FUZZ_DIR/logs/$name.log" 2>&1; then
    echo "fuzz: $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$FUZZ_DIR/logs/$name.log" |
      grep -o '[0-9]*$') runs, no findings"
  else
    echo "fuzz: $name: FINDING; see $FUZZ_DIR/logs/$name.log and $FUZZ_DIR/findings/" >&2
    tail -40 "$FUZZ_DIR/logs/$name.log" >&2
    return 1
  fi
}
export -f run_one
export BIN FUZZ_DIR SECONDS_EACH SEED

names=()
for harness in "$BIN"/fuzz-*; do
  name=${harness##*/fuzz-}
  if [ "$name" != seed-writer ]; then names+=("$name"); fi
done
printf '%s\n' "${names[@]}" | xargs -P "$JOBS" -I{} bash -c 'run_one {}'
echo "fuzz: ${#names[@]} harnesses, ${SECONDS_EACH} s each, no findings"
