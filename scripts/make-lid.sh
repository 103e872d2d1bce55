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
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
dict=/usr/share/dict
# Words of the KEEP shortest of each list go into the network.
keep=100000

# Language code of the language table, word list.
lists=(
  EN=$dict/american-english DE=$dict/ngerman FR=$dict/french ES=$dict/spanish IT=$dict/italian
  PT=$dict/portuguese NL=$dict/dutch SV=$dict/swedish DA=$dict/danish NO=$dict/bokmaal PL=$dict/polish
  UK=$dict/ukrainian CA=$dict/catalan BG=$dict/bulgarian GA=$dict/irish
)
available=()
for entry in "${lists[@]}"; do
  if [ -f "${entry#*=}" ]; then
    available+=("$entry")
  else
    echo "make-lid: ${entry#*=} is missing (scripts/setup.sh installs its package); ${entry%%=*} left out" >&2
  fi
done
if [ ! -x "$build/tools/make_lid" ]; then
  echo "make-lid: $build/tools/make_lid is missing (build the tools)" >&2
  exit 1
fi
if [ "${#available[@]}" = 0 ]; then
  echo "make-lid: no word lists installed" >&2
  exit 1
fi
mkdir -p "$build/languages"
"$build/tools/make_lid" "$build/languages/lid.fst.new" "$keep" "${available[@]}"
mv "$build/languages/lid.fst.new" "$build/languages/lid.fst"

# Benchmark texts: paragraphs of 30 words or more, each once, at most 600 a
# language, taken from the pages in name order.
texts="$build/bench-data/lid"
mkdir -p "$texts"
paragraphs() { # PAGES...
  perl scripts/man-to-paragraphs.pl "$@" | awk 'NF >= 30 && !seen[$0]++'
}
man=/usr/share/man
for entry in EN= DE=de FR=fr ES=es IT=it PT=pt_BR NL=nl SV=sv DA=da NO=nb PL=pl UK=uk; do
  code="${entry%%=*}"
  folder="${entry#*=}"
  if [ -z "$folder" ]; then
    pages=$(find "$man/man2" "$man/man3" "$man/man5" "$man/man7" -name '*.gz' 2>/dev/null | LC_ALL=C sort || true)
    [ -n "$pages" ] || { echo "make-lid: no English man pages (package manpages)" >&2; continue; }
    # shellcheck disable=SC2086
    paragraphs $pages | awk 'n++ < 600' > "$texts/$code.txt"
    continue
  fi
  [ -d "$man/$folder" ] || { echo "make-lid: no $folder man pages (package manpages-${folder,,})" >&2; continue; }
  pages=$(find "$man/$folder" -name '*.gz' | LC_ALL=C sort)
  # The English originals of the same pages, where installed: a paragraph
  # found there too was left untranslated.
  originals=$(for page in $pages; do
                original="$man/${page#"$man/$folder/"}"
                [ -f "$original" ] && echo "$original"
              done || true)
  # shellcheck disable=SC2086
  paragraphs $pages | awk 'NR == FNR { english[$0] = 1; next } !($0 in english) && n++ < 600' \
    <(if [ -n "$originals" ]; then paragraphs $originals; fi) - > "$texts/$code.txt"
done
echo "make-lid: $build/languages/lid.fst ($(stat -c %s "$build/languages/lid.fst") bytes), texts in $texts"
