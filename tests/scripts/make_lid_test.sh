#!/usr/bin/env bash
# scripts/make-lid.sh over small word lists and man pages made here: every
# missing list or man-page folder, and every empty list, fails it, naming its
# package; a list with an entry not in UTF-8, or in UTF-16 or UTF-32, fails
# it, named by the tool with how to convert it, but for Debian's Swedish and
# Norwegian lists, shipped in Latin-1 and read converted, which are checked
# for UTF-16 and UTF-32 as they are and named as they are, while a stray NUL
# byte names no list as either; a failed network
# build, a tool that writes no network and a script stopped by SIGTERM leave
# the previous network and no "lid.fst.new"; pages without English originals
# are an error, not "nothing to drop"; and with everything there, the
# network and the texts are made, less the paragraphs a translation left in
# English.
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

# An empty word list: named with its package, no network made.
installation empty-list
: > "$tmp/empty-list/dict/polish"
run empty-list
expect_failure empty-list "polish is empty (package wpolish"
[ -e "$tmp/empty-list/build/languages/lid.fst" ] && fail "empty-list: a network was made"

# Lists in Latin-1, one without a word in UTF-8 and one with some: the tool
# names each, with how many entries are not UTF-8 and how to convert it, and
# the previous network stays.
installation latin1-list
dict="$tmp/latin1-list/dict"
printf 'w\xf6rter\n\xe9t\xe9\n' > "$dict/ngerman"
printf 'chat\n\xe9t\xe9\nmaison\nfa\xe7on\nvoil\xe0\n' > "$dict/french"
mkdir -p "$tmp/latin1-list/build/languages"
echo previous > "$tmp/latin1-list/build/languages/lid.fst"
run latin1-list
expect_failure latin1-list "$dict/ngerman: 2 of 2 entries are not UTF-8 (the first on line 1)" \
  "iconv -f ISO-8859-1 -t UTF-8 $dict/ngerman > $dict/ngerman.utf8" \
  "$dict/french: 3 of 5 entries are not UTF-8 (the first on line 2)" \
  "iconv -f ISO-8859-1 -t UTF-8 $dict/french > $dict/french.utf8" \
  "making $tmp/latin1-list/build/languages/lid.fst failed"
[ "$(cat "$tmp/latin1-list/build/languages/lid.fst")" = previous ] || fail "latin1-list: the previous network changed"
[ -e "$tmp/latin1-list/build/languages/lid.fst.new" ] && fail "latin1-list: lid.fst.new left behind"
# Most entries in UTF-8, some in Latin-1: refused as well, not made into a
# network that lacks the words with accents.
installation latin1-some
printf 'chat\nmaison\n\xe9t\xe9\nvoil\xc3\xa0\n' > "$tmp/latin1-some/dict/french"
run latin1-some
expect_failure latin1-some "$tmp/latin1-some/dict/french: 1 of 4 entries are not UTF-8 (the first on line 3)"
[ -e "$tmp/latin1-some/build/languages/lid.fst" ] && fail "latin1-some: a network was made"
# Converted as the message says, the lists make the network.
for list in ngerman french; do
  iconv -f ISO-8859-1 -t UTF-8 "$dict/$list" > "$dict/$list.utf8" && mv "$dict/$list.utf8" "$dict/$list"
done
run latin1-list
[ "$(cat "$tmp/latin1-list.rc")" = 0 ] || fail "latin1-list: converted lists failed: $(cat "$tmp/latin1-list.err")"

# Lists in UTF-16: little- and big-endian with a byte-order mark, and
# without one, little-endian (German letters) and big-endian (Cyrillic, where
# only the line feeds hold NUL bytes), and lists of one word without a line
# feed (no line feed holds a NUL), little- and big-endian, also of Cyrillic
# and Greek letters, whose units hold no NUL (04 and 03 instead), and of
# Devanagari, whose units hold none either (a tab, 09, instead); lists in
# UTF-32, with a byte-order mark and without one. Each is named as UTF-16 or
# UTF-32 with the command that converts it, not the Latin-1 one, which turns
# it into garbled UTF-8 that passes; converted by the command named, each
# gives its words back and the lists make the network.
installation utf16-list
dict="$tmp/utf16-list/dict"
printf 'w\xc3\xb6rter\nword\n' > "$tmp/ngerman.words"
printf 'chat\n\xc3\xa9t\xc3\xa9\n' > "$tmp/french.words"
printf 'a\xc3\xb1o\nni\xc3\xb1o\n' > "$tmp/spanish.words"
printf '\xd1\x81\xd0\xbb\xd0\xbe\xd0\xb2\xd0\xbe\n\xd0\xb4\xd1\x96\xd0\xbc\n' > "$tmp/ukrainian.words"
printf 'citt\xc3\xa0' > "$tmp/italian.words"
printf 'woord' > "$tmp/dutch.words"
printf 'gat\nd\xc3\xada\n' > "$tmp/catalan.words"
printf '\xd0\xba\xd1\x96\xd1\x82' > "$tmp/bulgarian.words"
printf '\xce\xb3\xce\xac\xcf\x84\xce\xb1' > "$tmp/polish.words"
printf 'teach\n' > "$tmp/irish.words"
printf '\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87' > "$tmp/danish.words"
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$tmp/ngerman.words"; } > "$dict/ngerman"
{ printf '\xfe\xff'; iconv -f UTF-8 -t UTF-16BE "$tmp/french.words"; } > "$dict/french"
iconv -f UTF-8 -t UTF-16LE "$tmp/spanish.words" > "$dict/spanish"
iconv -f UTF-8 -t UTF-16BE "$tmp/ukrainian.words" > "$dict/ukrainian"
iconv -f UTF-8 -t UTF-16LE "$tmp/italian.words" > "$dict/italian"
iconv -f UTF-8 -t UTF-16BE "$tmp/dutch.words" > "$dict/dutch"
iconv -f UTF-8 -t UTF-16LE "$tmp/bulgarian.words" > "$dict/bulgarian"
iconv -f UTF-8 -t UTF-16BE "$tmp/polish.words" > "$dict/polish"
iconv -f UTF-8 -t UTF-16LE "$tmp/danish.words" > "$dict/danish"
iconv -f UTF-8 -t UTF-32LE "$tmp/catalan.words" > "$dict/catalan"
iconv -f UTF-8 -t UTF-32 "$tmp/irish.words" > "$dict/irish"
run utf16-list
expect_failure utf16-list "$dict/ngerman: the list is in UTF-16 (it starts with a byte-order mark), not UTF-8" \
  "iconv -f UTF-16 -t UTF-8 $dict/ngerman > $dict/ngerman.utf8" \
  "iconv -f UTF-16 -t UTF-8 $dict/french > $dict/french.utf8" \
  "$dict/spanish: the list is in UTF-16LE (its line feeds hold NUL bytes), not UTF-8" \
  "iconv -f UTF-16LE -t UTF-8 $dict/spanish > $dict/spanish.utf8" \
  "iconv -f UTF-16BE -t UTF-8 $dict/ukrainian > $dict/ukrainian.utf8" \
  "$dict/italian: the list is in UTF-16LE (it holds NUL bytes), not UTF-8" \
  "iconv -f UTF-16LE -t UTF-8 $dict/italian > $dict/italian.utf8" \
  "iconv -f UTF-16BE -t UTF-8 $dict/dutch > $dict/dutch.utf8" \
  "$dict/bulgarian: the list is in UTF-16LE (every other byte of it is a control character), not UTF-8" \
  "iconv -f UTF-16LE -t UTF-8 $dict/bulgarian > $dict/bulgarian.utf8" \
  "iconv -f UTF-16BE -t UTF-8 $dict/polish > $dict/polish.utf8" \
  "$dict/danish: the list is in UTF-16LE (most of its two-byte units read as letters below U+2000" \
  "iconv -f UTF-16LE -t UTF-8 $dict/danish > $dict/danish.utf8" \
  "$dict/catalan: the list is in UTF-32LE (it holds NUL bytes), not UTF-8" \
  "iconv -f UTF-32LE -t UTF-8 $dict/catalan > $dict/catalan.utf8" \
  "$dict/irish: the list is in UTF-32 (it starts with a byte-order mark), not UTF-8" \
  "iconv -f UTF-32 -t UTF-8 $dict/irish > $dict/irish.utf8"
grep -q ISO-8859-1 "$tmp/utf16-list.err" && fail "utf16-list: a UTF-16 list named with the Latin-1 command"
[ -e "$tmp/utf16-list/build/languages/lid.fst" ] && fail "utf16-list: a network was made"
for list in ngerman french spanish ukrainian italian dutch bulgarian polish danish catalan irish; do
  command="$(grep -o "iconv -f UTF-[0-9]*[A-Z]* -t UTF-8 $dict/$list > $dict/$list.utf8" "$tmp/utf16-list.err")"
  if [ -n "$command" ] && eval "$command" && mv "$dict/$list.utf8" "$dict/$list"; then
    cmp -s "$dict/$list" "$tmp/$list.words" || fail "utf16-list: $command gave: $(od -c "$dict/$list" | head -3)"
  else
    fail "utf16-list: no command that converts $list"
  fi
done
run utf16-list
[ "$(cat "$tmp/utf16-list.rc")" = 0 ] || fail "utf16-list: converted lists failed: $(cat "$tmp/utf16-list.err")"

# Swedish and Norwegian as their packages ship them, in Latin-1, and a list
# of theirs already in UTF-8: read as the same lists in UTF-8 are, the
# network the same to the byte.
installation utf8-debian
printf 'v\xc3\xa4g\n' > "$tmp/utf8-debian/dict/swedish"
printf 'b\xc3\xa5t\n' > "$tmp/utf8-debian/dict/bokmaal"
run utf8-debian
[ "$(cat "$tmp/utf8-debian.rc")" = 0 ] || fail "utf8-debian: failed: $(cat "$tmp/utf8-debian.err")"
installation latin1-debian
root="$tmp/latin1-debian"
printf 'v\xe4g\n' > "$root/dict/swedish"
printf 'b\xc3\xa5t\n' > "$root/dict/bokmaal"
run latin1-debian
[ "$(cat "$tmp/latin1-debian.rc")" = 0 ] || fail "latin1-debian: failed: $(cat "$tmp/latin1-debian.err")"
cmp -s "$root/build/languages/lid.fst" "$tmp/utf8-debian/build/languages/lid.fst" ||
  fail "latin1-debian: the network differs from the one of the lists in UTF-8"

# Swedish and Norwegian in UTF-16, as iconv makes them from the Latin-1
# lists: with a byte-order mark, and one word without a line feed or a mark.
# Checked as they are, not converted from Latin-1 first: each is named as it
# is given, with the command that converts it, and no network is made;
# converted by the commands named, they make the network of the same lists
# in UTF-8.
installation utf16-debian
dict="$tmp/utf16-debian/dict"
printf 'v\xe4g\n' | iconv -f ISO-8859-1 -t UTF-16 > "$dict/swedish"
printf 'b\xe5t' | iconv -f ISO-8859-1 -t UTF-16LE > "$dict/bokmaal"
run utf16-debian
expect_failure utf16-debian "$dict/swedish: the list is in UTF-16 (it starts with a byte-order mark), not UTF-8" \
  "iconv -f UTF-16 -t UTF-8 $dict/swedish > $dict/swedish.utf8" \
  "$dict/bokmaal: the list is in UTF-16LE (it holds NUL bytes), not UTF-8" \
  "iconv -f UTF-16LE -t UTF-8 $dict/bokmaal > $dict/bokmaal.utf8"
named="$(grep -E 'the list is in|entries are not UTF-8' "$tmp/utf16-debian.err" | grep -v "^\(make_lid: \)\?$dict/")"
if [ -n "$named" ] || [ "$(grep -c "$dict/" "$tmp/utf16-debian.err")" != 2 ]; then
  fail "utf16-debian: not the two lists as given named: $(head -c 600 "$tmp/utf16-debian.err")"
fi
[ -e "$tmp/utf16-debian/build/languages/lid.fst" ] && fail "utf16-debian: a network was made"
for list in swedish bokmaal; do
  command="$(grep -o "iconv -f UTF-16[A-Z]* -t UTF-8 $dict/$list > $dict/$list.utf8" "$tmp/utf16-debian.err")"
  if [ -z "$command" ] || ! eval "$command" || ! mv "$dict/$list.utf8" "$dict/$list"; then
    fail "utf16-debian: no command that converts $list"
  fi
done
run utf16-debian
[ "$(cat "$tmp/utf16-debian.rc")" = 0 ] || fail "utf16-debian: converted lists failed: $(cat "$tmp/utf16-debian.err")"
cmp -s "$tmp/utf16-debian/build/languages/lid.fst" "$tmp/utf8-debian/build/languages/lid.fst" ||
  fail "utf16-debian: the converted lists made another network"

# Lists with a stray NUL byte, not where UTF-16 or UTF-32 put them: in UTF-8
# (at an even offset), in Latin-1 (at an odd one), and in Latin-1 as Debian
# ships Swedish; and lists in UTF-8 whose words a stray NUL ends before the
# line feed, where UTF-16BE puts the NUL of its line feeds: a list of one
# word, and one where most words end so (read as UTF-16BE, their words would
# be CJK letters). None is named as UTF-16; the Latin-1 list that is not
# marked so is named as not UTF-8 with the Latin-1 command, as without the
# NUL.
# Converted by it, the lists make the network that the same lists with a line
# feed for each NUL make: the NUL ends a word, as earlier builds read it.
installation stray-nul
dict="$tmp/stray-nul/dict"
printf 'chat\nchien\nmai\000son\nbateau\n\xc3\xa9t\xc3\xa9\n' > "$dict/french"
printf 'haus\nstra\xdfe\000n\n' > "$dict/ngerman"
printf 'hus\nv\xe4g\000en\n' > "$dict/swedish"
printf 'gato\000\n' > "$dict/spanish"
printf 'casa\000\ncane\000\ngatto\n' > "$dict/italian"
run stray-nul
expect_failure stray-nul "$dict/ngerman: 1 of 2 entries are not UTF-8 (the first on line 2)" \
  "iconv -f ISO-8859-1 -t UTF-8 $dict/ngerman > $dict/ngerman.utf8"
grep -q 'UTF-16\|UTF-32' "$tmp/stray-nul.err" && fail "stray-nul: a list named as UTF-16 or UTF-32: $(cat "$tmp/stray-nul.err")"
grep -qF -e "$dict/french" -e "$dict/swedish" -e "$dict/spanish" -e "$dict/italian" "$tmp/stray-nul.err" &&
  fail "stray-nul: a list in UTF-8 or a Latin-1 one marked so named: $(cat "$tmp/stray-nul.err")"
iconv -f ISO-8859-1 -t UTF-8 "$dict/ngerman" > "$dict/ngerman.utf8" && mv "$dict/ngerman.utf8" "$dict/ngerman"
run stray-nul
[ "$(cat "$tmp/stray-nul.rc")" = 0 ] || fail "stray-nul: the lists failed: $(cat "$tmp/stray-nul.err")"
installation stray-nul-lines
for list in french ngerman swedish spanish italian; do tr '\000' '\n' < "$dict/$list" > "$tmp/stray-nul-lines/dict/$list"; done
run stray-nul-lines
[ "$(cat "$tmp/stray-nul-lines.rc")" = 0 ] || fail "stray-nul-lines: failed: $(cat "$tmp/stray-nul-lines.err")"
cmp -s "$tmp/stray-nul/build/languages/lid.fst" "$tmp/stray-nul-lines/build/languages/lid.fst" ||
  fail "stray-nul: the network differs from the one with a line feed for each NUL"

# A tool that exits 0 with an empty output, or one that is no network: the
# previous network stays, no "lid.fst.new".
for output in empty garbage; do
  installation "tool-writes-$output"
  root="$tmp/tool-writes-$output"
  rm "$root/build/tools/make_lid"
  if [ "$output" = empty ]; then
    # shellcheck disable=SC2016
    printf '#!/bin/sh\n: > "$1"\n' > "$root/build/tools/make_lid"
  else
    # shellcheck disable=SC2016
    printf '#!/bin/sh\necho "not a network" > "$1"\n' > "$root/build/tools/make_lid"
  fi
  chmod +x "$root/build/tools/make_lid"
  mkdir -p "$root/build/languages"
  echo previous > "$root/build/languages/lid.fst"
  run "tool-writes-$output"
  expect_failure "tool-writes-$output" "wrote no network to $root/build/languages/lid.fst.new"
  [ "$(cat "$root/build/languages/lid.fst")" = previous ] || fail "tool-writes-$output: the previous network changed"
  [ -e "$root/build/languages/lid.fst.new" ] && fail "tool-writes-$output: lid.fst.new left behind"
done

# Stopped by SIGTERM while the tool writes: the script ends at once, the tool
# with it; the previous network stays, no "lid.fst.new".
installation stopped
root="$tmp/stopped"
rm "$root/build/tools/make_lid"
# shellcheck disable=SC2016
printf '#!/bin/sh\necho $$ > "%s"\necho partial > "$1"\nexec sleep 60\n' "$tmp/stopped.tool" \
  > "$root/build/tools/make_lid"
chmod +x "$root/build/tools/make_lid"
mkdir -p "$root/build/languages"
echo previous > "$root/build/languages/lid.fst"
LID_DICT="$root/dict" LID_MAN="$root/man" "$source/scripts/make-lid.sh" "$root/build" \
  > "$tmp/stopped.out" 2> "$tmp/stopped.err" &
script=$!
for _ in $(seq 100); do
  [ -s "$root/build/languages/lid.fst.new" ] && break
  sleep 0.1
done
[ -s "$root/build/languages/lid.fst.new" ] || fail "stopped: the tool never started"
kill -TERM "$script"
started=$(date +%s)
wait "$script"
echo $? > "$tmp/stopped.rc"
[ $(($(date +%s) - started)) -lt 30 ] || fail "stopped: the script waited for the tool"
expect_failure stopped "stopped by SIGTERM"
[ "$(cat "$root/build/languages/lid.fst")" = previous ] || fail "stopped: the previous network changed"
[ -e "$root/build/languages/lid.fst.new" ] && fail "stopped: lid.fst.new left behind"
if [ -s "$tmp/stopped.tool" ] && kill -0 "$(cat "$tmp/stopped.tool")" 2> /dev/null; then
  fail "stopped: the tool still runs"
  kill "$(cat "$tmp/stopped.tool")"
fi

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
