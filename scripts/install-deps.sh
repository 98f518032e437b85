#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent.
#   scripts/install-deps.sh          # build and run: compiler, libraries, pactl (no sound server)
#   scripts/install-deps.sh test     # also what the tests and benchmarks start: Xvfb and its helpers, and the
#                                    # private sound servers scripts/sound-servers.sh chooses for this machine
# The recorder needs only libpulse and pactl; it talks to whatever sound server the desktop runs. A sound
# server package is never installed for the build or a run: PulseAudio next to PipeWire (or the other way
# round) makes both servers compete for the user's sound socket.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
set_name=${1:-build}

packages=(
  build-essential cmake ninja-build pkg-config git lld
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  libx11-dev libxcb1-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-xinput-dev libxcb-randr0-dev libxcb-res0-dev
  libxcb-shape0-dev libxcb-composite0-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-image0-dev libxcb-xtest0-dev
  pulseaudio-utils libpulse-dev
  libavcodec-dev libavformat-dev libswscale-dev libswresample-dev libavutil-dev
  libplist-dev libicu-dev libgtest-dev libgmock-dev libbenchmark-dev
  xdg-user-dirs fonts-noto-cjk fonts-dejavu-core
)

case "$set_name" in
  build) ;;
  test)
    packages+=(xvfb x11-utils x11-xserver-utils x11-xkb-utils xdotool imagemagick xcompmgr trayer ffmpeg)
    servers=$(bash "$here/sound-servers.sh" test)
    case "$servers" in
      pulseaudio) packages+=(pulseaudio) ;;
      pipewire) packages+=(pipewire pipewire-bin pipewire-pulse wireplumber dbus-daemon) ;;
      both) packages+=(pulseaudio pipewire pipewire-bin pipewire-pulse wireplumber dbus-daemon) ;;
    esac
    ;;
  *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && { echo "install-deps: all packages present ($set_name)"; exit 0; }

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "install-deps: installed ${missing[*]}"
