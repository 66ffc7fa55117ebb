#!/usr/bin/env bash
# Usage: tests/fuzz/run_fuzz.sh TARGET SECONDS [LIBFUZZER OPTION ...]
#
# Builds the libFuzzer target tests/fuzz/TARGET_fuzz.cpp with clang (address and
# undefined-behaviour sanitizers, coverage for the fuzzer) in build/fuzz and
# runs it for SECONDS on one core, starting from tests/fuzz/corpus/TARGET. The
# inputs it finds go to build/fuzz/corpus/TARGET (the seeds in the tree stay as
# they are); an input that crashes, leaks or takes longer than 10 s is written
# to build/fuzz/artifacts/TARGET/ and ends the run with a non-zero status. Add
# such an input to tests/fuzz/corpus/TARGET/ once it is mended, so the replay
# test keeps it. Further arguments go to the fuzzer (e.g. -max_len=65536).
set -euo pipefail
if [ $# -lt 2 ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
    echo "Usage: $0 TARGET SECONDS [LIBFUZZER OPTION ...]" >&2
    exit 64
fi
target=$1
seconds=$2
shift 2
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ ! -f "$root/tests/fuzz/${target}_fuzz.cpp" ]; then
    echo "Error! No fuzz target tests/fuzz/${target}_fuzz.cpp" >&2
    exit 64
fi

. "$root/scripts/setup.sh"
install_missing "${build_packages[@]}" "${test_packages[@]}" clang libclang-rt-14-dev libomp-dev

build="$root/build/fuzz"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DTAVELIN_FUZZ=ON \
    -DTAVELIN_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-2}" --target "${target}_fuzz"

corpus="$build/corpus/$target"
artifacts="$build/artifacts/$target/"
mkdir -p "$corpus" "$artifacts"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
exec "$build/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts" "$@" "$corpus" "$root/tests/fuzz/corpus/$target"
