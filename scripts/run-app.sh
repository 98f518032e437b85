#!/usr/bin/env bash
# Starts the recorder on the current display; makes sure the loop-back sound device exists first.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run-app: no display (DISPLAY is not set)" >&2
  exit 1
fi
[ -x "$here/loopback-device.sh" ] && "$here/loopback-device.sh" ensure || true
exec "$build/src/app/screentake"
