#!/usr/bin/env bash
# Installs what is missing, builds Tavelin and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
install_missing "${build_packages[@]}"
cmake --preset release -DTAVELIN_BUILD_TESTS=OFF -DTAVELIN_BUILD_BENCH=OFF >/dev/null
cmake --build --preset release --target tavelin -j "$(nproc)"
if [ -z "${DISPLAY:-}" ]; then
    echo "tavelin: no display found (DISPLAY is not set); run it in a desktop session or under xvfb-run." >&2
    exit 1
fi
exec build/release/tavelin "$@"
