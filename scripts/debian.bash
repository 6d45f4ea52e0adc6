# Shared by scripts/package.sh and scripts/cross.sh: Debian's build flags for CMake, the package
# made from a build folder, and lintian's verdict on it. Sourced, not run.

# Fills the array debian_cmake_flags: a Release build for the prefix /usr with Debian's
# hardening flags, all of them (bindnow and PIE too), as a Debian build would use. The flags are
# those of DEB_HOST_ARCH when it is set (a cross build), else of this machine.
set_debian_cmake_flags() {
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  debian_cmake_flags=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON)
}

# Makes the package from the built folder $1 with CPack; sets deb to its path.
make_deb() {
  rm -f "$1"/zelvorant_*.deb
  (cd "$1" && cpack -G DEB >/dev/null)
  deb=$(ls "$1"/zelvorant_*.deb)
}

# Shows the package's fields and lintian's findings on $1; fails on any error.
check_deb() {
  echo "package: $1, $(stat -c %s "$1") bytes"
  dpkg-deb --field "$1" Package Version Architecture Section Depends
  local findings
  findings=$(lintian --tag-display-limit 0 "$1" 2>&1 | grep -v "^running with root privileges" || true)
  [ -z "$findings" ] || echo "$findings"
  if grep -q '^E:' <<<"$findings"; then
    echo "package: lintian reports errors" >&2
    return 1
  fi
  echo "package: lintian reports no error"
}
