#!/usr/bin/env bash
# Installs the Debian packages the project needs and builds it (build/).
# Usage: scripts/setup.sh            packages + release build
#        SKIP_APT=1 scripts/setup.sh  build only
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${SKIP_APT:-0}" != "1" ]; then
  SUDO=""
  if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
  mapfile -t packages < <(grep -v '^#' scripts/packages.txt | grep -v '^$')
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${packages[@]}"
fi

scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The peer lookup benchmark's lexicon and text (GPL data, into the build tree).
scripts/make-bench-data.sh build/bench-data || echo "setup: no data for bench/peer_lookup_bench; it will skip"
# The English language folder (build/languages), made from Debian packages.
scripts/make-english.sh build
# The language-identification network (build/languages/lid.fst) and its
# benchmark's texts, made from Debian word lists and man pages.
scripts/make-lid.sh build
