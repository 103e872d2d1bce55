#!/usr/bin/env bash
# scripts/make-lid.sh over small word lists and man pages made here: every
# missing list or man-page folder fails it, naming its package; a failed
# network build leaves the previous network and no "lid.fst.new"; pages
# without English originals are an error, not "nothing to drop"; and with
# everything there, the network and the texts are made, less the paragraphs
# a translation left in English.
# Usage: make_lid_test.sh SOURCE MAKE_LID
set -u
source="$1" make_lid="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

lists="american-english ngerman french spanish italian portuguese dutch swedish danish bokmaal polish ukrainian
catalan bulgarian irish"
folders="de fr es it pt_BR nl sv da nb pl uk"

# A paragraph of 32 words that names its language.
paragraph() { echo "$1 $(seq -s ' ' 1 30) end"; }
# page FILE PARAGRAPH...: a gzipped man page of these paragraphs.
page() {
  local file="$1"
  shift
  mkdir -p "$(dirname "$file")"
  { echo '.TH PAGE 7'; for text in "$@"; do echo '.PP'; echo "$text"; done; } | gzip > "$file"
}
# installation NAME: word lists, man pages, a build folder with the tool.
installation() {
  local root="$tmp/$1"
  mkdir -p "$root/dict" "$root/build/tools"
  for list in $lists; do printf 'word\n%s\n' "$list" > "$root/dict/$list"; done
  ln -s "$make_lid" "$root/build/tools/make_lid"
  page "$root/man/man7/page.7.gz" "$(paragraph english)" "$(paragraph untranslated)"
  for folder in $folders; do
    page "$root/man/$folder/man7/page.7.gz" "$(paragraph "$folder")" "$(paragraph untranslated)"
  done
}
# run NAME: the script over that installation; its exit code in $tmp/NAME.rc.
run() {
  local root="$tmp/$1"
  LID_DICT="$root/dict" LID_MAN="$root/man" "$source/scripts/make-lid.sh" "$root/build" \
    > "$tmp/$1.out" 2> "$tmp/$1.err"
  echo $? > "$tmp/$1.rc"
}
expect_failure() { # NAME MESSAGE...: failed, saying each message
  local name="$1"
  shift
  [ "$(cat "$tmp/$name.rc")" != 0 ] || fail "$name: exit code 0"
  for message in "$@"; do
    grep -qF -- "$message" "$tmp/$name.err" || fail "$name: no '$message' in: $(head -c 400 "$tmp/$name.err")"
  done
}

# Every word list missing: each named with its package, no network made.
installation no-lists
rm "$tmp/no-lists/dict/"*
run no-lists
expect_failure no-lists "american-english is missing (package wamerican" "bokmaal is missing (package wnorwegian" \
  "irish is missing (package wirish"
[ -e "$tmp/no-lists/build/languages/lid.fst" ] && fail "no-lists: a network was made"

# One list missing fails as well.
installation one-list
rm "$tmp/one-list/dict/catalan"
run one-list
expect_failure one-list "catalan is missing (package wcatalan"

# A failing tool: the previous network stays, no half-written file.
installation tool-fails
rm "$tmp/tool-fails/build/tools/make_lid"
# shellcheck disable=SC2016
printf '#!/bin/sh\necho partial > "$1"\nexit 1\n' > "$tmp/tool-fails/build/tools/make_lid"
chmod +x "$tmp/tool-fails/build/tools/make_lid"
mkdir -p "$tmp/tool-fails/build/languages"
echo previous > "$tmp/tool-fails/build/languages/lid.fst"
run tool-fails
expect_failure tool-fails "making $tmp/tool-fails/build/languages/lid.fst failed"
[ -e "$tmp/tool-fails/build/languages/lid.fst.new" ] && fail "tool-fails: lid.fst.new left behind"
[ "$(cat "$tmp/tool-fails/build/languages/lid.fst")" = previous ] || fail "tool-fails: the previous network changed"

# Brazilian Portuguese pages missing: the hint names the Debian package.
installation no-pt
rm -r "$tmp/no-pt/man/pt_BR"
run no-pt
expect_failure no-pt "no pt_BR man pages in $tmp/no-pt/man (package manpages-pt-br)"

# German pages without English originals: nothing could be told apart.
installation no-originals
mv "$tmp/no-originals/man/de/man7/page.7.gz" "$tmp/no-originals/man/de/man7/seite.7.gz"
run no-originals
expect_failure no-originals "no English originals of the de man pages"

# Everything there: the network, and each language's text without the
# untranslated paragraph.
installation complete
run complete
if [ "$(cat "$tmp/complete.rc")" = 0 ]; then
  texts="$tmp/complete/build/bench-data/lid"
  [ -s "$tmp/complete/build/languages/lid.fst" ] || fail "complete: no network"
  grep -q '^de 1 2' "$texts/DE.txt" || fail "complete: no German paragraph"
  grep -q untranslated "$texts/DE.txt" && fail "complete: the untranslated paragraph was kept"
  grep -q '^pt_BR 1 2' "$texts/PT.txt" || fail "complete: no Portuguese paragraph"
  [ "$(wc -l < "$texts/EN.txt")" = 2 ] || fail "complete: the English text is not both paragraphs"
else
  fail "complete: failed: $(cat "$tmp/complete.err")"
fi

[ "$failed" = 0 ] || exit 1
echo "make-lid.sh: all checks passed"
