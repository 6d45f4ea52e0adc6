#!/usr/bin/env bash
# Runs one libFuzzer target: scripts/fuzz.sh NAME SECONDS. Builds with clang into build-fuzz;
# new inputs go to build-fuzz/corpus/NAME, seeded from fuzz/corpus/NAME.
set -euo pipefail
cd "$(dirname "$0")/.."
name=$1
seconds=${2:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_FUZZ=ON -DZV_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "fuzz_$name"
mkdir -p "build-fuzz/corpus/$name"
ASAN_OPTIONS=detect_leaks=0 build-fuzz/fuzz_"$name" -max_total_time="$seconds" -print_final_stats=1 \
  "build-fuzz/corpus/$name" "fuzz/corpus/$name"
