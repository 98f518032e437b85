#!/usr/bin/env bash
# The loop-back sound device: a null sink "BlackHole2ch_UID" described "BlackHole 2ch" in the user's running
# sound server (PulseAudio, or PipeWire's pulse server). Whatever is played into it comes back on its monitor,
# which the recorder takes as system sound.
#   scripts/loopback-device.sh ensure   # creates it unless it exists (idempotent)
# It lives until the sound server restarts; `make run` ensures it each time.
set -euo pipefail

name=BlackHole2ch_UID
description="BlackHole 2ch"

ensure() {
  command -v pactl >/dev/null || { echo "loopback-device: pactl not found (pulseaudio-utils)" >&2; exit 1; }
  local sinks
  if ! sinks=$(pactl list short sinks 2>/dev/null); then
    echo "loopback-device: no sound server reachable (PulseAudio or PipeWire's pulse server)" >&2
    exit 1
  fi
  if awk -v n="$name" '$2 == n { found = 1 } END { exit !found }' <<<"$sinks"; then
    echo "loopback-device: \"$description\" exists"
    return 0
  fi
  pactl load-module module-null-sink sink_name="$name" rate=44100 channels=2 \
    sink_properties="\"device.description='$description'\"" >/dev/null
  echo "loopback-device: made \"$description\" ($name)"
}

case "${1:-}" in
  ensure) ensure ;;
  *) echo "usage: $0 ensure" >&2; exit 2 ;;
esac
