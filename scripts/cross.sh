#!/usr/bin/env bash
# Cross-builds the show for another processor and tests it on this machine under emulation:
#   bash scripts/cross.sh arm64
# Into build-arm64/: the show, zvpak, zvcapture, the unit and platform tests, the show's data as
# the arm64 generator computes it, and the package build-arm64/zelvorant_<version>_arm64.deb,
# checked by lintian. The build-time generators and the tests that need no display or sound
# server run under qemu's user-mode emulation, and the computed data must be the bytes whose
# digests the repository keeps, the same as every other machine's.
# Installs what it needs with apt-get (Debian's multiarch: the :arm64 libraries beside this
# machine's own). Kept outside the clone, in ZV_CROSS_CACHE (default ~/.cache/zelvorant-cross):
# the compiled objects, by ccache, which keys them by compiler, flags and source; and the data
# the generator computed under emulation (minutes), keyed by the generator's own bytes and the
# versions of the emulator and of the :arm64 libraries it runs on.
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:-}
case "$arch" in
  arm64) emulator=qemu-aarch64-static ;;
  *)
    echo "usage: bash scripts/cross.sh arm64" >&2
    exit 2
    ;;
esac
started=$(date +%s)
bash scripts/bootstrap.sh

packages=("crossbuild-essential-$arch" qemu-user-static ccache)
for library in libsdl2-dev libopenmpt-dev libjpeg62-turbo-dev zlib1g-dev libpng-dev libgtest-dev \
    libgmock-dev libpulse-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev; do
  packages+=("$library:$arch")
done
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "cross: installing ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx "$arch" || $sudo dpkg --add-architecture "$arch"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=build-$arch
# The emulator finds the :arm64 libraries in the multiarch folders, as a real arm64 Debian
# would; a prefix left over from elsewhere would hide them.
unset QEMU_LD_PREFIX
# Debian's flags for the package's architecture, which dpkg-shlibdeps (run by CPack) needs too.
export DEB_HOST_ARCH=$arch
source scripts/debian.bash
set_debian_cmake_flags
cache=${ZV_CROSS_CACHE:-$HOME/.cache/zelvorant-cross}
export CCACHE_DIR=$cache/ccache
# Paths inside the clone count relative to it, so a clone elsewhere finds the same objects.
export CCACHE_BASEDIR=$PWD
# The package and the tests from one build; the instruments and benchmarks stay on x86-64.
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$arch.cmake "${debian_cmake_flags[@]}" \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DZV_INSTRUMENTS=OFF -DZV_BENCH=OFF >/dev/null
# The same generator on the same emulator and libraries computes the same bytes: a kept result
# goes in place, newer than the generator, and the build leaves it be.
cmake --build "$build" -j "$(nproc)" --target content
data_key=$({
  sha256sum <"$build/content"
  dpkg-query -W qemu-user-static "libc6:$arch" "libstdc++6:$arch" "libgcc-s1:$arch" "libjpeg62-turbo:$arch"
} | sha256sum | cut -c1-32)
kept_data=$cache/data/$data_key
if [ -f "$kept_data/zelvorant.pak" ]; then
  echo "cross: the generator's data as computed before, from $kept_data"
  mkdir -p "$build/data"
  cp "$kept_data"/data/* "$build/data/"
  cp "$kept_data/zelvorant.pak" "$build/"
  touch "$build"/data/* "$build/zelvorant.pak"
fi
cmake --build "$build" -j "$(nproc)"
built=$(date +%s)
echo "cross: built in $((built - started)) s"

echo "== the computed data, as the $arch generator made it"
bash tests/e2e/content_digest.sh "$build" .
if [ ! -f "$kept_data/zelvorant.pak" ]; then
  mkdir -p "$kept_data.new/data"
  cp "$build"/data/* "$kept_data.new/data/"
  cp "$build/zelvorant.pak" "$kept_data.new/"
  mv "$kept_data.new" "$kept_data"
fi

echo "== the tests under $emulator"
# Not here: the end-to-end scripts, which start the programs themselves and some of them a
# display or sound server, and the playback through a sound server of the test's own.
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 900 -E '^e2e\.|OnSoundServer')
tested=$(date +%s)
echo "cross: tests in $((tested - built)) s"

echo "== the $arch package"
make_deb "$build"
check_deb "$deb"
echo "cross: $arch done in $(($(date +%s) - started)) s"
