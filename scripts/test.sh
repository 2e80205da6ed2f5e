#!/usr/bin/env bash
# Everything a fresh Debian 12 machine needs, then the test stages, each run even when an
# earlier one failed:
#   suite     the whole test suite in build/
#   sanitize  the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer and
#             without precompiled headers, in build-asan/
#   fuzz      the fuzz harnesses, each for a bounded time (scripts/fuzz.sh)
# `--stage NAME` (repeatable) runs only those. The end shows one line per stage and, last, the
# tests of the suite stages as "tests: N passed, M failed"; the exit code is 0 only when every
# stage passed. TEST_JOBS tests at once (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."

ALL_STAGES=(suite sanitize fuzz)
usage() {
  echo "usage: scripts/test.sh [--stage suite|sanitize|fuzz]..."
}
stages=()
while [ $# -gt 0 ]; do
  case $1 in
    --stage)
      if [ $# -lt 2 ] || [[ ! " ${ALL_STAGES[*]} " == *" $2 "* ]]; then
        usage >&2
        exit 2
      fi
      stages+=("$2")
      shift 2
      ;;
    --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
if [ ${#stages[@]} -eq 0 ]; then stages=("${ALL_STAGES[@]}"); fi

scripts/install-deps.sh

RESULTS=$(mktemp -d)
trap 'rm -rf "$RESULTS"' EXIT

# Shows a command before running it, so that a stage can be repeated by hand.
show() {
  echo "+ $*"
  "$@"
}

# A test that fails is run once more before it counts: the server tests start real servers and
# clusters on a shared machine, and a loaded machine can miss a start-up deadline. A fault in
# the code fails both times. Leaves "total failed skipped" in $RESULTS/STAGE.
run_suite() { # stage, build folder
  local log=$RESULTS/$1.log status=0
  show ctest --test-dir "$2" --output-on-failure --parallel "${TEST_JOBS:-$(nproc)}" --timeout 600 \
    --repeat until-pass:2 2>&1 | tee "$log" || status=$?
  local total failed skipped
  total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -n 1)
  failed=$(sed -n 's/.* \([0-9]*\) tests failed out of [0-9]*$/\1/p' "$log" | tail -n 1)
  skipped=$(grep -c '^[[:space:]]*[0-9]* - .* (Skipped)$' "$log" || true)
  echo "${total:-0} ${failed:-0} ${skipped:-0}" >"$RESULTS/$1"
  if [ "${total:-0}" -eq 0 ]; then
    echo "test: no test ran in $2" >&2
    return 1
  fi
  return $status
}

stage_suite() {
  show scripts/build.sh
  run_suite suite "${BUILD_DIR:-build}"
}

# Any sanitizer finding fails its test (scripts/sanitizers/). Without precompiled headers, this
# build also fails where a file does not include what it uses.
stage_sanitize() {
  local dir=${SANITIZE_BUILD_DIR:-build-asan}
  show env BUILD_DIR="$dir" scripts/build.sh -DKFERROX_SANITIZE=address,undefined \
    -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DKFERROX_BUILD_BENCH=OFF
  show source scripts/sanitizers/env.sh
  run_suite sanitize "$dir"
}

stage_fuzz() {
  show scripts/fuzz.sh 2>&1 | tee "$RESULTS/fuzz.log"
}

for stage in "${stages[@]}"; do
  echo "== test: stage $stage"
  # A subshell of its own with -e in force: the first failing step ends this stage only.
  set +e
  (
    set -e
    "stage_$stage"
  )
  echo $? >"$RESULTS/$stage.status"
  set -e
done

echo "== test: summary"
passed=0 failed=0 failures=0
for stage in "${stages[@]}"; do
  status=$(cat "$RESULTS/$stage.status")
  counts=""
  if [ -f "$RESULTS/$stage" ]; then
    read -r total bad skipped <"$RESULTS/$stage"
    passed=$((passed + total - bad - skipped))
    failed=$((failed + bad))
    counts=": $((total - bad - skipped)) passed, $bad failed, $skipped skipped of $total tests"
  elif [ "$stage" = fuzz ]; then
    ran=$(sed -n 's/^fuzz: \([0-9]* harnesses, .*\)$/\1/p' "$RESULTS/fuzz.log" | tail -n 1)
    findings=$(grep -c '^fuzz: .*: FINDING' "$RESULTS/fuzz.log" || true)
    if [ -n "$ran" ]; then
      counts=": $ran"
    elif [ "$findings" -gt 0 ]; then
      counts=": harnesses with findings: $findings"
    fi
  elif [ "$status" -ne 0 ]; then
    counts=": the build failed, no test ran"
  fi
  if [ "$status" -eq 0 ]; then
    echo "$stage: passed$counts"
  else
    echo "$stage: FAILED (exit $status)$counts"
    failures=$((failures + 1))
  fi
done
if [ $failures -gt 0 ]; then
  echo "test: $failures of ${#stages[@]} stages failed"
fi
echo "tests: $passed passed, $failed failed"
[ $failures -eq 0 ]
