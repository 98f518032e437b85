#!/usr/bin/env bash
# Test environment: Xvfb (+ compositing manager + tray host) and private sound servers with the stand-in
# devices: a PulseAudio daemon, PipeWire with its pulse server, or both. Usage:
#   eval "$(scripts/test-env.sh start)"   # prints the exports, leaves the servers running
#   scripts/test-env.sh stop [DIR]        # stops what start began (DIR, else $SCREENTAKE_TEST_ENV)
# Which sound servers: $SCREENTAKE_TEST_SOUND (pulseaudio, pipewire or both), else scripts/sound-servers.sh
# decides. The first one started is PULSE_SERVER; with both, the PipeWire one is SCREENTAKE_TEST_PIPEWIRE_SERVER.
set -euo pipefail

cmd=${1:-}
here=$(cd "$(dirname "$0")" && pwd)

wait_for() { # seconds, command...
  local t=$1; shift
  local i
  for i in $(seq 1 $((t * 20))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  return 1
}

# The stand-in devices' properties.
output_props="device.description='Built-in Output' device.bus=pci device.form_factor=internal"
loopback_props="device.description='BlackHole 2ch'"
mic_props="device.description='Built-in Microphone' device.bus=pci device.form_factor=internal"

start_pulseaudio() { # dir log -> prints the socket
  local dir=$1 log=$2
  local pulse="$dir/pulse"; mkdir -p "$pulse/runtime" "$pulse/state" "$pulse/home"
  local sock="$pulse/native"
  HOME="$pulse/home" PULSE_RUNTIME_PATH="$pulse/runtime" PULSE_STATE_PATH="$pulse/state" \
  XDG_RUNTIME_DIR="$pulse/runtime" DISPLAY= \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no --system=false \
      --log-target=stderr \
      -L "module-native-protocol-unix auth-anonymous=1 socket=$sock" \
      -L "module-null-sink sink_name=BuiltinOutput rate=44100 channels=2 sink_properties=\"$output_props\"" \
      -L "module-null-sink sink_name=BlackHole2ch_UID rate=44100 channels=2 sink_properties=\"$loopback_props\"" \
      -L "module-sine-source source_name=BuiltinMicrophone rate=44100 frequency=440 source_properties=\"$mic_props\"" \
      >"$log/pulse.log" 2>&1 &
  echo $! >"$dir/pulse.pid"
  if ! wait_for 10 env PULSE_SERVER="unix:$sock" pactl info; then
    echo "test-env: PulseAudio did not start (see $log/pulse.log)" >&2; exit 1
  fi
  PULSE_SERVER="unix:$sock" pactl set-default-sink BuiltinOutput >&2
  PULSE_SERVER="unix:$sock" pactl set-default-source BuiltinMicrophone >&2
  echo "unix:$sock"
}

# PipeWire, WirePlumber (hardware monitors off) and the pulse server, on a private session bus. The stand-in
# microphone is a pipe source fed an endless 440 Hz sine in blocks of 1024 samples, each one atomic write (PipeWire has no sine source module).
start_pipewire() { # dir log -> prints the socket
  local dir=$1 log=$2
  local pw="$dir/pipewire"
  mkdir -p "$pw/run" "$pw/home" "$pw/state" "$pw/config/wireplumber/main.lua.d" "$pw/config/wireplumber/bluetooth.lua.d"
  chmod 700 "$pw/run"
  printf '%s\n' "alsa_monitor.enabled = false" "v4l2_monitor.enabled = false" "libcamera_monitor.enabled = false" \
    >"$pw/config/wireplumber/main.lua.d/90-screentake-test.lua"
  echo "bluez_monitor.enabled = false" >"$pw/config/wireplumber/bluetooth.lua.d/90-screentake-test.lua"
  local -a penv=(env XDG_RUNTIME_DIR="$pw/run" HOME="$pw/home" XDG_CONFIG_HOME="$pw/config"
                 XDG_STATE_HOME="$pw/state" DISPLAY= DBUS_SESSION_BUS_ADDRESS="unix:path=$pw/run/bus")
  "${penv[@]}" dbus-daemon --session --address="unix:path=$pw/run/bus" --fork --print-pid=1 >"$dir/dbus.pid" \
    2>"$log/dbus.log"
  "${penv[@]}" pipewire >"$log/pipewire.log" 2>&1 &
  echo $! >"$dir/pipewire.pid"
  # WirePlumber gives up at once ("Failed to connect to PipeWire") when the daemon's socket is not there yet.
  if ! wait_for 10 test -S "$pw/run/pipewire-0"; then
    echo "test-env: PipeWire did not start (see $log/pipewire.log)" >&2; exit 1
  fi
  "${penv[@]}" wireplumber >"$log/wireplumber.log" 2>&1 &
  echo $! >"$dir/wireplumber.pid"
  if ! wait_for 10 sh -c '"$@" pw-cli ls Metadata | grep -q "\"default\""' sh "${penv[@]}"; then
    echo "test-env: WirePlumber did not start (see $log/wireplumber.log)" >&2; exit 1
  fi
  "${penv[@]}" pipewire-pulse >"$log/pipewire-pulse.log" 2>&1 &
  echo $! >"$dir/pipewire-pulse.pid"
  local server="unix:$pw/run/pulse/native"
  local -a pactl=("${penv[@]}" PULSE_SERVER="$server" pactl)
  if ! wait_for 10 "${pactl[@]}" info; then
    echo "test-env: PipeWire's pulse server did not start (see $log/pipewire-pulse.log)" >&2; exit 1
  fi
  "${pactl[@]}" load-module module-null-sink sink_name=BuiltinOutput rate=44100 channels=2 \
    "sink_properties=\"$output_props\"" >/dev/null
  "${pactl[@]}" load-module module-null-sink sink_name=BlackHole2ch_UID rate=44100 channels=2 \
    "sink_properties=\"$loopback_props\"" >/dev/null
  "${pactl[@]}" load-module module-pipe-source source_name=BuiltinMicrophone "file=$pw/microphone" \
    format=float32le rate=44100 channels=1 "source_properties=\"$mic_props\"" >/dev/null
  ffmpeg -nostdin -loglevel error -re -f lavfi -i "aevalsrc=0.4*sin(440*2*PI*t):s=44100:n=1024" -f f32le -ac 1 \
    -ar 44100 -y "$pw/microphone" >"$log/microphone.log" 2>&1 &
  echo $! >"$dir/microphone.pid"
  "${pactl[@]}" set-default-sink BuiltinOutput >&2
  "${pactl[@]}" set-default-source BuiltinMicrophone >&2
  if ! wait_for 5 sh -c '"$@" info | grep -q "Default Source: BuiltinMicrophone"' sh "${pactl[@]}"; then
    echo "test-env: PipeWire's stand-in devices are not the defaults (see $log)" >&2; exit 1
  fi
  echo "$server"
}

start() {
  local dir; dir=$(mktemp -d /tmp/screentake-env.XXXXXX)
  local log="$dir/log"; mkdir -p "$log"
  # A start that fails stops what it began and keeps the logs.
  trap "stop_daemons '$dir'" EXIT
  # Xvfb picks a free display number itself (-displayfd): runs started side by side never race for one.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$dir/display" >"$log/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  if ! wait_for 10 grep -q '[0-9]' "$dir/display"; then
    echo "test-env: Xvfb did not start (see $log/xvfb.log)" >&2; exit 1
  fi
  local n; n=$(tr -dc '0-9' <"$dir/display")
  if ! wait_for 10 env DISPLAY=":$n" xdpyinfo; then
    echo "test-env: Xvfb :$n does not answer (see $log/xvfb.log)" >&2; exit 1
  fi
  DISPLAY=":$n" xcompmgr >"$log/xcompmgr.log" 2>&1 &
  echo $! >"$dir/xcompmgr.pid"
  DISPLAY=":$n" trayer --edge top --align right --widthtype pixel --width 120 --height 24 \
    >"$log/trayer.log" 2>&1 &
  echo $! >"$dir/trayer.pid"

  local servers=${SCREENTAKE_TEST_SOUND:-$(bash "$here/sound-servers.sh" test)}
  local primary="" pipewire=""
  case "$servers" in
    pulseaudio) primary=$(start_pulseaudio "$dir" "$log") ;;
    pipewire) primary=$(start_pipewire "$dir" "$log") ;;
    both) primary=$(start_pulseaudio "$dir" "$log"); pipewire=$(start_pipewire "$dir" "$log") ;;
    *) echo "test-env: unknown sound servers '$servers' (pulseaudio, pipewire or both)" >&2; exit 2 ;;
  esac

  cat <<OUT
export SCREENTAKE_TEST_ENV='$dir'
export DISPLAY=':$n'
export PULSE_SERVER='$primary'
export SCREENTAKE_TEST_SOUND_SERVERS='$servers'
export SCREENTAKE_TEST_PIPEWIRE_SERVER='$pipewire'
export SCREENTAKE_TEST_X11=1
export SCREENTAKE_TEST_PULSE=1
OUT
  trap - EXIT
}

stop_daemons() { # dir
  local dir=$1
  local p all="trayer xcompmgr pulse microphone pipewire-pulse wireplumber pipewire dbus xvfb"
  for p in $all; do
    [ -f "$dir/$p.pid" ] && kill "$(cat "$dir/$p.pid")" 2>/dev/null || true
  done
  sleep 0.2
  for p in $all; do
    [ -f "$dir/$p.pid" ] && kill -9 "$(cat "$dir/$p.pid")" 2>/dev/null || true
  done
}

stop() {
  local dir=${2:-${SCREENTAKE_TEST_ENV:-}}
  [ -n "$dir" ] && [ -d "$dir" ] || { echo "test-env: nothing to stop" >&2; return 0; }
  stop_daemons "$dir"
  rm -rf "$dir"
}

case "$cmd" in
  start) start ;;
  stop) stop "$@" ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
