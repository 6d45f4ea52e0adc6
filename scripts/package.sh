#!/usr/bin/env bash
# Builds the Debian package build/zelvorant_<version>_<arch>.deb and checks it with lintian
# (any error fails). Built in build-package/ for the prefix /usr, with Debian's hardening
# flags, so the ordinary build/ keeps its own settings.
# --test also installs it into a clean Debian root (tests/install/debian_install.sh; root and
# network to Debian's archive needed, slow the first time).
set -euo pipefail
cd "$(dirname "$0")/.."
run_install_test=false
[ "${1:-}" = "--test" ] && run_install_test=true
bash scripts/bootstrap.sh

source scripts/debian.bash
set_debian_cmake_flags
# Only what the package holds: no tests, instruments or benchmarks, so a machine with the show's
# and the installed tools' build dependencies alone can make it.
cmake -S . -B build-package "${debian_cmake_flags[@]}" \
  -DBUILD_TESTING=OFF -DZV_INSTRUMENTS=OFF -DZV_BENCH=OFF >/dev/null
cmake --build build-package -j "$(nproc)"
make_deb build-package
mkdir -p build
rm -f build/zelvorant_*.deb
cp "$deb" build/
deb=build/$(basename "$deb")
# Lintian: errors fail the build; warnings are shown.
check_deb "$deb"

if $run_install_test; then
  code=0
  bash tests/install/debian_install.sh "$deb" || code=$?
  [ "$code" -eq 77 ] && echo "package: the install test was skipped" && code=0
  exit "$code"
fi
