#!/usr/bin/env bash
# Builds the Debian package of Tavelin: installs what is missing, configures a
# release build without tests and benchmarks in build/package, builds it and
# runs cpack. The last line printed is the path of the .deb.
#
#   ./scripts/package.sh
#
# The compiler and linker flags are Debian's (dpkg-buildflags: hardening and
# optimisation). The package's dependencies come from dpkg-shlibdeps.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
# dpkg-shlibdeps and the file program it runs find the package's dependencies.
install_missing "${build_packages[@]}" dpkg-dev file

build=build/package
# All of Debian's hardening, binding every symbol at start-up included.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVELIN_BUILD_TESTS=OFF -DTAVELIN_BUILD_BENCH=OFF \
    "-DCMAKE_C_FLAGS=$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" \
    "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/tavelin_*.deb | head -n 1)
echo "$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
