#!/usr/bin/env bash
# Runs the whole test suite: the release build (build/) and the
# AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/).
# Usage: scripts/test.sh            both builds
#        scripts/test.sh release    release build only
#        scripts/test.sh asan       sanitizer build only
set -euo pipefail
cd "$(dirname "$0")/.."
which="${1:-all}"
jobs="$(nproc)"

scripts/check-format.sh

asan_build=(scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMOR_SANITIZE=ON -DVELMOR_BUILD_BENCH=OFF)

asan_built=0
if [ "$which" = "all" ] || [ "$which" = "release" ]; then
  scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  if [ "$which" = "all" ]; then
    # The sanitizer build compiles while the release suite runs: the suite's
    # last, longest entries would otherwise leave processors idle. At the
    # lowest priority, so that it takes only what the suite leaves idle: on
    # a machine of two processors the suite's entries would otherwise run at
    # half speed beside it, near their timeouts. In a session of its own, so
    # that a failing release suite stops the whole build with it. Its output
    # is shown once the release suite has ended: in full when the build has
    # ended too, or as far as it got when a failing suite stopped it.
    mkdir -p build-asan
    setsid nice -n 19 "${asan_build[@]}" > build-asan/build-output.log 2>&1 &
    asan_pid=$!
    stop_asan_build() {
      kill -- -"$asan_pid" 2> /dev/null || true
      wait "$asan_pid" 2> /dev/null || true
      cat build-asan/build-output.log
      echo "test.sh: the release suite did not pass; the sanitizer build was stopped (its output so far is above)" >&2
    }
    trap stop_asan_build EXIT
  fi
  ctest --test-dir build --output-on-failure -j"$jobs"
  if [ "$which" = "all" ]; then
    trap - EXIT
    asan_status=0
    wait "$asan_pid" || asan_status=$?
    cat build-asan/build-output.log
    if [ "$asan_status" != 0 ]; then exit "$asan_status"; fi
    asan_built=1
  fi
fi
if [ "$which" = "all" ] || [ "$which" = "asan" ]; then
  if [ "$asan_built" = 0 ]; then "${asan_build[@]}"; fi
  # The English data and the text of the data tests, made by the sanitizer
  # build's own tools (which so run under the sanitizers too).
  if [ ! -f build-asan/languages/english.language ]; then
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 scripts/make-english.sh build-asan
  fi
  if [ ! -f build-asan/bench-data/web.txt ]; then
    if [ -f build/bench-data/web.txt ]; then
      mkdir -p build-asan/bench-data && cp -r build/bench-data/. build-asan/bench-data/
    else
      scripts/make-bench-data.sh build-asan/bench-data
    fi
  fi
  # The identification network is data, not code under test: the release
  # build's copy serves when there is one, copied again whenever it differs
  # (the release network was remade).
  if [ -f build/languages/lid.fst ]; then
    if ! cmp -s build/languages/lid.fst build-asan/languages/lid.fst; then
      mkdir -p build-asan/languages
      cp build/languages/lid.fst build-asan/languages/lid.fst
    fi
  elif [ ! -f build-asan/languages/lid.fst ]; then
    scripts/make-lid.sh build-asan
  fi
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"
fi
