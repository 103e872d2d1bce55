#!/usr/bin/env bash
# Makes the English language folder from installed Debian packages (see
# scripts/packages.txt) with the tools of tools/ built in BUILD; the data are
# partly GPL and never committed.
#   english.language    the language configuration
#   english.fst         lexicon (apertium-eng-cat's English analyser, listed
#                       with lt-paradigm, tags mapped by
#                       tools/english/apertium-tags.tsv, the hand-written
#                       tools/english/lexicon-*.tsv (closed-class readings
#                       the tagger model counts in lexicon-closed.tsv), the hyphenated
#                       words and verb particles of the tagger model, and the
#                       model's open-class readings of words where the
#                       analyser lacks them)
#   english-guess.fst   guesser: readings of unknown words by their endings
#   english.hmm         tagger model (liblingua-en-tagger-perl, tags mapped by
#                       tools/english/penn-tags.tsv; the subordinating
#                       conjunctions among Penn's "in" split off and the
#                       determiner "what" by tools/english/word-shares.tsv;
#                       unknown words' tags by their form in
#                       tools/english/unknown-classes.tsv; transitions
#                       replaced by tools/english/transitions.tsv; brackets
#                       spelled as the tokenizer gives them, symbols and web
#                       addresses by tools/english/symbols.tsv)
#   english.rules       tokenizer rules (ICU's word rules and
#                       tools/english/word-rules.txt) and english.rules_cache
#   english.abbrev      abbreviations (CLDR's sentence-break suppressions,
#                       unicode-cldr-core)
#   english.measure     amounts with units (CLDR's short unit symbols)
#   english.apostrophe  apostrophe forms (tools/english/apostrophe.txt)
# Usage: scripts/make-english.sh [BUILD]   (default build; into BUILD/languages)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out="$build/languages"
tables=tools/english
analyser=/usr/share/apertium/apertium-eng-cat/eng-cat.automorf.bin
tagger=/usr/share/perl5/Lingua/EN/Tagger
cldr=/usr/share/unicode/cldr/common

missing=0
for file in "$analyser" "$tagger/words.yml" "$tagger/tags.yml" "$cldr/segments/en.xml" "$cldr/main/en.xml"; do
  if [ ! -f "$file" ]; then
    echo "make-english: $file is missing (scripts/setup.sh installs its package)" >&2
    missing=1
  fi
done
for tool in lt-paradigm "$build/tools/make_lexicon" "$build/tools/make_hmm" "$build/tools/make_word_rules"; do
  if ! command -v "$tool" >/dev/null; then
    echo "make-english: '$tool' is missing (install lttoolbox; build the tools)" >&2
    missing=1
  fi
done
[ "$missing" = 0 ] || exit 1

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
started=$(date +%s%N)

# CLDR's short unit symbols made of letters, longest first: the measures'
# units, and forms the lexicon keeps singular. The ordinal endings are no
# units ("21st" is not 21 stone).
units=$(awk '/<unitLength type="short">/ { s = 1 } /<\/unitLength>/ { s = 0 }
             s && /<unitPattern/ && match($0, />\{0\} ?[A-Za-z%]+</) {
               u = substr($0, RSTART + 1, RLENGTH - 2); sub(/^\{0\} ?/, "", u); print length(u) "\t" u }' \
          "$cldr/main/en.xml" | LC_ALL=C sort -t$'\t' -k1,1nr -k2,2 -u | cut -f2 | grep -vxE 'st|nd|rd|th' |
          awk '!seen[$0]++' | paste -sd'|')
# The analyser's listing; a unit symbol does not inflect, so its plural
# reading of the very same form goes ("12 km" is not "km" the plural noun).
echo '*<*>' | lt-paradigm -a "$analyser" |
  awk -v units="$units" 'BEGIN { n = split(units, list, "|"); for (i = 1; i <= n; ++i) unit[list[i]] = 1 }
       { i = match($0, /:[^:]*$/); form = substr($0, i + 1)
         if ((form in unit) && substr($0, 1, i - 1) == form "<n><pl>") next; print }' > "$tmp/paradigm"
# Early Modern English verb forms from the infinitives: "come" -> "cometh"
# (third person) and "comest" (second person).
awk '{ i = match($0, /:[^:]*$/); form = substr($0, i + 1); analysis = substr($0, 1, i - 1)
       if (analysis !~ /^[a-z]+<vblex><inf>$/ || form !~ /^[a-z]+$/) next
       lemma = analysis; sub(/<.*/, "", lemma); base = form; sub(/e$/, "", base)
       print base "eth\t" lemma "+V-Pres-3-Sg+archaic"; print base "est\t" lemma "+V-Pres+archaic" }' \
  "$tmp/paradigm" > "$tmp/archaic-verbs.tsv"
# Hyphenated words ("well-known", "so-called"), which the analyser hardly
# lists, from the tagger model's word list with the model's tags that have at
# least a tenth of the word's count (the first tag each maps to); a plural
# noun or third-person verb loses its "s".
awk 'NR == FNR { if ($1 !~ /^#/ && NF > 1) { tag = $2; sub(/:.*/, "", tag); map[$1] = tag }; next }
     /^[a-z]+(-[a-z]+)+: \{/ {
       form = $1; sub(/:$/, "", form); rest = $0; sub(/^[^{]*\{/, "", rest); sub(/\}.*/, "", rest)
       n = split(rest, pairs, ","); total = 0
       for (i = 1; i <= n; ++i) { split(pairs[i], kv, ":"); total += kv[2] }
       for (i = 1; i <= n; ++i) {
         split(pairs[i], kv, ":"); gsub(/ /, "", kv[1]); if (!(kv[1] in map) || kv[2] * 10 < total) continue
         lemma = form; if (kv[1] == "nns" || kv[1] == "vbz") sub(/s$/, "", lemma)
         print form "\t" lemma "+" map[kv[1]] } }' "$tables/penn-tags.tsv" "$tagger/words.yml" > "$tmp/hyphenated.tsv"
# Readings of plain lower-case words that the tagger model counts under an
# open-class tag with at least a tenth of the word's count: they fill only
# the groups the analyser lacks for the form ("tattered" is an adjective too,
# "mention" a noun, "harbor" a verb). A plural noun or third-person verb
# takes the stem the analyser gives the form's other plural or third-person
# reading, or else loses its ending. A word the analyser knows as an adverb gets no noun
# reading (the model counts "today" and "home" as nouns).
awk 'FILENAME == ARGV[1] { if ($1 !~ /^#/ && NF > 1) { tag = $2; sub(/:.*/, "", tag); map[$1] = tag }; next }
     FILENAME == ARGV[2] { i = match($0, /:[^:]*$/); form = substr($0, i + 1)
                           if (/<adv>/) adverb[form] = 1
                           if (/<n><pl>|<p3><sg>/ && !/\+/) { lemma = $0; sub(/<.*/, "", lemma); ending[form] = lemma }
                           next }
     /^[a-z][a-z]+: \{/ {
       form = $1; sub(/:$/, "", form); rest = $0; sub(/^[^{]*\{/, "", rest); sub(/\}.*/, "", rest)
       n = split(rest, pairs, ","); total = 0
       for (i = 1; i <= n; ++i) { split(pairs[i], kv, ":"); total += kv[2] }
       for (i = 1; i <= n; ++i) {
         split(pairs[i], kv, ":"); gsub(/ /, "", kv[1])
         if (kv[1] !~ /^(jj|nn|nns|vb|vbp|vbz|rb|uh)$/ || kv[2] * 10 < total || (kv[1] == "nn" && form in adverb)) continue
         lemma = form
         if ((kv[1] == "nns" || kv[1] == "vbz") && form in ending) lemma = ending[form]
         else if (kv[1] == "nns" || kv[1] == "vbz") {
           if (lemma ~ /..[^aeiou]ies$/) sub(/ies$/, "y", lemma)
           else if (lemma ~ /(s|x|z|ch|sh)es$/) sub(/es$/, "", lemma)
           else sub(/s$/, "", lemma)
         }
         print form "\t" lemma "+" map[kv[1]] } }' "$tables/penn-tags.tsv" "$tmp/paradigm" "$tagger/words.yml" > "$tmp/model-words.tsv"
# Verb particles ("figure out", "pass up"): plain words the tagger model
# counts as a particle (rp) for at least a tenth of ten or more uses get the
# particle's reading beside their adverb and preposition readings.
awk 'FILENAME == ARGV[1] { if ($1 == "rp") { tag = $2; sub(/:.*/, "", tag) }; next }
     /^[a-z]+: \{/ {
       form = $1; sub(/:$/, "", form); rest = $0; sub(/^[^{]*\{/, "", rest); sub(/\}.*/, "", rest)
       n = split(rest, pairs, ","); total = 0; particle = 0
       for (i = 1; i <= n; ++i) { split(pairs[i], kv, ":"); gsub(/ /, "", kv[1]); total += kv[2]; if (kv[1] == "rp") particle = kv[2] }
       if (total >= 10 && particle * 10 >= total) print form "\t" form "+" tag }' \
  "$tables/penn-tags.tsv" "$tagger/words.yml" > "$tmp/particles.tsv"
"$build/tools/make_lexicon" "$tables/apertium-tags.tsv" "$tmp/english.fst" "$tmp/english-guess.fst" \
  "$tables/lexicon-extra.tsv" "$tables/lexicon-closed.tsv" "$tables/lexicon-archaic.tsv" "$tmp/archaic-verbs.tsv" "$tmp/hyphenated.tsv" \
  "$tmp/particles.tsv" \
  --fill "$tmp/model-words.tsv" < "$tmp/paradigm"
"$build/tools/make_hmm" "$tagger/words.yml" "$tagger/tags.yml" "$tables/penn-tags.tsv" "$tmp/english.hmm" \
  --shares "$tables/word-shares.tsv" --classes "$tables/unknown-classes.tsv" --transitions "$tables/transitions.tsv" \
  --symbols "$tables/symbols.tsv"
"$build/tools/make_word_rules" en "$tables/word-rules.txt" "$tmp/english.rules"

# Abbreviations: CLDR's suppressions and our additions, less the complete
# words of abbreviations-not.txt; dots escaped (each line is an expression).
{
  grep -o '<suppression>[^<]*</suppression>' "$cldr/segments/en.xml" | sed 's/<[^>]*>//g'
  grep -v '^#' "$tables/abbreviations-extra.txt"
} | grep -vxF -f <(grep -v '^#' "$tables/abbreviations-not.txt") | LC_ALL=C sort -u |
  sed 's/\./\\./g' > "$tmp/english.abbrev"
# Initials written without a space ("D.B. Cooper", "F.S. Fitzgerald"): like
# the single initials they end a sentence only before a clause starter.
echo '[A-Z]\.(?:[A-Z]\.)+' >> "$tmp/english.abbrev"

# Measures: (currency)?(amount)(unit)?.
echo "(\\\$|€|£|¥)?([0-9]+(?:[.,][0-9]+)*)(${units}|bn)?" > "$tmp/english.measure"

cp "$tables/apostrophe.txt" "$tmp/english.apostrophe"
cp "$tables/english.language" "$tmp/english.language"

mkdir -p "$out"
for file in english.language english.fst english-guess.fst english.hmm english.rules english.rules_cache english.abbrev \
            english.measure english.apostrophe; do
  mv "$tmp/$file" "$out/$file"
done
echo "make-english: $out in $(( ($(date +%s%N) - started) / 1000000 )) ms"
