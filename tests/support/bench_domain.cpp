/*
 * Builds a large rule domain and matching sentences from a verse text, for benchmarks.
 * `verse_tokens` cuts the text into verses, `generate_bench_sources` draws rules and lexicons from
 * them, and `lay_out_verses` turns the same verses into annotated sentences. Rules and sentences
 * fit together because both take their tags from `bench_tag` and their stems from `lower`. Random
 * choices start from the seed in the shape, so the same verses and shape repeat the same draws.
 */
#include "support/bench_domain.hpp"

#include "core-afst/src/files_store.hpp"
#include "runtime/encoder_facade.hpp"

#include "support/seeded_random.hpp"
#include "support/sentence_layout.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <array>
#include <cctype>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_set>

namespace velmor_test {

namespace {

using Random = SeededRandom;

constexpr std::array<char const*, 10> tags = {"Nn",  "V",    "Adj",  "Adv",   "Prep",
                                              "Det", "Pron", "Conj", "Nn-Pl", "V-Past"};

// Letters only: safe inside every kind of pattern and lexicon entry.
bool is_word(std::string const& token)
{
    return !token.empty() && std::all_of(token.begin(), token.end(),
                                         [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

std::string lower(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Three words in a row from a random verse (a verse of fewer words gives
// fewer).
std::vector<std::string> word_run(std::vector<std::vector<std::string>> const& verses, Random& random)
{
    // Draws again until a verse has at least three words, so the result holds exactly three. At
    // least one such verse must exist, or the loop doesn't end. Other tokens are dropped first:
    // two words of a run may have a comma between them in the verse.
    for (;;) {
        auto const& verse = verses[random.below(verses.size())];
        std::vector<std::string> words;
        for (auto const& token : verse) {
            if (is_word(token)) {
                words.push_back(token);
            }
        }
        if (words.size() < 3) {
            continue;
        }
        // With five words the start is 0, 1 or 2, so that two more words always follow it.
        std::size_t const first = random.below(words.size() - 2);
        return {words[first], words[first + 1], words[first + 2]};
    }
}

} // namespace

// A verse is an indented line whose first visible character is a digit; other lines are skipped
// and don't count towards the limit. "  1:1 God's day." gives "God's", "day" and ".": the
// reference is dropped, the apostrophe stays in its word and other punctuation stands alone.
std::vector<std::vector<std::string>> verse_tokens(std::string const& text, std::size_t limit)
{
    std::vector<std::vector<std::string>> verses;
    std::istringstream in(text);
    std::string line;
    while (verses.size() < limit && std::getline(in, line)) {
        std::size_t position = line.find_first_not_of(' ');
        if (position == std::string::npos || position == 0 ||
            !std::isdigit(static_cast<unsigned char>(line[position]))) {
            continue;
        }
        position = line.find(' ', position);
        std::vector<std::string> tokens;
        std::string word;
        auto const flush = [&] {
            if (!word.empty()) {
                tokens.push_back(word);
                word.clear();
            }
        };
        // A line with nothing after its reference starts the loop at its end and gives no tokens.
        for (std::size_t i = position == std::string::npos ? line.size() : position; i < line.size(); ++i) {
            // Unsigned, because the character tests are undefined for negative values and because
            // bytes from 0x80 up are kept in the word, which leaves UTF-8 letters whole.
            unsigned char const c = static_cast<unsigned char>(line[i]);
            if (c == ' ' || c == '\r') {
                flush();
            } else if (std::isalnum(c) != 0 || c == '\'' || c >= 0x80) {
                word += static_cast<char>(c);
            } else {
                flush();
                tokens.emplace_back(1, static_cast<char>(c));
            }
        }
        flush();
        // No verse in the result is empty; `lay_out_verses` depends on this when it takes the
        // first placed token.
        if (!tokens.empty()) {
            verses.push_back(std::move(tokens));
        }
    }
    return verses;
}

// The tag is the hash of the lower-cased word modulo the number of tags, so "The" and "the" share
// one. std::hash may differ between standard libraries, so the tags are only sure to agree within
// one build.
std::string const& bench_tag(std::string const& word)
{
    // Kept as static strings because the function returns a reference.
    static std::array<std::string, tags.size()> const names = [] {
        std::array<std::string, tags.size()> out;
        for (std::size_t i = 0; i < tags.size(); ++i) {
            out[i] = tags[i];
        }
        return out;
    }();
    return names[std::hash<std::string>()(lower(word)) % names.size()];
}

std::string generate_bench_sources(std::vector<std::vector<std::string>> const& verses, BenchDomainShape const& shape)
{
    Random random(shape.seed);
    std::string out;
    std::size_t rules = 0;
    // A chain holds two rules and counts as two, so the total can end one above the number asked
    // for: with 4 asked, the count goes from 3 to 5.
    while (rules < shape.rules) {
        auto const run = word_run(verses, random);
        // Concept names repeat after 50, so many rules give the same concept.
        std::string const n = std::to_string(rules % 50);
        switch (rules % 4) {
        case 0:
            out += "rule:{ <\"" + run[0] + "\"> <\"" + run[1] + "\"> } = Literal" + n + ";\n";
            ++rules;
            break;
        case 1:
            out +=
                "rule:{ <'" + lower(run[0]) + "', " + bench_tag(run[0]) + "> <\"" + run[1] + "\"> } = Stem" + n + ";\n";
            ++rules;
            break;
        case 2:
            out += "rule:{ { <\"" + run[0] + "\"> } = Who" + std::to_string(rules % 20) + " <'" + lower(run[1]) +
                   "'> } = Capture" + n + ";\n";
            ++rules;
            break;
        default:
            out += "chain [\n  rule:{ <\"" + run[0] + "\"> <\"" + run[1] + "\"> } = First" + n + ";\n  rule:{ First" +
                   n + " <\"" + run[2] + "\"> } = Second" + n + ";\n]\n";
            rules += 2;
            break;
        }
    }
    // Lexicon entries: the distinct words, then word pairs, then numbered
    // words, so that every entry is new.
    std::vector<std::string> entries;
    std::unordered_set<std::string> seen;
    // Ignores entries already seen and everything after the limit, so callers may offer words
    // freely. `seen` and `entries` always have the same size.
    auto const add = [&](std::string const& entry) {
        if (entries.size() < shape.lexicon_entries && seen.insert(entry).second) {
            entries.push_back(entry);
        }
    };
    for (auto const& verse : verses) {
        for (std::size_t i = 0; i < verse.size(); ++i) {
            if (is_word(verse[i])) {
                add(verse[i]);
                if (i + 1 < verse.size() && is_word(verse[i + 1]) && random.below(8) == 0) {
                    add(verse[i] + " " + verse[i + 1]);
                }
            }
        }
    }
    // The growing number makes new entries out of existing ones; a duplicate is ignored and the
    // next number tried. Without any entry there is nothing to extend, and the modulo would divide
    // by zero.
    for (std::size_t i = 0; entries.size() < shape.lexicon_entries && !entries.empty(); ++i) {
        add(entries[i % seen.size()] + std::to_string(i));
    }
    // `entries_per_lexicon` must not be zero, as it is both step and divisor. 250 entries at 100
    // each give Lexicon0 to Lexicon2, the last with 50.
    for (std::size_t first = 0; first < entries.size(); first += shape.entries_per_lexicon) {
        out += "lexicon:{\n";
        std::size_t const last = std::min(entries.size(), first + shape.entries_per_lexicon);
        for (std::size_t i = first; i < last; ++i) {
            out += "  " + entries[i] + (i + 1 == last ? "\n" : ",\n");
        }
        out += "} = Lexicon" + std::to_string(first / shape.entries_per_lexicon) + ";\n";
    }
    return out;
}

// Offsets run on through all verses as if one space followed each token: "In the" gives [0,2) and
// [3,6), and the next verse begins at 7. Every verse needs at least one token.
std::size_t lay_out_verses(nox::AnnotationCollection& document, std::vector<std::vector<std::string>> const& verses,
                           nox::SentenceIndex* index)
{
    std::size_t tokens = 0;
    std::uint32_t offset = 0;
    for (auto const& verse : verses) {
        std::vector<PlacedToken> placed;
        for (auto const& token : verse) {
            auto const length = static_cast<std::uint32_t>(token.size());
            placed.push_back({token, offset, offset + length});
            offset += length + 1;
        }
        nox::Sentence* const sentence = lay_out_sentence(document, placed, index, placed.front().begin, offset);
        for (nox::Token* token : tokens_in(*sentence)) {
            // Lower-cased stem and tag are just what the generated stem rules ask for, so those
            // rules can match here.
            token->morph_data.emplace_back(bench_tag(token->literal), lower(token->literal), 0.0);
            ++tokens;
        }
    }
    return tokens;
}

// Returns an empty string on success and otherwise a message for the caller to show. `verses` is
// already filled when compiling fails.
std::string compile_bench_domain(DomainSources& sources, std::string const& data_dir,
                                 std::vector<std::vector<std::string>>& verses)
{
    std::ifstream in(std::filesystem::path(data_dir) / "kjv.txt", std::ios::binary);
    if (!in) {
        return "no kjv.txt in " + data_dir + " (scripts/make-bench-data.sh)";
    }
    std::ostringstream read;
    read << in.rdbuf();
    verses = verse_tokens(read.str());
    sources.add("bench.qel", generate_bench_sources(verses));
    sources.compile();
    if (sources.answer().value("return", false) != true) {
        return "the bench domain did not compile: " + sources.answer().dump().substr(0, 2000);
    }
    return {};
}

// Takes the encoder and the concept numbers straight from a compiled database; the map is stored
// there as JSON, from name to number. A name already in the facade gets the database's number.
void fill_encoder_and_concepts(nox::DomainFacade& facade, std::shared_ptr<sqlite3> const& db)
{
    facade.encoder = std::make_unique<nox::EncoderFacade>(db, "token_encoder");
    auto const row = nox::afst::serialization::get_binary_data(db.get(), "uniq_concept_map").second;
    nlohmann::json const concepts = nlohmann::json::parse(std::string(row.begin(), row.end()));
    for (auto const& [name, value] : concepts.items()) {
        facade.concept_to_id[name] = value.get<std::uint32_t>();
    }
}

} // namespace velmor_test
