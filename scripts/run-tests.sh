#!/usr/bin/env bash
# Runs the tests of a build folder through ctest, whose closing summary tells the result.
# Usage: run-tests.sh [BUILD_DIR [CTEST_ARGS...]], e.g. -R to pick suites.
set -euo pipefail
build_dir=${1:-build}
shift $(( $# > 0 ? 1 : 0 ))
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --timeout 300 "$@"
