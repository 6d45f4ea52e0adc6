#!/usr/bin/env bash
# Builds the show's three libraries (SDL2, libopenmpt, libjpeg-turbo) for WebAssembly from
# their Debian source packages with Debian's emscripten, into a cache outside the clone keyed
# by their versions; a second run finds them there and does nothing.
# Prints the cache folder (its prefix/ holds include/ and lib/) on its last line.
# Usage: scripts/web_libs.sh
set -euo pipefail

sdl_version=2.26.5
openmpt_version=0.6.9
jpeg_version=2.1.5
emscripten_version=$(dpkg-query -W -f='${Version}' emscripten)
key="sdl2-${sdl_version}_openmpt-${openmpt_version}_jpeg-${jpeg_version}_emscripten-${emscripten_version}"
cache=${ZV_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelvorant-web}/$key
prefix=$cache/prefix

# The packaged emscripten cache is read-only and frozen; builds get a writable copy of it.
export EM_CACHE=$cache/em-cache
export EM_FROZEN_CACHE=
export NODE_OPTIONS=--no-experimental-fetch
export NODE_PATH=/usr/share/nodejs

jobs=$(nproc)
build=$cache/build
mkdir -p "$build"
# Configure checks compile without linking: each link runs emscripten's JavaScript side, which
# made SDL's 318 checks take most of its build; SDL's configuration comes out the same.
cmake_wasm() {  # source build-folder cmake-arguments...
  local source=$1 dir=$2; shift 2
  rm -rf "$dir" # no check results of an earlier recipe
  emcmake cmake -S "$source" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node \
    -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY "$@" >"$dir.log" 2>&1 \
    || { tail -40 "$dir.log"; return 1; }
  cmake --build "$dir" -j "$jobs" >>"$dir.log" 2>&1 && cmake --install "$dir" >>"$dir.log" 2>&1 \
    || { tail -40 "$dir.log"; return 1; }
}

build_jpeg() {
  echo "web_libs: libjpeg-turbo $jpeg_version"
  cmake_wasm "$jpeg_src" "$build/jpeg" -DWITH_SIMD=OFF -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
}

build_sdl() {
  echo "web_libs: SDL2 $sdl_version"
  # No threads: a page with them needs cross-origin isolation; SDL's audio then runs on the
  # page's own thread. Nothing the show does not use, which also spares configure checks.
  cmake_wasm "$sdl_src" "$build/sdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF \
    -DSDL_HIDAPI=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF
}

build_openmpt() {
  echo "web_libs: libopenmpt $openmpt_version"
  # A bad module throws inside libopenmpt; without exceptions that would abort the page.
  rm -rf "$build/openmpt"
  mkdir -p "$build/openmpt"
  (
    cd "$build/openmpt"
    emconfigure "$openmpt_src/configure" --host=wasm32-unknown-linux --prefix="$prefix" \
      --disable-shared --enable-static --disable-openmpt123 --disable-examples --disable-tests \
      --disable-doxygen-doc --without-zlib --without-mpg123 --without-ogg --without-vorbis \
      --without-vorbisfile --without-portaudio --without-portaudiocpp --without-sndfile \
      --without-flac --without-pulseaudio \
      CFLAGS="-O2 -fexceptions" CXXFLAGS="-O2 -fexceptions" LDFLAGS="-fexceptions" \
      >"$build/openmpt.log" 2>&1 \
    && emmake make -j "$jobs" >>"$build/openmpt.log" 2>&1 \
    && emmake make install >>"$build/openmpt.log" 2>&1
  ) || { tail -40 "$build/openmpt.log"; return 1; }
}

# Each library is built once per recipe: its stamp names a digest of the commands that build it,
# so a changed recipe builds that library again and nothing else.
stamp() {  # function [helper...] -> the stamp file of its recipe
  echo "$build/$1-$(declare -f "$@" | sha256sum | cut -c 1-12).done"
}
if [ -f "$(stamp build_jpeg cmake_wasm)" ] && [ -f "$(stamp build_sdl cmake_wasm)" ] &&
   [ -f "$(stamp build_openmpt)" ]; then
  echo "$cache"
  exit 0
fi

start=$(date +%s)
mkdir -p "$cache" "$build"
if [ ! -f "$EM_CACHE/.copied" ]; then
  rm -rf "$EM_CACHE"
  cp -a /usr/share/emscripten/cache "$EM_CACHE"
  rm -f "$EM_CACHE/cache.lock"
  touch "$EM_CACHE/.copied"
fi

# apt-get source needs a deb-src entry; a private apt setup leaves the system's sources alone.
src=$cache/src
apt_dir=$cache/apt
mkdir -p "$src" "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/etc/sources.list.d" \
  "$apt_dir/etc/preferences.d"
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
echo "deb-src http://deb.debian.org/debian $codename main" >"$apt_dir/etc/sources.list"
cat >"$apt_dir/apt.conf" <<CONF
Dir::State "$apt_dir";
Dir::State::Lists "$apt_dir/lists";
Dir::State::status "/var/lib/dpkg/status";
Dir::Cache "$apt_dir";
Dir::Cache::archives "$apt_dir/archives";
Dir::Etc::SourceList "$apt_dir/etc/sources.list";
Dir::Etc::SourceParts "$apt_dir/etc/sources.list.d";
Dir::Etc::Preferences "$apt_dir/etc/preferences.d";
APT::Sandbox::User "root";
CONF
export APT_CONFIG=$apt_dir/apt.conf
if [ ! -f "$apt_dir/updated" ]; then
  apt-get update -qq
  touch "$apt_dir/updated"
fi
fetch_source() {  # package version -> unpacked folder
  local package=$1 version=$2 dir
  dir=$(find "$src" -maxdepth 1 -type d -name "$package-$version*" | head -n1)
  if [ -z "$dir" ]; then
    (cd "$src" && apt-get source -qq --only-source "$package=$3" >/dev/null)
    dir=$(find "$src" -maxdepth 1 -type d -name "$package-$version*" | head -n1)
  fi
  echo "$dir"
}
sdl_src=$(fetch_source libsdl2 "$sdl_version" "$(apt-cache showsrc libsdl2 | awk '/^Version:/ {print $2; exit}')")
openmpt_src=$(fetch_source libopenmpt "$openmpt_version" "$(apt-cache showsrc libopenmpt | awk '/^Version:/ {print $2; exit}')")
jpeg_src=$(fetch_source libjpeg-turbo "$jpeg_version" "$(apt-cache showsrc libjpeg-turbo | awk '/^Version:/ {print $2; exit}')")
echo "web_libs: sources in $src"

# A run that stopped half-way goes on with the libraries not yet built.
built() {  # function [helper...]
  [ -f "$(stamp "$@")" ] && return 0
  "$1" && touch "$(stamp "$@")"
}

# SDL's configure checks run one at a time; libopenmpt compiles meanwhile on the other core.
( built build_jpeg cmake_wasm && built build_sdl cmake_wasm ) &
first=$!
built build_openmpt &
second=$!
status=0
wait "$first" || status=1
wait "$second" || status=1
[ "$status" -eq 0 ] || { echo "web_libs: a library did not build" >&2; exit 1; }

echo "web_libs: built in $(( $(date +%s) - start )) s"
echo "$cache"
