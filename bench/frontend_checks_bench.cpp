// The parser checks that run per value or per entry: formatted-value
// detection (also called on analysis threads for every attribute value), and
// the lexicon entry check with its cleanup and rewriting over 100,000
// generated entries. One core.

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/results.hpp"
#include "compiler/driver/source_range.hpp"
#include "compiler/frontend/entry_cleanup.hpp"
#include "compiler/frontend/fstring_check.hpp"
#include "compiler/frontend/parser_messages.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Deterministic choices, the same on every run.
class Choices {
public:
    // The result lies in 0 to bound - 1. A bound of 0 would divide by zero, so callers pass a
    // positive one.
    std::uint32_t next(std::uint32_t bound)
    {
        // Unsigned 64-bit arithmetic wraps by definition, and the recurrence relies on that wrap
        // as its modulus.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short periods, so the shift keeps only the
        // top 31 bits.
        return static_cast<std::uint32_t>(state_ >> 33) % bound;
    }

private:
    // Every Choices object starts from this same state, so each generator function replays one
    // fixed sequence.
    std::uint64_t state_ = 0x5eed;
};

// The list mixes in a two-byte UTF-8 letter and a backslash escape, so that not every value is
// plain ASCII letters.
char const* const words[] = {"new",    "york",  "city",        "big",   "red",  "car",   "john",    "smith",
                             "museum", "of",    "modern",      "art",   "bank", "river", "station", "north",
                             "grand",  "hotel", "caf\xC3\xA9", "st\\.", "mr",   "mrs",   "and",     "company"};
constexpr std::uint32_t word_count = sizeof(words) / sizeof(words[0]);

std::vector<std::string> plain_values()
{
    Choices choices;
    std::vector<std::string> values;
    // The count must stay a power of two and match the mask 1023 in the benchmarks that index
    // these values.
    for (int i = 0; i < 1024; ++i) {
        std::string value;
        // A draw of 0 to 5 gives 2 to 7 words.
        std::uint32_t const length = 2 + choices.next(6);
        for (std::uint32_t w = 0; w < length; ++w) {
            value += (w ? " " : "") + std::string(words[choices.next(word_count)]);
        }
        values.push_back(value);
    }
    return values;
}

std::vector<std::string> one_variable_values()
{
    char const* const variables[] = {"{capture.uri}", "{rule.attributes(key)}", "{capture.tokens[0].stem}",
                                     "{this.value}"};
    Choices choices;
    std::vector<std::string> values;
    for (int i = 0; i < 1024; ++i) {
        values.push_back(std::string(words[choices.next(word_count)]) + " " + variables[choices.next(4)] + " " +
                         words[choices.next(word_count)]);
    }
    return values;
}

void BM_FstringPatternPlain(benchmark::State& state)
{
    auto const values = plain_values();
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask walks the values in a ring: index 1023 is followed by 0, without a bounds test
        // in the timed loop.
        benchmark::DoNotOptimize(nox::compiler::check_fstring_pattern(values[i++ & 1023]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FstringPatternPlain);

void BM_FstringPatternOneVariable(benchmark::State& state)
{
    auto const values = one_variable_values();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nox::compiler::check_fstring_pattern(values[i++ & 1023]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FstringPatternOneVariable);

// A lexicon entry as written: plain words, optional and repeated groups,
// alternations, any-token words and kept escapes.
std::string generated_entry(Choices& choices)
{
    std::string entry;
    std::uint32_t const length = 1 + choices.next(4);
    for (std::uint32_t w = 0; w < length; ++w) {
        if (w) {
            // About one separator in eight is doubled, so some entries arrive with irregular
            // spacing.
            entry += choices.next(8) == 0 ? "  " : " ";
        }
        std::string const word = words[choices.next(word_count)];
        // Draws 0 to 3 give the special forms; the other six in ten leave the word plain.
        switch (choices.next(10)) {
        case 0:
            entry += "(" + word + ")?";
            break;
        case 1:
            entry += "(" + word + "|" + words[choices.next(word_count)] + ")?";
            break;
        case 2:
            entry += "(" + word + "){1,2}";
            break;
        case 3:
            // A one-word entry keeps its word, so no entry consists of a single "<>".
            entry += length > 1 ? "<>" : word;
            break;
        default:
            entry += word;
        }
    }
    return entry;
}

// Holds the entries, one source text that contains them all, and for each entry its range in that
// text. The ranges are built from iterators into source_, so source_ must not change once they
// exist.
class LexiconEntries {
public:
    static constexpr std::size_t count = 100000;

    LexiconEntries()
    {
        Choices choices;
        for (std::size_t i = 0; i < count; ++i) {
            entries_.push_back(generated_entry(choices));
            // Each line is two spaces, the entry, a comma and a line feed; the walk below depends
            // on exactly this layout.
            source_ += "  " + entries_.back() + ",\n";
        }
        // The text is complete before any iterator is taken, because appending could reallocate it
        // and invalidate them.
        blackboard_ = nox::compiler::unit_test::set_context(source_, "bench.qel");
        nox::compiler::SourceIterator position(source_.begin());
        for (auto const& entry : entries_) {
            for (int skip = 0; skip < 2; ++skip) {
                ++position;
            }
            // For the entry "big red" on the first line, first stands at offset 2 and the end at
            // 9, one past the last character; two more steps reach the next line at 11.
            nox::compiler::SourceIterator const first = position;
            for (std::size_t k = 0; k < entry.size(); ++k) {
                ++position;
            }
            ranges_.emplace_back(first, position);
            ++position; // ","
            ++position; // line feed
        }
    }

    std::vector<std::string> const& entries() const { return entries_; }
    std::vector<nox::compiler::SourceRange> const& ranges() const { return ranges_; }
    std::size_t recorded() const { return blackboard_->results->sinks()["bench.qel"].size(); }

private:
    std::vector<std::string> entries_;
    std::string source_;
    std::shared_ptr<nox::compiler::Blackboard> blackboard_;
    std::vector<nox::compiler::SourceRange> ranges_;
};

void BM_CheckLexiconEntry(benchmark::State& state)
{
    LexiconEntries const lexicon;
    std::string entry;
    for (auto _ : state) {
        for (std::size_t i = 0; i < LexiconEntries::count; ++i) {
            // The check may rewrite its argument, so each pass starts from a fresh copy. That copy
            // is part of the measured time, though the string's capacity is reused.
            entry = lexicon.entries()[i];
            nox::compiler::parser::action::check_lexicon_entry(lexicon.ranges()[i], entry);
            benchmark::DoNotOptimize(entry.data());
        }
    }
    // One iteration covers the whole list, so the item rate is per entry.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(LexiconEntries::count));
    // Read once after the loop, so it reflects what the sink holds after all passes, not after a
    // single one.
    state.counters["recorded"] = static_cast<double>(lexicon.recorded());
}
BENCHMARK(BM_CheckLexiconEntry)->Unit(benchmark::kMillisecond);

} // namespace
