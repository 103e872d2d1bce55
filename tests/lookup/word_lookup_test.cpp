/*
 * Tests the lookup of whole words in its two walks. The word walk takes a string, applies the
 * converter and returns the analyses of the complete word; the range walk takes two pointers into
 * running text and returns pairs of end offset and analysis, without converting. Most of the
 * behaviour is checked by one parameterised fixture over both graph forms. A separate test
 * compares the two forms directly on a network built to be awkward, including where the walk gives
 * up.
 */
#include "lookup/word_lookup.hpp"
#include "lookup/prepared_network.hpp"

#include "foundation/exception.hpp"
#include "support/lexicon_network.hpp"
#include "support/lookup_cases.hpp"

#include <gtest/gtest.h>
#include <utf8.h>

#include <algorithm>
#include <exception>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using nox::afst::WordLookup;
using velmor_test::NetworkMaker;
using Strings = std::vector<std::string>;
using Ranged = WordLookup::RangeResults;

// Holds words with two analyses, words that begin other words (walk and walks, New York and New
// York City), an entry with spaces and one with two-byte letters, so that order, early ends and
// decoding all show.
std::shared_ptr<nox::afst::AFst> small_lexicon()
{
    return velmor_test::loaded_lexicon({
        {"walk", "walk+V+Inf"},
        {"walk", "walk+Nn+Sg"},
        {"walked", "walk+V+Past"},
        {"walks", "walk+V+3Sg"},
        {"walks", "walk+Nn+Pl"},
        {"went", "go+V+Past"},
        {"\u00E9t\u00E9", "\u00EAtre+V+PP"},
        {"New York", "New York+Prop"},
        {"New York City", "New York City+Prop"},
    });
}

// Every lookup test runs over the network walked in place and over the
// shared prepared form with its arc array.
class WordLookupTest : public testing::TestWithParam<bool> {
protected:
    // The test parameter picks the constructor: true goes through prepare_network, false hands
    // over the loaded network to be walked in place. Tests built on this must hold for both.
    static WordLookup make(std::shared_ptr<nox::afst::AFst> network,
                           std::shared_ptr<nox::afst::ILookupConverter> converter = nullptr)
    {
        if (GetParam()) {
            return WordLookup(nox::afst::prepare_network(std::move(network)), std::move(converter));
        }
        return WordLookup(std::move(network), std::move(converter));
    }
};

INSTANTIATE_TEST_SUITE_P(Graphs, WordLookupTest, testing::Bool(),
                         [](testing::TestParamInfo<bool> const& info) { return info.param ? "Prepared" : "InPlace"; });

// Range walk over a whole string. It works on a const lookup, and end_on_space is an empty tag
// that selects the overload.
Ranged range(WordLookup const& lookup, std::string const& text)
{
    return lookup.up(text.data(), text.data() + text.size(), WordLookup::end_on_space{});
}

TEST_P(WordLookupTest, KnownAndUnknownWords)
{
    WordLookup lookup = make(small_lexicon());
    EXPECT_EQ(lookup.type(), 1);
    std::vector<velmor_test::LookupCase> const cases = {
        {"walk", {"walk+Nn+Sg", "walk+V+Inf"}},
        {"walks", {"walk+Nn+Pl", "walk+V+3Sg"}},
        {"walked", {"walk+V+Past"}},
        {"went", {"go+V+Past"}},
        {"\u00E9t\u00E9", {"\u00EAtre+V+PP"}},
        {"New York", {"New York+Prop"}},
        {"Walk", {}},
        {"wal", {}},
        {"walkss", {}},
        {"", {}},
    };
    velmor_test::expect_readings(lookup, cases);
}

TEST_P(WordLookupTest, ConverterAppliesToTheWordWalkOnly)
{
    WordLookup lookup = make(small_lexicon(), nox::afst::get_lowercase_converter());
    EXPECT_EQ(lookup.up("WALKED"), Strings{"walk+V+Past"});
    EXPECT_EQ(lookup.up("\u00C9T\u00C9"), Strings{"\u00EAtre+V+PP"});
    // The same capitals that the word walk folds to "walked" find nothing here, since the range
    // walk compares the text as it stands.
    EXPECT_EQ(range(lookup, "WALKED"), Ranged{});
    EXPECT_EQ(range(lookup, "walked"), (Ranged{{6, "walk+V+Past"}}));
}

TEST_P(WordLookupTest, RangeWalkOverRunningText)
{
    WordLookup const lookup = make(small_lexicon());
    EXPECT_EQ(range(lookup, "New York City"), (Ranged{{8, "New York+Prop"}, {13, "New York City+Prop"}}));
    // A result must end at a space or at the end of the range. In "walks home" both analyses end
    // at 5, before the space, and "walk" is not reported because an 's' follows; "walkshome" has
    // no such place. A space inside an entry doesn't stop the walk, which is why "New York City"
    // above gives ends 8 and 13.
    EXPECT_EQ(range(lookup, "walks home"), (Ranged{{5, "walk+V+3Sg"}, {5, "walk+Nn+Pl"}}));
    EXPECT_EQ(range(lookup, "walkshome"), Ranged{});
    EXPECT_EQ(range(lookup, ""), Ranged{});
    std::string const text = "went";
    // The range stops after "we", so the rest of "went" must not be read even though it lies right
    // behind in memory.
    EXPECT_EQ(lookup.up(text.data(), text.data() + 2, WordLookup::end_on_space{}), Ranged{});
    // Here begin lies behind end. The exception is caught by hand because its message is checked
    // too, and ADD_FAILURE covers the case that nothing is thrown.
    try {
        lookup.up(text.data() + 2, text.data(), WordLookup::end_on_space{});
        ADD_FAILURE();
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "Invalid utf-8 iterator position");
    }
}

TEST_P(WordLookupTest, InvalidUtf8LeavesNothingBehind)
{
    WordLookup lookup = make(small_lexicon());
    // "\xE2\x82" is a three-byte sequence without its last byte, and 0xFF cannot occur in UTF-8.
    // The throw breaks off a walk that has already matched letters; the next word on the same
    // lookup must not see them.
    EXPECT_THROW(lookup.up("wal\xE2\x82"), utf8::exception);
    EXPECT_THROW(range(lookup, "walk\xFF"), utf8::exception);
    EXPECT_EQ(lookup.up("went"), Strings{"go+V+Past"});
}

TEST_P(WordLookupTest, ReusingFormGivesTheSameAnalyses)
{
    WordLookup lookup = make(small_lexicon(), nox::afst::get_lowercase_converter());
    WordLookup plain = make(small_lexicon(), nox::afst::get_lowercase_converter());
    nox::afst::WordAnalyses analyses;
    // More analyses, fewer, none and more again: the storage is reused.
    for (std::string const& word : Strings{"walks", "went", "wal", "Walk", "\u00C9t\u00C9", "walks", ""}) {
        lookup.up(word, analyses);
        EXPECT_EQ(Strings(analyses.begin(), analyses.end()), plain.up(word)) << word;
        // The size is compared as well, so that going from two analyses for "walks" to one for
        // "went" and none for "wal" leaves no old entry counted.
        EXPECT_EQ(analyses.size(), plain.up(word).size()) << word;
    }
    lookup.up("walk", analyses);
    ASSERT_EQ(analyses.size(), 2u);
    EXPECT_EQ(analyses[0], "walk+Nn+Sg");
    // The two analyses of "walk" are still held when this call throws; they must be gone
    // afterwards, so a caller that catches the error can't take them for the new word's.
    EXPECT_THROW(lookup.up("wal\xE2\x82", analyses), utf8::exception);
    EXPECT_TRUE(analyses.empty());
    EXPECT_EQ(analyses.take(), Strings{});
}

TEST(WordLookup, MissingNetworkIsAClearError)
{
    // When a missing network is reported depends on the pointer's type: a null AFst or
    // PreparedNetwork is accepted by the constructor and throws at the first look-up, while a null
    // Network throws during construction.
    WordLookup lookup(std::shared_ptr<nox::afst::AFst>(), nullptr);
    EXPECT_THROW(lookup.up("walk"), nox::Exception);
    std::string const text = "walk";
    EXPECT_THROW(lookup.up(text.data(), text.data() + 4, WordLookup::end_on_space{}), nox::Exception);
    EXPECT_THROW(WordLookup(std::shared_ptr<nox::afst::Network>(), nullptr), nox::Exception);

    // A network that lost its symbol tables.
    auto bare = std::make_shared<nox::afst::Network>(*small_lexicon()->network);
    // The tables are removed from a copy, and the constructor refuses a network without them.
    bare->SetInputSymbols(nullptr);
    bare->SetOutputSymbols(nullptr);
    EXPECT_THROW(WordLookup(bare, nullptr), nox::Exception);
    EXPECT_THROW(nox::afst::prepare_network(nullptr), nox::Exception);
    WordLookup unprepared(std::shared_ptr<nox::afst::PreparedNetwork const>(), nullptr);
    EXPECT_THROW(unprepared.up("walk"), nox::Exception);
}

TEST_P(WordLookupTest, NetworkWithoutStartState)
{
    NetworkMaker maker;
    auto network = maker.network();
    // Without a start state there is nowhere to begin, which counts as an empty result and not as
    // an error.
    network->SetStart(fst::kNoStateId);
    WordLookup lookup = make(std::make_shared<nox::afst::AFst>(network));
    EXPECT_EQ(lookup.up("a"), Strings{});
    EXPECT_EQ(range(lookup, "a"), Ranged{});
}

TEST_P(WordLookupTest, PrintsTheWordAndItsAnalyses)
{
    WordLookup lookup = make(small_lexicon());
    testing::internal::CaptureStdout();
    EXPECT_EQ(lookup.print_results("walks"), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "up [walks]\n  -- walk+Nn+Pl\n  -- walk+V+3Sg\n");
}

// A network whose scanned states mix labels the prepared graph compares
// directly with labels it reads from the tables (epsilons, "??", a long
// label), with two-byte labels among them, and a looping state whose walk
// runs into the step limit: the prepared walk passes unmatched arcs in bulk
// and must find what the scan over the network in place finds, read as far
// and stop at the same step.
std::shared_ptr<nox::afst::AFst> mixed_arcs_network()
{
    NetworkMaker maker;
    int const start = maker.start();
    int const a = maker.add_state();
    int const e = maker.add_state();
    int const any = maker.add_state();
    int const after_eps = maker.add_state();
    int const loop = maker.add_state();
    maker.add_arc(start, "b", "B", maker.add_state());
    maker.add_arc(start, "\u00E9", "E", e);
    maker.add_arc(start, "c", "C", maker.add_state());
    maker.add_arc(start, "eps", "eps", after_eps);
    maker.add_arc(start, "a", "A", a);
    maker.add_arc(start, "??", "any", any);
    // A second arc for "a" to the same state, this time without output, so one input letter has
    // two paths with different readings.
    maker.add_arc(start, "a", "eps", a);
    maker.add_arc(start, "abcdefg", "long", a);
    maker.add_arc(start, "l", "L", loop);
    maker.set_final(a);
    maker.set_final(e);
    maker.set_final(any);
    for (char const* label : {"x", "y", "\u00E8", "z"}) {
        maker.add_arc(a, label, label, a);
    }
    maker.add_arc(a, "\u00E9", "eps", e);
    maker.add_arc(e, " ", "_", a);
    maker.add_arc(after_eps, "q", "Q", a);
    maker.add_arc(after_eps, "\u00E9", "e", any);
    // Five direct misses, then the arc that loops.
    for (char const* label : {"b", "c", "d", "e", "f", "l"}) {
        // The arc for "l" comes last of six, so each further 'l' passes the whole list before it
        // matches. That uses up the step limit with far fewer letters than steps.
        maker.add_arc(loop, label, "eps", loop);
    }
    maker.set_final(loop);
    return maker.loaded(false);
}

// What a range walk gives: its results and how far it read, or that it threw.
struct RangeOutcome {
    Ranged results;
    // Stays at -1 when the walk throws, as the results stay empty; both are set after the walk has
    // returned.
    std::int32_t examined = -1;
    bool threw = false;
    bool operator==(RangeOutcome const& other) const
    {
        return results == other.results && examined == other.examined && threw == other.threw;
    }
    friend void PrintTo(RangeOutcome const& outcome, std::ostream* out)
    {
        *out << (outcome.threw ? "threw" : "examined " + std::to_string(outcome.examined)) << ",";
        for (auto const& [end, text] : outcome.results) {
            *out << " " << end << ":" << text;
        }
    }
};

// Walks the first size bytes of text, so the range can end inside a word or a code point while
// more text follows. The caller's memory receives the results and is reused from call to call. An
// exception is recorded as a fact, without its type.
RangeOutcome range_outcome(WordLookup const& lookup, WordLookup::RangeMemory& memory, std::string const& text,
                           std::size_t size)
{
    RangeOutcome outcome;
    try {
        lookup.up(text.data(), text.data() + size, WordLookup::end_on_space{}, memory);
        outcome.results.assign(memory.begin(), memory.end());
        outcome.examined = memory.examined();
    } catch (std::exception const&) {
        outcome.threw = true;
    }
    return outcome;
}

TEST(WordLookup, PreparedRangeWalkMatchesTheScanInPlace)
{
    auto const network = mixed_arcs_network();
    WordLookup const in_place(network, nullptr);
    WordLookup const prepared(nox::afst::prepare_network(network), nullptr);
    // Each form keeps one memory for the whole test, so leftovers from an earlier text would show
    // up as a difference.
    WordLookup::RangeMemory in_place_memory;
    WordLookup::RangeMemory prepared_memory;
    std::string const loop_text = "l" + std::string(2000, 'l');
    std::vector<std::string> const texts = {
        "a",  "ax", "axyz q",   "a\u00E8\u00E9 a", "\u00E9", "\u00E9 x", "q",        "\u00E9\u00E9", "b",
        " a", "ab", "az\u00E9", "abcdefg x",       "\u00E8", "xa",       "a \u00E9", loop_text,
    };
    for (std::string const& text : texts) {
        // Every range end, mid-code-point ones included.
        for (std::size_t size = 0; size <= std::min<std::size_t>(text.size(), 12); ++size) {
            SCOPED_TRACE(text.substr(0, 12) + " / " + std::to_string(size));
            EXPECT_EQ(range_outcome(prepared, prepared_memory, text, size),
                      range_outcome(in_place, in_place_memory, text, size));
        }
    }
    // Around the step limit: the loop state's walk stops at step 10,000.
    std::size_t limit_hits = 0;
    // At six arcs per letter, 10,000 steps are spent after about 1,666 letters, near the middle of
    // these 51 sizes. The text is nothing but 'l', so a result can come only at the range's end:
    // an empty one means that the walk stopped before it.
    for (std::size_t size = 1640; size <= 1690; ++size) {
        SCOPED_TRACE(size);
        RangeOutcome const expected = range_outcome(in_place, in_place_memory, loop_text, size);
        limit_hits += expected.results.empty() ? 1 : 0;
        EXPECT_EQ(range_outcome(prepared, prepared_memory, loop_text, size), expected);
    }
    // Both sides of the limit are among the cases.
    EXPECT_GT(limit_hits, 0u);
    EXPECT_LT(limit_hits, 51u);
}

TEST_P(WordLookupTest, ThreadsShareOneNetworkAndOneRangeLookup)
{
    auto const network = small_lexicon();
    WordLookup const shared = make(network);
    std::vector<std::thread> threads;
    // One slot per thread, made before the threads start, so they write without a lock and the
    // vector doesn't move under them. Failures are counted there and checked once after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // threads run.
        threads.emplace_back([&, t] {
            WordLookup own = make(network); // the word walk is per caller
            for (int i = 0; i < 2000; ++i) {
                if (own.up("walked") != Strings{"walk+V+Past"} || range(shared, "New York City").size() != 2) {
                    ++failures[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
