#!/bin/sh
# Runs velmor-analyze once over a short English text, as JSON and as a table,
# and checks what it prints. Exit 77 (skipped) while the English data folder
# is missing: scripts/make-english.sh makes it at set-up.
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
  echo "SKIPPED: no English data in $data (scripts/make-english.sh makes it)"
  exit 77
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

analyze /nonexistent/file > /dev/null 2>&1 && { echo "FAILED: a missing file is an error"; failed=1; }
[ "$failed" = 0 ] || { echo "--- table"; cat "$tmp/table"; exit 1; }
echo "velmor-analyze: all checks passed"
