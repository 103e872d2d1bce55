#!/usr/bin/env bash
# Configures and builds one build folder: scripts/build.sh DIR [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="$1"; shift
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/velmor-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-3G}"
# Paths below the checkout are hashed relative to it, so a fresh clone in
# another folder (as CI makes) reuses the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
# The build folder's own path stays out of the hash too: with debug
# information ccache would otherwise hash the working directory, and a clone
# in another folder would miss every object.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cmake -S . -B "$dir" -G Ninja "$@"
cmake --build "$dir" -j"$(nproc)"
