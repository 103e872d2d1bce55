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
# folder. capi_fuzz is also seeded with documents of a few kilobytes of real
# prose, cut here from the texts Debian installs (licences, changelogs) into
# build-fuzz/seeds-capi-long/ (fuzz/seeds/capi/long-hostile is the committed
# hostile one).
# libFuzzer's length control keeps inputs to a few hundred bytes for a long
# time, so long documents would never be analysed: it is off (-len_control=0)
# and inputs reach MAX_LEN bytes. Each target has its own default, which
# keeps its seeds whole (libFuzzer cuts a longer seed to the limit): 65536
# for domain_fuzz, whose seed domain is a database of some 24 KB, 16384 for
# the others. MAX_LEN overrides it; MAX_LEN=0 leaves libFuzzer's own length
# control and limit. Before fuzzing, the target runs its seeds once: it fails
# when there are none or when the limit would cut one, and shows the
# coverage they reach.
# JOBS: build jobs (default 4); WORKERS: fuzzing processes (default 1).
set -eu
cd "$(dirname "$0")/.."
target=${1:-frontend_fuzz}
seconds=${2:-600}
jobs=${JOBS:-4}
workers=${WORKERS:-1}
name=${target%_fuzz}
case "$target" in
domain_fuzz) max_len=${MAX_LEN:-65536} ;;
*) max_len=${MAX_LEN:-16384} ;;
esac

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
more_seeds=""
if [ "$target" = capi_fuzz ]; then
    # Each seed: a choices byte (see capi_fuzz.cpp), then 2 to 8 KB of one
    # text as a document without options.
    more_seeds=build-fuzz/seeds-capi-long
    rm -rf "$more_seeds"
    mkdir -p "$more_seeds"
    n=0
    for text in /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/Apache-2.0 \
        /usr/share/common-licenses/Artistic /usr/share/doc/*/changelog.Debian.gz; do
        [ -f "$text" ] || continue
        case "$text" in
        *.gz) read_text="gzip -dc" ;;
        *) read_text="cat" ;;
        esac
        {
            printf "\\$(printf '%03o' $((n % 16)))"
            $read_text "$text" | head -c $((2048 * (n % 4 + 1)))
        } > "$more_seeds/prose-$n"
        n=$((n + 1))
        [ "$n" -lt 12 ] || break
    done
    if [ "$n" = 0 ]; then
        echo "fuzz.sh: no texts under /usr/share to cut long documents from" >&2
        exit 1
    fi
fi
# The seeds load whole: run once over them (which also compiles domain_fuzz's
# seed domain), libFuzzer reports their sizes and the coverage they reach.
checked=build-fuzz/seeds-check-$target.log
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/fuzz/$target" -runs=0 -timeout=60 -rss_limit_mb=4096 "$seeds" $more_seeds > "$checked" 2>&1 || {
    cat "$checked" >&2
    echo "fuzz.sh: $target failed on its seeds ($seeds $more_seeds)" >&2
    exit 1
}
seed_line=$(grep 'INFO: seed corpus: files:' "$checked" || true)
seed_files=$(echo "$seed_line" | sed -n 's/.*files: \([0-9]*\) .*/\1/p')
seed_max=$(echo "$seed_line" | sed -n 's/.* max: \([0-9]*\)b .*/\1/p')
if [ -z "$seed_files" ] || [ "$seed_files" = 0 ] || [ -z "$seed_max" ]; then
    cat "$checked" >&2
    echo "fuzz.sh: $target loaded no seed from $seeds $more_seeds" >&2
    exit 1
fi
if [ "$max_len" -gt 0 ] && [ "$seed_max" -gt "$max_len" ]; then
    echo "fuzz.sh: $target has a seed of $seed_max bytes, which the length limit of $max_len would cut;" \
        "raise MAX_LEN" >&2
    exit 1
fi
echo "fuzz.sh: $target: $seed_files seeds of at most $seed_max bytes," \
    "$(grep -o 'INITED cov: [0-9]*' "$checked" | head -n 1 | sed 's/INITED cov/edges/')"

dict=""
[ -f "fuzz/$name.dict" ] && dict="-dict=fuzz/$name.dict"
parallel=""
[ "$workers" -gt 1 ] && parallel="-workers=$workers -jobs=$workers"
length=""
[ "$max_len" -gt 0 ] && length="-max_len=$max_len -len_control=0"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/fuzz/$target" $dict $parallel $length -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 "$corpus" "$seeds" $more_seeds
