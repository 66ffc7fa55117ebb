#!/usr/bin/env bash
# Installs what is missing, builds Tavelin and runs every test: once in a
# release build, once more with the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
install_missing "${build_packages[@]}" "${test_packages[@]}"
ensure_comma_locale

jobs=$(nproc)
run_suite() {
    local preset=$1
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    # GUI tests open real windows: give the whole suite a virtual display.
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset "$preset" -j "$jobs"
}

run_suite release
# X11 and fontconfig keep caches for the life of the process; leaks are not ours to judge there.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_suite sanitize
echo "All tests passed."
