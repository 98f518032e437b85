#!/usr/bin/env bash
# Test environment: Xvfb (+ compositing manager + tray host) and a private PulseAudio daemon with the
# stand-in devices. Usage:
#   eval "$(scripts/test-env.sh start)"   # prints the exports, leaves the servers running
#   scripts/test-env.sh stop              # stops what start began (reads $SCREENTAKE_TEST_ENV)
set -euo pipefail

cmd=${1:-}

free_display() {
  local n
  for n in $(seq 90 190); do
    [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ] || { echo "$n"; return; }
  done
  echo "test-env: no free X display" >&2; exit 1
}

wait_for() { # seconds, command...
  local t=$1; shift
  local i
  for i in $(seq 1 $((t * 20))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  return 1
}

start() {
  local dir; dir=$(mktemp -d /tmp/screentake-env.XXXXXX)
  local log="$dir/log"; mkdir -p "$log"
  local n; n=$(free_display)

  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$log/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  if ! wait_for 10 env DISPLAY=":$n" xdpyinfo; then
    echo "test-env: Xvfb :$n did not start (see $log/xvfb.log)" >&2; exit 1
  fi
  DISPLAY=":$n" xcompmgr >"$log/xcompmgr.log" 2>&1 &
  echo $! >"$dir/xcompmgr.pid"
  DISPLAY=":$n" trayer --edge top --align right --widthtype pixel --width 120 --height 24 \
    >"$log/trayer.log" 2>&1 &
  echo $! >"$dir/trayer.pid"

  local pulse="$dir/pulse"; mkdir -p "$pulse/runtime" "$pulse/state" "$pulse/home"
  local sock="$pulse/native"
  HOME="$pulse/home" PULSE_RUNTIME_PATH="$pulse/runtime" PULSE_STATE_PATH="$pulse/state" \
  XDG_RUNTIME_DIR="$pulse/runtime" DISPLAY= \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no --system=false \
      --log-target=stderr \
      -L "module-native-protocol-unix auth-anonymous=1 socket=$sock" \
      -L "module-null-sink sink_name=BuiltinOutput rate=44100 channels=2 sink_properties=\"device.description='Built-in Output' device.bus=pci device.form_factor=internal\"" \
      -L "module-null-sink sink_name=BlackHole2ch_UID rate=44100 channels=2 sink_properties=\"device.description='BlackHole 2ch'\"" \
      -L "module-sine-source source_name=BuiltinMicrophone rate=44100 frequency=440 source_properties=\"device.description='Built-in Microphone' device.bus=pci device.form_factor=internal\"" \
      >"$log/pulse.log" 2>&1 &
  echo $! >"$dir/pulse.pid"
  if ! wait_for 10 env PULSE_SERVER="unix:$sock" pactl info; then
    echo "test-env: PulseAudio did not start (see $log/pulse.log)" >&2; exit 1
  fi
  PULSE_SERVER="unix:$sock" pactl set-default-sink BuiltinOutput
  PULSE_SERVER="unix:$sock" pactl set-default-source BuiltinMicrophone

  cat <<OUT
export SCREENTAKE_TEST_ENV='$dir'
export DISPLAY=':$n'
export PULSE_SERVER='unix:$sock'
export SCREENTAKE_TEST_X11=1
export SCREENTAKE_TEST_PULSE=1
OUT
}

stop() {
  local dir=${SCREENTAKE_TEST_ENV:-${2:-}}
  [ -n "$dir" ] && [ -d "$dir" ] || { echo "test-env: nothing to stop" >&2; return 0; }
  local p
  for p in trayer xcompmgr pulse xvfb; do
    [ -f "$dir/$p.pid" ] && kill "$(cat "$dir/$p.pid")" 2>/dev/null || true
  done
  sleep 0.2
  for p in trayer xcompmgr pulse xvfb; do
    [ -f "$dir/$p.pid" ] && kill -9 "$(cat "$dir/$p.pid")" 2>/dev/null || true
  done
  rm -rf "$dir"
}

case "$cmd" in
  start) start ;;
  stop) stop "$@" ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
