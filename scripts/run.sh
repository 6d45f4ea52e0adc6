#!/usr/bin/env bash
# Sets up, builds and runs the show; arguments go to the show (e.g. windowed, log).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target zelvorant
cd build
exec ./zelvorant "$@"
