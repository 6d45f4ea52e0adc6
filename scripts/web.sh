#!/usr/bin/env bash
# Builds the show for web browsers into build-web/: index.html, zelvorant.js, zelvorant.wasm and
# the show's archive zelvorant.pak beside them, which the page fetches when it loads.
# The libraries are built for WebAssembly once and cached outside the clone (scripts/web_libs.sh);
# the archive comes from the desktop build's content tool (build/).
# Usage: scripts/web.sh [BUILD_DIR]   (default build-web)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-web}
bash scripts/bootstrap.sh

cache=$(bash scripts/web_libs.sh | tail -n 1)
export EM_CACHE=$cache/em-cache EM_FROZEN_CACHE=
export NODE_OPTIONS=--no-experimental-fetch NODE_PATH=/usr/share/nodejs

jobs=$(nproc)
# The show's own data, computed by the desktop build's tools.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target show_data

emcmake cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_WEB_PREFIX="$cache/prefix" \
  -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node >/dev/null
cmake --build "$out" -j "$jobs"
cp build/zelvorant.pak "$out/zelvorant.pak"

echo "web.sh: the page is in $out/; to watch it, serve the folder and open it in a browser:"
echo "  python3 -m http.server -d $out 8000    # then http://localhost:8000/"
echo "To publish your own show, put your zelvorant.pak in place of $out/zelvorant.pak."
