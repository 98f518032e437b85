#!/usr/bin/env bash
# Builds the tests with a sanitizer and runs them under the test environment.
# Usage: scripts/run-sanitized.sh [--build-only] address|thread BUILD_DIR [TEST_REGEX]
# With TEST_REGEX only the matching test binaries are built and run; with --build-only nothing runs.
set -euo pipefail
build_only=0
if [ "${1:-}" = --build-only ]; then build_only=1; shift; fi
kind=$1 build=$2 only=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
supp="$here/sanitizers"

[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DSCREENTAKE_SANITIZE="$kind" -DSCREENTAKE_BENCH=OFF
if [ -n "$only" ]; then
  # A test's further runs (NAME_scale2, NAME_pipewire) are its own binary run again.
  mapfile -t targets < <(ctest --test-dir "$build" -N -R "$only" | sed -n 's/^ *Test *#[0-9]*: *//p' |
                         sed -E 's/_(scale[0-9]+|pipewire)$//' | sort -u)
  [ ${#targets[@]} -gt 0 ] || { echo "run-sanitized: no test matches '$only'" >&2; exit 1; }
  cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"
else
  cmake --build "$build" -j "${JOBS:-$(nproc)}"
fi
[ $build_only -eq 0 ] || exit 0

case "$kind" in
  address)
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:strict_init_order=1:allocator_may_return_null=1"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
    ;;
  thread)
    export TSAN_OPTIONS="suppressions=$supp/tsan.supp:print_suppressions=0:second_deadlock_stack=1:halt_on_error=0:allocator_may_return_null=1"
    export PULSE_CLIENTCONFIG="$supp/pulse-client.conf"
    ;;
  *) echo "run-sanitized: unknown sanitizer '$kind'" >&2; exit 2 ;;
esac
export SCREENTAKE_SANITIZER="$kind"
# Instrumented recordings run several times slower: two test environments at once at most, so that the
# real-time ones keep up.
cores=$(nproc)
export SCREENTAKE_TEST_ENVS=${SCREENTAKE_TEST_ENVS:-$(( cores >= 10 ? 2 : 1 ))}
if [ -n "$only" ]; then
  bash "$here/run-tests.sh" "$build" -R "$only"
else
  bash "$here/run-tests.sh" "$build"
fi
