#!/usr/bin/env bash
# Runs every benchmark under the test environment and prints their figures.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
eval "$("$here/test-env.sh" start)"
trap '"$here/test-env.sh" stop' EXIT
# A benchmark that fails does not keep the others from running; the run still fails.
status=0
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || status=1
done
exit $status
