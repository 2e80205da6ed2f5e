#!/usr/bin/env bash
# Everything a fresh Debian 12 machine needs, then the whole test suite, then the fuzz
# harnesses, each run for a bounded time (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
(
  cd "${BUILD_DIR:-build}"
  # A test that fails is run once more before it counts: the server tests start real servers and
  # clusters on a shared machine, and a loaded machine can miss a start-up deadline. A fault in
  # the code fails both times.
  ctest --output-on-failure --parallel "$(nproc)" --timeout 600 --repeat until-pass:2
)
scripts/fuzz.sh
