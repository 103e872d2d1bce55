#!/bin/sh
# Checks that the README's examples are what the project builds and runs:
#   - the block after "<!-- check-readme: set-up -->": each command is a line
#     of .ci/run;
#   - the block after "<!-- check-readme: walkthrough -->" is
#     examples/walkthrough.c, and that program (built from it) applies the
#     example domain;
#   - the block after "<!-- check-readme: identification -->" is
#     examples/identify.c, and that program (built from it) prints the block
#     after "<!-- check-readme: identification output -->";
#   - every line of its "qel" blocks is a line of the example domain;
#   - the blocks after "<!-- check-readme: main job -->" and
#     "<!-- check-readme: walkthrough build -->" run as written, with
#     "build/" standing for BUILD, from the source folder; the first prints
#     tokens and concepts and the block after "<!-- check-readme: main job
#     output -->", the second builds and runs the walkthrough (not
#     with "sanitized": a program built without the sanitizers cannot load
#     that library).
# Exit 77 (skipped; under CI failed) after the text checks while the English
# data, the identification network or the bible program are missing
# (scripts/setup.sh makes and installs them).
# Usage: check-readme.sh SOURCE BUILD WALKTHROUGH IDENTIFY [sanitized]
set -u
source="$1" build="$2" walkthrough="$3" identify="$4" sanitized="${5:-}"
readme="$source/README.md"
failed=0
fail() { echo "FAILED: $*"; failed=1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# block MARKER: the lines of the fenced block after the marker line.
block() {
  awk -v marker="<!-- check-readme: $1 -->" '
    $0 == marker { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { exit }
    found == 2 { print }' "$readme"
}

block set-up > "$tmp/set-up"
[ -s "$tmp/set-up" ] || fail "no set-up block in the README"
sed 's/ *#.*//' "$tmp/set-up" | while IFS= read -r command; do
  [ -z "$command" ] || grep -qxF -- "$command" "$source/.ci/run" || echo "$command"
done > "$tmp/not-run"
[ -s "$tmp/not-run" ] && fail "set-up commands that .ci/run does not run: $(cat "$tmp/not-run")"

block walkthrough > "$tmp/walkthrough.c"
[ -s "$tmp/walkthrough.c" ] || fail "no walkthrough block in the README"
cmp -s "$tmp/walkthrough.c" "$source/examples/walkthrough.c" || {
  fail "the README's walkthrough differs from examples/walkthrough.c"
  diff "$tmp/walkthrough.c" "$source/examples/walkthrough.c"
}

block identification > "$tmp/identify.c"
[ -s "$tmp/identify.c" ] || fail "no identification block in the README"
cmp -s "$tmp/identify.c" "$source/examples/identify.c" || {
  fail "the README's identification example differs from examples/identify.c"
  diff "$tmp/identify.c" "$source/examples/identify.c"
}

awk '/^```qel$/ { on = 1; next } /^```/ { on = 0 } on && NF' "$readme" > "$tmp/rules"
[ -s "$tmp/rules" ] || fail "no rules quoted in the README"
while IFS= read -r line; do
  grep -qxF -- "$line" "$source/examples/domain/example.qel" || fail "not a line of the example domain: $line"
done < "$tmp/rules"

if [ ! -f "$build/languages/english.language" ] || [ ! -f "$build/languages/lid.fst" ] ||
   ! command -v bible > /dev/null; then
  [ "$failed" = 0 ] || exit 1
  . "$source/tests/support/set_up_data.sh"
  set_up_missing "no English data or identification network in $build/languages or no bible program" \
                 "(scripts/setup.sh); the README's text checks passed"
fi

# run NAME MARKER: runs the README's block after the marker from the source
# folder, "build/" standing for BUILD, into $tmp/NAME.out and .err; fails
# when it fails or writes to standard error.
run() {
  block "$2" | sed "s|build/|$build/|g" > "$tmp/$1.sh"
  [ -s "$tmp/$1.sh" ] || { fail "no $2 block in the README"; return 1; }
  (cd "$source" && sh -e "$tmp/$1.sh") > "$tmp/$1.out" 2> "$tmp/$1.err" ||
    { fail "the README's $2 failed: $(cat "$tmp/$1.err")"; return 1; }
  [ -s "$tmp/$1.err" ] && { fail "the README's $2 wrote to standard error: $(cat "$tmp/$1.err")"; return 1; }
  return 0
}

# walkthrough_result FILE: the walkthrough's result has the concepts of the
# example domain and each line the README shows of it (without its "...").
walkthrough_result() {
  for concept in '\[2,4,14,"DivineAct",' '\[2,19,27,"Place",' '\[2,39,49,"Barking",' '\[3,23,27,"land",'; do
    grep -q -- "$concept" "$1" || fail "the walkthrough's result has no $concept"
  done
  block "walkthrough output" | sed 's/\.\.\.$//' > "$tmp/shown"
  [ -s "$tmp/shown" ] || fail "no walkthrough output block in the README"
  while IFS= read -r shown; do
    grep -qF -- "$shown" "$1" || fail "the walkthrough's result does not hold the README's $shown"
  done < "$tmp/shown"
}

# The walkthrough over a copy of the domain's sources (loading the folder
# writes the compiled domain into it).
cp -r "$source/examples/domain" "$tmp/domain"
if "$walkthrough" "$build/languages" "$tmp/domain" > "$tmp/walkthrough.out" 2> "$tmp/walkthrough.err"; then
  walkthrough_result "$tmp/walkthrough.out"
  [ -s "$tmp/walkthrough.err" ] && fail "the walkthrough wrote to standard error: $(cat "$tmp/walkthrough.err")"
else
  fail "the walkthrough failed: $(cat "$tmp/walkthrough.err")"
fi
if [ "$sanitized" != sanitized ] && run walkthrough-build "walkthrough build"; then
  walkthrough_result "$tmp/walkthrough-build.out"
fi

# The identification example prints what the README shows.
if "$identify" "$build/languages" > "$tmp/identify.out" 2> "$tmp/identify.err"; then
  block "identification output" > "$tmp/identify.shown"
  [ -s "$tmp/identify.shown" ] || fail "no identification output block in the README"
  cmp -s "$tmp/identify.out" "$tmp/identify.shown" || {
    fail "the identification example does not print the README's output"
    diff "$tmp/identify.shown" "$tmp/identify.out"
  }
  [ -s "$tmp/identify.err" ] && fail "the identification example wrote to standard error: $(cat "$tmp/identify.err")"
else
  fail "the identification example failed: $(cat "$tmp/identify.err")"
fi

# The main job, as the README writes it.
if run main-job "main job"; then
  check() { # check WHAT PATTERN: a line of the output matches the extended regex
    grep -Eq -- "$2" "$tmp/main-job.out" || fail "the main job prints no $1 (no line matching '$2')"
  }
  check "table header" '^ *begin +end +token +stem +pos$'
  check "token with its stem and part of speech" '^ +[0-9]+ +[0-9]+ +created +create +V-Past$'
  check "concept over two tokens" '^ +[0-9]+ +[0-9]+ +\[DivineAct\]$'
  check "concept with attributes" '^ +[0-9]+ +[0-9]+ +\[Approval\] +\{"verdict":\["good"\]\}$'
  check "capture" '^ +[0-9]+ +[0-9]+ +\[Ordinal\]$'
  check "last verse" '^ +[0-9]+ +[0-9]+ +sixth +sixth +'
  # The excerpt the README shows (up to its "..."), as consecutive lines.
  excerpt="$(block "main job output" | sed '/^\.\.\.$/,$d')"
  [ -n "$excerpt" ] || fail "no main-job output block in the README"
  case "$(cat "$tmp/main-job.out")" in
  *"$excerpt"*) ;;
  *) fail "the main job's output does not hold the README's excerpt" ;;
  esac
fi

[ "$failed" = 0 ] || exit 1
echo "README: all checks passed"
