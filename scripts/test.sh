#!/usr/bin/env bash
# Everything a fresh Debian 12 machine needs, then the whole test suite, then the same suite built
# with the sanitizers, then the fuzz harnesses, each run for a bounded time (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

# A test that fails is run once more before it counts: the server tests start real servers and
# clusters on a shared machine, and a loaded machine can miss a start-up deadline. A fault in
# the code fails both times.
run_suite() { # build folder
  (
    cd "$1"
    ctest --output-on-failure --parallel "$(nproc)" --timeout 600 --repeat until-pass:2
  )
}
run_suite "${BUILD_DIR:-build}"

# The suite again with AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer; any
# finding fails its test (scripts/sanitizers/). This is also the build without precompiled
# headers, which fails where a file does not include what it uses.
SANITIZE_BUILD_DIR=${SANITIZE_BUILD_DIR:-build-asan}
BUILD_DIR=$SANITIZE_BUILD_DIR scripts/build.sh -DKFERROX_SANITIZE=address,undefined \
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DKFERROX_BUILD_BENCH=OFF
(
  source scripts/sanitizers/env.sh
  run_suite "$SANITIZE_BUILD_DIR"
)

scripts/fuzz.sh
