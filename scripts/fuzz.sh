#!/bin/sh
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ and runs one of them.
#   scripts/fuzz.sh [target] [seconds]     (default: frontend_fuzz 600)
# Findings are written to build-fuzz/findings/; the corpus grows in
# build-fuzz/corpus-<target>/, seeded from fuzz/seeds/<name>/ (the target's
# name without "_fuzz"; domain_fuzz compiles its seed domain from
# fuzz/seeds/domain-sources/), with fuzz/<name>.dict as dictionary when present.
# capi_fuzz and domain_fuzz read the English data of build-fuzz/languages
# (made here when missing) unless VELMOR_FUZZ_LANGUAGE_DIR names a language
# folder.
# JOBS: build jobs (default 4); WORKERS: fuzzing processes (default 1).
set -eu
cd "$(dirname "$0")/.."
target=${1:-frontend_fuzz}
seconds=${2:-600}
jobs=${JOBS:-4}
workers=${WORKERS:-1}
name=${target%_fuzz}

if ! command -v clang++ >/dev/null 2>&1; then
    apt-get install -y clang
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMOR_BUILD_FUZZ=ON -DVELMOR_SANITIZE=ON -DVELMOR_BUILD_TESTS=OFF -DVELMOR_BUILD_BENCH=OFF \
    -DVELMOR_WERROR=OFF
cmake --build build-fuzz -j"$jobs" --target "$target"

if { [ "$target" = capi_fuzz ] || [ "$target" = domain_fuzz ]; } && [ -z "${VELMOR_FUZZ_LANGUAGE_DIR:-}" ] &&
    [ ! -f build-fuzz/languages/english.language ]; then
    cmake --build build-fuzz -j"$jobs" --target make_lexicon make_hmm make_word_rules
    ASAN_OPTIONS=detect_leaks=0 scripts/make-english.sh build-fuzz
fi

corpus=build-fuzz/corpus-$target
mkdir -p "$corpus" build-fuzz/findings
seeds=fuzz/seeds/$name
if [ "$target" = domain_fuzz ]; then
    # Compiled at the target's start from fuzz/seeds/domain-sources.
    seeds=build-fuzz/seeds-domain
    mkdir -p "$seeds"
fi
dict=""
[ -f "fuzz/$name.dict" ] && dict="-dict=fuzz/$name.dict"
parallel=""
[ "$workers" -gt 1 ] && parallel="-workers=$workers -jobs=$workers"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/fuzz/$target" $dict $parallel -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 "$corpus" "$seeds"
