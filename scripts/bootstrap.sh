#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the show need; quick when all are there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libopenmpt-dev libjpeg62-turbo-dev zlib1g-dev
  xvfb xdotool x11-apps xauth
  xz-utils  # scripts/archive_sizes.sh compares with xz -9
  libpng-dev  # the menu icon is drawn from the title picture at build time
  dpkg-dev lintian man-db desktop-file-utils  # scripts/package.sh builds and checks the .deb
  debootstrap  # tests/install/ installs the package into a clean Debian root
  pulseaudio pulseaudio-utils openmpt123 stress-ng  # the music through a real sound server
  pipewire-bin pipewire-pulse wireplumber dbus-daemon  # and through the one most desktops run
  libpulse-dev  # the sound server asked for its delay; bench/av_sync.sh's reference avflash
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg  # zvcapture, and its tests' decoding
  # The show for web browsers (scripts/web.sh): emscripten and Node build it, dpkg-dev fetches
  # the libraries' Debian sources, Chromium and Firefox test it (tests/web/browser.sh, which
  # installs its driver with npm; openmpt123, above, renders the module that the page's sound is
  # compared with).
  emscripten nodejs ninja-build dpkg-dev chromium firefox-esr
  python3  # serves the built page for a look (scripts/web.sh says how)
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
# Debian's nodejs comes without npm; Node.js from elsewhere brings its own.
command -v npm >/dev/null || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "bootstrap: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
