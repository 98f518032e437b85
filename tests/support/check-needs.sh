#!/usr/bin/env bash
# A test binary started by hand knows its needs from its build: with the display it needs gone it fails with
# a clear message; with the display there it runs on it (not offscreen), with no variable from ctest.
set -u
probe=$1
out=$(env -u SCREENTAKE_TEST_NEEDS -u QT_QPA_PLATFORM DISPLAY=:9997 "$probe" 2>&1)
rc=$?
if [ $rc -eq 0 ] || ! grep -q "needs the test environment's X display" <<<"$out"; then
  echo "without a display: exit $rc, want a failure naming the display; output:"; echo "$out"; exit 1
fi
out=$(env -u SCREENTAKE_TEST_NEEDS -u QT_QPA_PLATFORM "$probe" 2>&1)
rc=$?
if [ $rc -ne 0 ]; then
  echo "on the test display: exit $rc; output:"; echo "$out"; exit 1
fi
