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
# The data of the data tests, made from Debian packages into the build tree:
# the Bible texts and the analyser's listing (build/bench-data, GPL; the peer
# lookup benchmark reads them too), the English language folder
# (build/languages) and the language-identification network
# (build/languages/lid.fst, from word lists; its benchmark's texts from man
# pages). Each is tried; any failing fails the set-up, since the tests over
# its data would skip (or fail under CI).
failed=""
scripts/make-bench-data.sh build/bench-data || failed="$failed scripts/make-bench-data.sh"
scripts/make-english.sh build || failed="$failed scripts/make-english.sh"
scripts/make-lid.sh build || failed="$failed scripts/make-lid.sh"
if [ -n "$failed" ]; then
  echo "setup: failed:$failed" >&2
  exit 1
fi
