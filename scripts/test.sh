#!/usr/bin/env bash
# Sets up, builds and runs every test: once in an ordinary build, once under AddressSanitizer
# and UndefinedBehaviorSanitizer, the sound path's tests once more under ThreadSanitizer, and
# cross-built for arm64 under emulation. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

jobs=$(nproc)
run_suite() {
  local dir=$1 skip=$2; shift 2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300 ${skip:+-E "$skip"})
}

echo "== tests"
run_suite build ""
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# Five minutes of listening once is enough: the sound path's code runs sanitized in the
# platform tests, which play through a sound server of their own.
sanitized_skip="e2e.real_playback"
# Pictures and the fade table live until the process ends by design; leak reports would be noise.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-asan "$sanitized_skip" -DZV_SANITIZE=ON -DZV_BENCH=OFF
echo "== the sound path's tests under ThreadSanitizer"
# The ring, the handover and the rendering thread meet across threads. Clang's ThreadSanitizer;
# the sound server's client library is not instrumented, and tests/tsan.supp leaves out what it
# reports inside that library, nothing of ours.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DZV_THREAD_SANITIZE=ON -DZV_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target platform_tests
(cd build-tsan && TSAN_OPTIONS="suppressions=$PWD/../tests/tsan.supp halt_on_error=1" \
  ctest --output-on-failure --timeout 300 -R '^(Latencies/)?(Bass|Handover|SoundCard|ModuleRender)')
echo "== the Debian package: built, checked by lintian, installed into a clean Debian root"
# The install needs root and Debian's archive; ZV_SKIP_INSTALL_TEST=1 leaves it out.
if [ "$(id -u)" -eq 0 ] && [ "${ZV_SKIP_INSTALL_TEST:-0}" != 1 ]; then
  bash scripts/package.sh --test
else
  echo "(not root or ZV_SKIP_INSTALL_TEST=1: the package is built and checked, not installed)"
  bash scripts/package.sh
fi

echo "== the show for arm64: cross-built, tested under emulation, packaged"
# The first run on a machine installs the cross compilers and the :arm64 libraries; later runs
# find the compiled objects cached outside the clone.
bash scripts/cross.sh arm64

echo "== the show in web browsers (headless Chromium and Firefox)"
# The first run on a machine builds the WebAssembly libraries once (several minutes); later runs
# find them cached outside the clone.
bash scripts/web.sh build-web
status=0
bash tests/web/browser.sh build-web build || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit "$status"
