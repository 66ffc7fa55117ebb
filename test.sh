#!/usr/bin/env bash
# Installs what is missing, builds Tavelin and runs every test: once in a
# release build, once more with the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
install_missing "${build_packages[@]}" "${test_packages[@]}"
ensure_comma_locale

jobs=$(nproc)

# GUI tests open real windows: the suite gets a virtual display of its own.
# Xvfb picks a free display number itself, so parallel runs never collide.
start_display() {
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    xvfb_pid=$!
    local number
    read -r number <"$fifo"
    rm -f "$fifo"
    export DISPLAY=":$number"
}
stop_display() {
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
}
trap stop_display EXIT

run_suite() {
    local preset=$1
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
}

start_display

run_suite release
# X11 and fontconfig keep caches for the life of the process; leaks are not ours to judge there.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_suite sanitize
echo "All tests passed."
