#!/usr/bin/env bash
# The sound server of this machine's desktop, and the private servers the tests start next to it. The tests
# never bring a second kind of server onto a desktop: both kinds installed side by side compete for the
# user's sound socket at the next login.
#   scripts/sound-servers.sh desktop   # pipewire, pulseaudio or none
#   scripts/sound-servers.sh test      # pipewire, pulseaudio or both (no desktop server: both)
# SCREENTAKE_TEST_SOUND (pipewire, pulseaudio or both) overrides the choice for the tests.
set -euo pipefail

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

desktop() {
  # The user's own server answers on its socket (not the tests' private one; no autospawn).
  if command -v pactl >/dev/null; then
    local conf info
    conf=$(mktemp)
    echo "autospawn = no" >"$conf"
    if info=$(env -u PULSE_SERVER PULSE_CLIENTCONFIG="$conf" timeout 3 pactl info 2>/dev/null); then
      rm -f "$conf"
      if grep -q "on PipeWire" <<<"$info"; then echo pipewire; else echo pulseaudio; fi
      return
    fi
    rm -f "$conf"
  fi
  # A desktop session whose server is not running now: the one its packages start.
  if [ -d /run/systemd/system ]; then
    if installed pipewire-pulse; then echo pipewire; return; fi
    if installed pulseaudio; then echo pulseaudio; return; fi
  fi
  echo none
}

tests() {
  if [ -n "${SCREENTAKE_TEST_SOUND:-}" ]; then echo "$SCREENTAKE_TEST_SOUND"; return; fi
  case "$(desktop)" in
    pipewire) echo pipewire ;;
    pulseaudio) echo pulseaudio ;;
    *) echo both ;;
  esac
}

case "${1:-}" in
  desktop) desktop ;;
  test) tests ;;
  *) echo "usage: $0 desktop|test" >&2; exit 2 ;;
esac
