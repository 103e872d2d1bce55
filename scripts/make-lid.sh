#!/usr/bin/env bash
# Makes the language-identification network and the texts of its benchmark
# from installed Debian packages (see scripts/packages.txt) with the tools of
# tools/ built in BUILD; the data are GPL-derived and never committed.
#   BUILD/languages/lid.fst   the identification network (tools/make_lid.cpp)
#                             over the word lists of /usr/share/dict
#   BUILD/bench-data/lid/XX.txt  running text in language XX, one paragraph
#                             a line: the translated man pages of the
#                             manpages-* packages (English: manpages), less
#                             the paragraphs a translation left in English
# Usage: scripts/make-lid.sh [BUILD]   (default build)
# Every word list and man-page folder must be there: a missing one fails the
# script, naming the package that brings it, rather than leaving a network
# of fewer languages or a benchmark without a language. LID_DICT and LID_MAN
# stand for /usr/share/dict and /usr/share/man (the script's tests point
# them at small folders).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
dict="${LID_DICT:-/usr/share/dict}"
man="${LID_MAN:-/usr/share/man}"
# Words of the KEEP shortest of each list go into the network.
keep=100000

# Language code of the language table, word list, package, and the encoding
# the package ships the list in when that is not UTF-8.
lists=(
  EN=american-english=wamerican DE=ngerman=wngerman FR=french=wfrench ES=spanish=wspanish
  IT=italian=witalian PT=portuguese=wportuguese NL=dutch=wdutch SV=swedish=wswedish=ISO-8859-1
  DA=danish=wdanish NO=bokmaal=wnorwegian=ISO-8859-1 PL=polish=wpolish UK=ukrainian=wukrainian
  CA=catalan=wcatalan BG=bulgarian=wbulgarian GA=irish=wirish
)
arguments=()
missing=0
for entry in "${lists[@]}"; do
  IFS='=' read -r code name package encoding <<< "$entry"
  file="$dict/$name"
  if [ ! -f "$file" ]; then
    echo "make-lid: $file is missing (package $package; scripts/setup.sh installs it)" >&2
    missing=1
  elif [ ! -s "$file" ]; then
    echo "make-lid: $file is empty (package $package; reinstall it)" >&2
    missing=1
  else
    # The tool reads every list as UTF-8 and refuses one in UTF-16 or
    # UTF-32, or with an entry not in UTF-8, naming it and how to convert
    # it. A list its package ships in Latin-1 is marked so: the tool checks
    # it as it is and, unless it is in UTF-8 already, reads it converted
    # from Latin-1 (read as UTF-8, its words with a letter outside ASCII
    # would be lost), so that every message names the list as it is here.
    arguments+=("$code${encoding:+:$encoding}=$file")
  fi
done
if [ ! -x "$build/tools/make_lid" ]; then
  echo "make-lid: $build/tools/make_lid is missing (build the tools)" >&2
  missing=1
fi
[ "$missing" = 0 ] || exit 1
mkdir -p "$build/languages"
# Written next to the network and moved over it only when complete: a failed
# build, or one stopped by a signal, leaves the previous network and no
# half-written file (nor a tool still writing one).
network="$build/languages/lid.fst"
work="$(mktemp -d)"
clean_up() {
  # The tool by its job, not by a variable set after it starts: a signal
  # that comes before that assignment must stop it too.
  local running
  running="$(jobs -p)"
  if [ -n "$running" ]; then
    # shellcheck disable=SC2086
    kill $running 2> /dev/null || true
    # shellcheck disable=SC2086
    wait $running 2> /dev/null || true
  fi
  rm -f "$network.new"
  rm -rf "$work"
}
trap clean_up EXIT
for signal in HUP INT TERM; do
  # shellcheck disable=SC2064
  trap "echo 'make-lid: stopped by SIG$signal; $network is left as it was' >&2; exit $((128 + $(kill -l "$signal")))" "$signal"
done
# In the background, so that a signal is handled at once, not when the tool
# ends.
"$build/tools/make_lid" "$network.new" "$keep" "${arguments[@]}" &
if ! wait "$!"; then
  echo "make-lid: making $network failed" >&2
  exit 1
fi
# An OpenFst file starts with its magic number, D6 FD B2 7E: a tool that
# claims success without writing a network must not replace the old one.
if [ "$(head -c 4 "$network.new" 2> /dev/null | od -An -tx1 | tr -d ' \n')" != d6fdb27e ]; then
  echo "make-lid: $build/tools/make_lid wrote no network to $network.new ($(stat -c %s "$network.new" 2> /dev/null || echo no) bytes); $network is left as it was" >&2
  exit 1
fi
mv "$network.new" "$network"

# Benchmark texts: paragraphs of 30 words or more, each once, at most 600 a
# language, taken from the pages in name order; each written aside and moved
# into place when complete.
texts="$build/bench-data/lid"
mkdir -p "$texts"
paragraphs() { # PAGES...
  perl scripts/man-to-paragraphs.pl "$@" | awk 'NF >= 30 && !seen[$0]++'
}
failed=0
for entry in EN= DE=de FR=fr ES=es IT=it PT=pt_BR NL=nl SV=sv DA=da NO=nb PL=pl UK=uk; do
  code="${entry%%=*}"
  folder="${entry#*=}"
  if [ -z "$folder" ]; then
    pages=$(find "$man/man2" "$man/man3" "$man/man5" "$man/man7" -name '*.gz' 2>/dev/null | LC_ALL=C sort || true)
    [ -n "$pages" ] || { echo "make-lid: no English man pages in $man (package manpages)" >&2; failed=1; continue; }
    # shellcheck disable=SC2086
    paragraphs $pages | awk 'n++ < 600' > "$work/$code.txt"
  else
    package="manpages-${folder,,}"
    package="${package//_/-}"
    pages=$(find "$man/$folder" -name '*.gz' 2>/dev/null | LC_ALL=C sort || true)
    [ -n "$pages" ] || { echo "make-lid: no $folder man pages in $man (package $package)" >&2; failed=1; continue; }
    # The English originals of the same pages: a paragraph found there too
    # was left untranslated. Without them nothing could be told apart, so
    # an empty list of originals is an error, not "nothing to drop".
    originals=$(for page in $pages; do
                  original="$man/${page#"$man/$folder/"}"
                  if [ -f "$original" ]; then echo "$original"; fi
                done)
    : > "$work/english"
    # shellcheck disable=SC2086
    if [ -n "$originals" ]; then paragraphs $originals > "$work/english"; fi
    if [ ! -s "$work/english" ]; then
      echo "make-lid: no English originals of the $folder man pages in $man (package manpages)" >&2
      failed=1
      continue
    fi
    # shellcheck disable=SC2086
    paragraphs $pages | awk -v english="$work/english" '
      BEGIN { while ((getline line < english) > 0) untranslated[line] = 1 }
      !($0 in untranslated) && n++ < 600' > "$work/$code.txt"
  fi
  if [ ! -s "$work/$code.txt" ]; then
    echo "make-lid: no paragraph of running text in the $code man pages" >&2
    failed=1
    continue
  fi
  mv "$work/$code.txt" "$texts/$code.txt"
done
[ "$failed" = 0 ] || exit 1
echo "make-lid: $build/languages/lid.fst ($(stat -c %s "$build/languages/lid.fst") bytes), texts in $texts"
