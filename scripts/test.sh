#!/usr/bin/env bash
# Sets up, builds and runs every test: once in an ordinary build, once under AddressSanitizer
# and UndefinedBehaviorSanitizer. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

jobs=$(nproc)
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300)
}

echo "== tests"
run_suite build
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# Pictures and the fade table live until the process ends by design; leak reports would be noise.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-asan -DZV_SANITIZE=ON -DZV_BENCH=OFF

echo "== the show in a web browser (headless Chromium)"
# The first run on a machine builds the WebAssembly libraries once (several minutes); later runs
# find them cached outside the clone.
bash scripts/web.sh build-web
status=0
python3 tests/web/browser.py build-web build || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit "$status"
