#!/usr/bin/env bash
# Configures and builds the project into build/ (Ninja, ccache when present). Arguments go to
# the first configuration of BUILD_DIR; BUILD_TARGET builds one target instead of all;
# BUILD_JOBS compile jobs at once (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# ccache hashes paths relative to the source root, so a clone at another place reuses what
# any other clone stored.
export CCACHE_BASEDIR=$PWD
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja "$@"
fi
cmake --build "$BUILD_DIR" --parallel "${BUILD_JOBS:-$(nproc)}" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
