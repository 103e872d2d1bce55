#!/bin/sh
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ and runs one of them.
#   scripts/fuzz.sh [target] [seconds]     (default: frontend_fuzz 600)
# Findings are written to build-fuzz/findings/; the corpus grows in
# build-fuzz/corpus-<target>/, seeded from fuzz/seeds/.
set -eu
cd "$(dirname "$0")/.."
target=${1:-frontend_fuzz}
seconds=${2:-600}
jobs=${JOBS:-4}

if ! command -v clang++ >/dev/null 2>&1; then
    apt-get install -y clang
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMOR_BUILD_FUZZ=ON -DVELMOR_SANITIZE=ON -DVELMOR_BUILD_TESTS=OFF -DVELMOR_BUILD_BENCH=OFF \
    -DVELMOR_WERROR=OFF
cmake --build build-fuzz -j"$jobs" --target "$target"

corpus=build-fuzz/corpus-$target
mkdir -p "$corpus" build-fuzz/findings
dict=""
[ -f "fuzz/${target%_fuzz}.dict" ] && dict="-dict=fuzz/${target%_fuzz}.dict"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/fuzz/$target" $dict -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 "$corpus" fuzz/seeds
