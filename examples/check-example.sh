#!/bin/sh
# Runs velmor-analyze over a short English text, as JSON and as a table, and
# with the example domain (examples/domain, compiled when loaded), and checks
# what it prints. Exit 77 (skipped; under CI failed) while the English data
# folder is missing: scripts/make-english.sh makes it at set-up.
# Usage: check-example.sh PROGRAM DATA [own]
# With "own" the program is not told DATA: it must find that folder itself,
# as an installed host finds its installation's data.
set -u
program="$1"
data="$2"
own="${3:-}"
analyze() { # analyze ARGS...: the program, told DATA unless it finds its own
  if [ "$own" = own ]; then "$program" "$@"; else "$program" -d "$data" "$@"; fi
}
if [ ! -f "$data/english.language" ]; then
  . "$(dirname "$0")/../tests/support/set_up_data.sh"
  set_up_missing "no English data in $data (scripts/make-english.sh makes it)"
fi
failed=0
check() { # check WHAT PATTERN FILE: a line of FILE matches the extended regex
  if ! grep -Eq -- "$2" "$3"; then
    echo "FAILED: $1 (no line matching '$2')"
    failed=1
  fi
}
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
text='The dog barked at 5 p.m. on Tuesday. She walked home.'

printf '%s' "$text" | analyze > "$tmp/json" || { echo "FAILED: JSON run"; exit 1; }
check "one line of result JSON" '^\{.*"sentences":\[ *\[1,0,' "$tmp/json"
check "the token dog with its noun reading" '\[3,4,7,"dog",\[[^]]*\],\[\["dog", *"Nn-Sg"' "$tmp/json"

printf '%s' "$text" > "$tmp/text"
analyze -t "$tmp/text" > "$tmp/table" || { echo "FAILED: table run"; exit 1; }
check "a table header" '^ *begin +end +token +stem +pos$' "$tmp/table"
check "the first sentence" '^# sentence 0-' "$tmp/table"
check "the second sentence" '^# sentence 3[78]-' "$tmp/table"
check "dog: noun" '^ +4 +7 +dog +dog +Nn-Sg$' "$tmp/table"
check "walked: past tense of walk" '^ +[0-9]+ +[0-9]+ +walked +walk +V-Past' "$tmp/table"

# The example domain: its sources are copied, since loading a folder writes
# the compiled domain into it.
cp -r "$(dirname "$0")/domain" "$tmp/domain"
printf '%s' "$text" | analyze -i -D "$tmp/domain" > "$tmp/domain.out" 2> "$tmp/domain.err" ||
  { echo "FAILED: run with the example domain"; cat "$tmp/domain.err"; exit 1; }
check "the domain information with its run order" '^\{.*"run_order":\["[^"]*domain\.dom"\]' "$tmp/domain.out"
check "a literal rule: dog barked" '\[2,4,14,"Barking",' "$tmp/domain.out"
check "a stem lexicon: walked" '\[2,41,47,"Walking",' "$tmp/domain.out"
check "a chain: its first rule" '\[2,41,52,"WentHome",' "$tmp/domain.out"
if grep -Eq '\[2,[0-9]+,[0-9]+,"Home",' "$tmp/domain.out"; then
  echo "FAILED: the chain's second rule matched inside the first one's match"
  failed=1
fi
if [ -s "$tmp/domain.err" ]; then
  echo "FAILED: messages on standard error (a count left above 0?)"
  cat "$tmp/domain.err"
  failed=1
fi
# The table shows the concepts in text order, before the tokens they cover,
# and leaves out each sentence's own "Sentence" concept.
analyze -t -D "$tmp/domain" "$tmp/text" > "$tmp/domain.table" 2>&1 || { echo "FAILED: table with the domain"; failed=1; }
check "a concept row before its tokens" '^ +4 +14 +\[Barking\]$' "$tmp/domain.table"
grep -A1 -E '^ +4 +14 +\[Barking\]$' "$tmp/domain.table" | grep -Eq '^ +4 +7 +dog +dog +Nn-Sg$' ||
  { echo "FAILED: the concept's tokens follow it"; failed=1; }
grep -q 'Sentence' "$tmp/domain.table" && { echo "FAILED: the table shows the Sentence concepts"; failed=1; }
analyze -D "$tmp/nonexistent" < "$tmp/text" > /dev/null 2>&1 && { echo "FAILED: a missing domain is an error"; failed=1; }

analyze /nonexistent/file > /dev/null 2>&1 && { echo "FAILED: a missing file is an error"; failed=1; }

# Log lines go to standard error, once each, and leave the JSON alone.
printf '%s' "$text" | VELMOR_LOG_LEVEL='info|DEBUG' analyze > "$tmp/logged" 2> "$tmp/logged.err" ||
  { echo "FAILED: run with VELMOR_LOG_LEVEL"; failed=1; }
[ "$(wc -l < "$tmp/logged")" = 1 ] || { echo "FAILED: log lines in the result JSON"; failed=1; }
check "an info line on standard error" '^velmor-analyze: INFO: ' "$tmp/logged.err"
check "a debug line on standard error" '^velmor-analyze: DEBUG: ' "$tmp/logged.err"
# The compiler's messages in full, beyond an error record's 1024 bytes: a
# long folder name is repeated on every line of them.
long="$tmp/$(printf 'd%.0s' $(seq 60))"
long="$long/$(basename "$long")/$(basename "$long")/$(basename "$long")/$(basename "$long")/$(basename "$long")"
mkdir -p "$long"
printf 'rule:{ <"dog" x\n' > "$long/a.qel"
analyze -D "$long" "$tmp/text" > /dev/null 2> "$tmp/long.err" && { echo "FAILED: a faulty domain loads"; failed=1; }
check "the compiler's last message" 'Invalid rule syntax' "$tmp/long.err"
# ... each as a line "FILE:LINE:COLUMN: TYPE TEXT", not the answer's JSON.
check "a message as FILE:LINE:COLUMN: TYPE TEXT" "^$long/a\.qel:1:[0-9]+: error Invalid rule syntax" "$tmp/long.err"
if grep -q '"sink"' "$tmp/long.err"; then
  echo "FAILED: the compiler's answer printed as JSON"; cat "$tmp/long.err"; failed=1
fi
# -T runs the rule tests of a domain folder: a passing domain exits 0 with
# its report, a failing one exits 1 and shows the analysed document.
mkdir "$tmp/passing" "$tmp/failing"
printf '%s\n' '@test: The dog barked at the cat.' '@expected: dog barked = Barking' '@not_expected: Miaow' \
  'rule:{ <"dog"> <"barked"> } = Barking;' > "$tmp/passing/dogs.qel"
printf '%s\n' 'define: A = <"dog">;' > "$tmp/passing/names.qel"
printf '%s\n' '@test: The dog walks.' '@expected: The dog = Dog' "rule:{ <'dog', Nn> } = Dog;" > "$tmp/failing/dogs.qel"
if analyze -T -D "$tmp/passing" > "$tmp/passing.out" 2>&1; then
  check "a passing test" '^.*/passing/dogs\.qel:4: note @test\(ok\): The dog barked at the cat\.$' "$tmp/passing.out"
  check "the summary" '^note: TestResult: 1 rules, 1 tests, 0 failed$' "$tmp/passing.out"
  # The tests parse the sources again: a warning written once is shown once.
  check "a warning of a source, once" \
    '^.*/passing/names\.qel:1: warning The variable name .A. needs at least two characters: \$\{A\} is no reference to it\.$' \
    "$tmp/passing.out"
else
  echo "FAILED: -T with a passing test exits non-zero"; cat "$tmp/passing.out"; failed=1
fi
# Log lines of -T go to standard error too: its report on standard output
# is the same with VELMOR_LOG_LEVEL set.
analyze -T -D "$tmp/passing" > "$tmp/report" 2> /dev/null
VELMOR_LOG_LEVEL=info analyze -T -D "$tmp/passing" > "$tmp/report.logged" 2> "$tmp/report.err"
if ! cmp -s "$tmp/report" "$tmp/report.logged"; then
  echo "FAILED: log lines in the report of -T"; diff "$tmp/report" "$tmp/report.logged"; failed=1
fi
check "an info line of -T on standard error" '^velmor-analyze: INFO: ' "$tmp/report.err"
if analyze -T -D "$tmp/failing" > "$tmp/failing.out" 2>&1; then
  echo "FAILED: -T with a failing test exits 0"; cat "$tmp/failing.out"; failed=1
else
  check "a failing test" '^.*/failing/dogs\.qel:3: error   @expected\(failed\): \{ The dog \} = Dog;$' "$tmp/failing.out"
  check "the document of a failure" '^    t\(4,7\) "dog" \[.dog.:Nn-Sg\]$' "$tmp/failing.out"
  check "the summary" '^note: TestResult: 1 rules, 1 tests, 1 failed$' "$tmp/failing.out"
fi
[ "$failed" = 0 ] || { echo "--- table"; cat "$tmp/table"; echo "--- with the domain"; cat "$tmp/domain.out"; exit 1; }
echo "velmor-analyze: all checks passed"
