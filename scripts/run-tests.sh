#!/usr/bin/env bash
# Starts the test environment, runs every test with ctest, stops the environment.
# Usage: scripts/run-tests.sh [BUILD_DIR [ctest arguments...]]
set -euo pipefail
build=${1:-build}
if [ $# -gt 0 ]; then shift; fi
here=$(cd "$(dirname "$0")" && pwd)
eval "$("$here/test-env.sh" start)"
trap '"$here/test-env.sh" stop' EXIT
# The PipeWire runs of the sound tests need the environment's PipeWire server beside the first one.
select=()
[ -n "${SCREENTAKE_TEST_PIPEWIRE_SERVER:-}" ] || select=(-LE pipewire)
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600 "${select[@]}" "$@"
