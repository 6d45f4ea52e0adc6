# Cross-building for 64-bit Arm with Debian's cross compilers and the :arm64 libraries that
# multiarch installs beside the build machine's own (scripts/cross.sh installs them). The
# compilers search the multiarch folders by themselves, so no sysroot is needed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")
# Programs the build runs (the content generator, the icon drawer) and the tests run under
# qemu's user-mode emulation, with the :arm64 libraries from their usual places.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
