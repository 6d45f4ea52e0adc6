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

# Debian's hardening flags, all of them (bindnow and PIE too), as a Debian build would use.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Only what the package holds: no tests, instruments or benchmarks, so a machine with the show's
# and the installed tools' build dependencies alone can make it.
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DZV_INSTRUMENTS=OFF -DZV_BENCH=OFF \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build build-package -j "$(nproc)"
rm -f build-package/zelvorant_*.deb
(cd build-package && cpack -G DEB >/dev/null)
mkdir -p build
rm -f build/zelvorant_*.deb
deb=$(ls build-package/zelvorant_*.deb)
cp "$deb" build/
deb=build/$(basename "$deb")
echo "package: $deb, $(stat -c %s "$deb") bytes"
dpkg-deb --field "$deb" Package Version Architecture Section Depends

# Lintian: errors fail the build; warnings are shown.
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v "^running with root privileges" || true)
[ -z "$lintian_out" ] || echo "$lintian_out"
if grep -q '^E:' <<<"$lintian_out"; then
  echo "package: lintian reports errors" >&2
  exit 1
fi
echo "package: lintian reports no error"

if $run_install_test; then
  code=0
  bash tests/install/debian_install.sh "$deb" || code=$?
  [ "$code" -eq 77 ] && echo "package: the install test was skipped" && code=0
  exit "$code"
fi
