#!/usr/bin/env bash
# Starts the test environments, runs every test with ctest, stops the environments.
# Usage: scripts/run-tests.sh [BUILD_DIR [ctest arguments...]]
# Tests that need a display or a sound server each hold one of their own: SCREENTAKE_TEST_ENVS environments
# (Xvfb + sound server each; default one per 5 cores, at most 3) are handed out as ctest resources. The first
# one is also this shell's own (DISPLAY, PULSE_SERVER) and the only one with the second (PipeWire) server.
set -euo pipefail
build=${1:-build}
if [ $# -gt 0 ]; then shift; fi
here=$(cd "$(dirname "$0")" && pwd)
count=${SCREENTAKE_TEST_ENVS:-$(( $(nproc) / 5 ))}
[ "$count" -ge 1 ] || count=1
[ "$count" -le 3 ] || [ -n "${SCREENTAKE_TEST_ENVS:-}" ] || count=3

started=()
stop_all() { local d; for d in "${started[@]}"; do "$here/test-env.sh" stop "$d" || true; done; }
trap stop_all EXIT
eval "$("$here/test-env.sh" start)"
started+=("$SCREENTAKE_TEST_ENV")
export SCREENTAKE_TEST_X11_0="$DISPLAY $SCREENTAKE_TEST_ENV" SCREENTAKE_TEST_PULSE_0="$PULSE_SERVER"
pipewire_ids='' x11_ids='{"id":"0","slots":1}' pulse_ids='{"id":"0","slots":1}'
if [ -n "${SCREENTAKE_TEST_PIPEWIRE_SERVER:-}" ]; then
  export SCREENTAKE_TEST_PIPEWIRE_0="$SCREENTAKE_TEST_PIPEWIRE_SERVER"
  pipewire_ids='{"id":"0","slots":1}'
fi
kind=pulseaudio
[ "$SCREENTAKE_TEST_SOUND_SERVERS" != pipewire ] || kind=pipewire
for i in $(seq 1 $((count - 1))); do
  out=$(SCREENTAKE_TEST_SOUND=$kind "$here/test-env.sh" start)
  read -r display dir pulse < <(env -i bash -c "$out"'; echo "$DISPLAY $SCREENTAKE_TEST_ENV $PULSE_SERVER"')
  started+=("$dir")
  export "SCREENTAKE_TEST_X11_$i=$display $dir" "SCREENTAKE_TEST_PULSE_$i=$pulse"
  x11_ids+=",{\"id\":\"$i\",\"slots\":1}" pulse_ids+=",{\"id\":\"$i\",\"slots\":1}"
done
spec="$SCREENTAKE_TEST_ENV/resources.json"
printf '{"version":{"major":1,"minor":0},"local":[{"x11":[%s],"pulse":[%s],"pipewire":[%s]}]}\n' \
  "$x11_ids" "$pulse_ids" "$pipewire_ids" >"$spec"

# The PipeWire runs of the sound tests need the environment's PipeWire server beside the first one.
select=()
[ -n "${SCREENTAKE_TEST_PIPEWIRE_SERVER:-}" ] || select=(-LE pipewire)
log="$SCREENTAKE_TEST_ENV/ctest.log"
# A test that fails is run once more (SCREENTAKE_TEST_RETRIES=0: never): a recording test may miss a timing on a
# loaded machine. The tests that passed only on the second run are named at the end; a sanitizer report fails
# the run even then.
retries=${SCREENTAKE_TEST_RETRIES:-1}
repeat=()
[ "$retries" -eq 0 ] || repeat=(--repeat "until-pass:$((retries + 1))")
rc=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600 --resource-spec-file "$spec" \
  --output-log "$log" "${repeat[@]}" "${select[@]}" "$@" || rc=$?
mapfile -t failed_once < <(sed -nE 's/^.*Test +#[0-9]+: ([^ ]+) \.*\*\*\*.*$/\1/p' "$log" | sort -u)
if [ $rc -eq 0 ] && [ ${#failed_once[@]} -gt 0 ]; then
  echo "=== passed only on a second run: ${failed_once[*]} (their first output is above)"
fi
# Sanitizer reports are buried in the failing tests' output: their openings again, at the end.
if grep -qE '^(WARNING: ThreadSanitizer|==[0-9]+==ERROR: |.*runtime error: )' "$log"; then
  echo "=== sanitizer reports (first 30 lines of each) ==="
  awk '/^(WARNING: ThreadSanitizer|==[0-9]+==ERROR: )|runtime error: / {n = 30} n > 0 {print; n--}' "$log" | head -600
  [ $rc -ne 0 ] || rc=1
fi
exit $rc
