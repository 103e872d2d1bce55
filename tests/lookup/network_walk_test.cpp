#include "lookup/network_walk.hpp"

#include "support/lexicon_network.hpp"

#include <gtest/gtest.h>
#include <utf8.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using nox::afst::NetworkLabels;
using velmor_test::NetworkMaker;

template <typename Graph>
std::vector<std::string> word_walk_over(Graph const& graph, NetworkLabels const& labels, std::string const& word)
{
    nox::afst::WordWalk<Graph> walk;
    nox::afst::WordAnalyses analyses;
    std::string scratch;
    nox::afst::DefaultResultCollector results(analyses, scratch);
    walk.run(graph, nox::afst::AFSTDefauldSymbolTraits(labels),
             nox::afst::Utf8Input{word.data(), word.data() + word.size()}, results);
    return analyses.take();
}

// The word walk over the arcs in the network's order, in place and indexed by
// label: all three must agree.
std::vector<std::string> word_walk(fst::StdVectorFst const& network, std::string const& word)
{
    NetworkLabels const labels(network);
    std::vector<std::string> const in_order = word_walk_over(nox::afst::CompactNetwork(network), labels, word);
    EXPECT_EQ(word_walk_over(nox::afst::FstGraph(network), labels, word), in_order) << word;
    EXPECT_EQ(word_walk_over(nox::afst::LabelIndexedNetwork(network, labels), labels, word), in_order) << word;
    return in_order;
}

using Ranged = std::vector<std::pair<std::int32_t, std::string>>;

template <typename Graph>
Ranged range_walk_over(Graph const& graph, NetworkLabels const& labels, std::string const& text)
{
    nox::afst::RangeWalk<Graph> walk;
    nox::afst::EndOffsetResultCollector results;
    walk.run(graph, nox::afst::DefauldSymbolTraits(labels),
             nox::afst::ReachingUtf8Input(text.data(), text.data() + text.size()), results);
    return results.take();
}

// The range walk over the arcs in the network's order, and with the states of
// many arcs listed by first code point: both must agree.
Ranged range_walk(fst::StdVectorFst const& network, std::string const& text)
{
    NetworkLabels const labels(network);
    nox::afst::CompactNetwork const arcs(network);
    Ranged const scanned = range_walk_over(arcs, labels, text);
    EXPECT_EQ(range_walk_over(nox::afst::RangeIndexedNetwork(arcs, labels), labels, text), scanned) << text;
    return scanned;
}

// One arc with the given input label from the start state to a final state
// that writes "X".
std::shared_ptr<fst::StdVectorFst> single_arc(std::string const& label)
{
    NetworkMaker maker;
    int const end = maker.add_state();
    maker.add_arc(maker.start(), label, "X", end);
    maker.set_final(end);
    return maker.network();
}

TEST(NetworkWalk, LabelRulesOfTheWordWalk)
{
    struct Case {
        std::string label;
        std::string word;
        bool found;
    };
    std::vector<Case> const cases = {
        {"a", "a", true},
        {"a", "b", false},
        {"abc", "a", true}, // a longer label consumes its first code point only
        {"abcdefgh", "a", true},
        {"\u00E9t\u00E9", "\u00E9", true},
        {"??", "x", true},
        {"??", "\u4E2D", true},
        {"??", " ", false},
        {":digit:", "7", true},
        {":digit:", "\u0663", true}, // Arabic-Indic three
        {":digit:", "x", false},
        {":#a-c#:", "b", true},
        {":#a-c#:", "d", false},
        {":upper:", "\u00C9", true},
        {"eps", "", true},
        {"EPS", "", true},
        {"eps", "a", false},
        {"a", "", false},
        {"a", "aa", false}, // the whole word must be consumed
    };
    for (Case const& c : cases) {
        auto const network = single_arc(c.label);
        std::vector<std::string> const expected = c.found ? std::vector<std::string>{"X"} : std::vector<std::string>{};
        EXPECT_EQ(word_walk(*network, c.word), expected) << "label [" << c.label << "] word [" << c.word << "]";
    }
}

TEST(NetworkWalk, RangeFormComparesOnlyShortLabels)
{
    for (auto const& [label, found] : std::vector<std::pair<std::string, bool>>{
             {"abcde", true}, {"abcdef", false}, {"??", true}, {":#a-z#:", true}}) {
        auto const network = single_arc(label);
        Ranged const expected = found ? Ranged{{1, "X"}} : Ranged{};
        EXPECT_EQ(range_walk(*network, "a"), expected) << label;
    }
}

TEST(NetworkWalk, EmptyWordWalksEpsilonsAndEndMarkers)
{
    NetworkMaker maker;
    maker.set_final(maker.start()); // a final start state gives nothing by itself
    int const a = maker.add_state();
    int const b = maker.add_state();
    maker.add_arc(maker.start(), "eps", "A", a);
    maker.set_final(a);
    maker.add_arc(a, "#end12", "B", b);
    maker.set_final(b);
    auto const network = maker.network();
    EXPECT_EQ(word_walk(*network, ""), (std::vector<std::string>{"A", "AB"}));
}

TEST(NetworkWalk, MarkerLabels)
{
    NetworkMaker maker;
    int const s1 = maker.add_state();
    int const s2 = maker.add_state();
    int const s3 = maker.add_state();
    int const s4 = maker.add_state();
    // "#tag1" into a state that is not final is walked like an epsilon.
    maker.add_arc(maker.start(), "#tag1", "T", s1);
    maker.add_arc(s1, "a", "a", s2);
    maker.add_arc(s2, "#end7", "!", s3);
    maker.set_final(s3);
    // A bare "#end" is no marker: only a direct '#' in the input matches it
    // (as it matches "#end7", whose first code point is '#' too).
    maker.add_arc(s2, "#end", "?", s4);
    maker.set_final(s4);
    auto const network = maker.network();
    EXPECT_EQ(word_walk(*network, "a"), (std::vector<std::string>{"Ta!"}));
    EXPECT_EQ(word_walk(*network, "a#"), (std::vector<std::string>{"Ta!", "Ta?"}));
    // Into a final state a marker that is not "#end..." yields nothing.
    auto const other = single_arc("#tag1");
    EXPECT_EQ(word_walk(*other, ""), std::vector<std::string>{});
}

TEST(NetworkWalk, ResultsAreDistinctAndSorted)
{
    NetworkMaker maker;
    maker.add_path({"b"}, {"zeta"});
    maker.add_path({"b", "EPS"}, {"eps", "alpha"});
    maker.add_path({"??"}, {"zeta"});
    maker.add_path({":lower:"}, {"mid"});
    auto const network = maker.network();
    EXPECT_EQ(word_walk(*network, "b"), (std::vector<std::string>{"alpha", "mid", "zeta"}));
}

TEST(NetworkWalk, FinalStateWithEpsilonsToFurtherFinalStates)
{
    NetworkMaker maker;
    int const end = maker.add_path({"o", "n"}, {"o", "n"});
    int const v = maker.add_state();
    int const n = maker.add_state();
    maker.add_arc(end, "EPS", "+V", v);
    maker.add_arc(end, "eps", "+Prep", n);
    maker.set_final(v);
    maker.set_final(n, 2.5f);
    auto const network = maker.network();
    EXPECT_EQ(word_walk(*network, "on"), (std::vector<std::string>{"on", "on+Prep", "on+V"}));
}

TEST(NetworkWalk, OutputAssembly)
{
    struct Case {
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
        std::string word;
        std::string expected;
    };
    std::vector<Case> const cases = {
        // "input" as the first text: the whole input up to the match end.
        {{"??", "??", "??", "EPS"}, {"input", "eps", "eps", "+Nn"}, "abc", "abc+Nn"},
        // "input" after other text contributes nothing.
        {{"a", "??"}, {"A", "input"}, "ab", "A"},
        // "in" copies the input code point at the running position.
        {{"??", "??", "??"}, {"in", "in", "in"}, "x\u00E9z", "x\u00E9z"},
        // Each other output moves the running position one code point on.
        {{"??", "??", "??"}, {"Q", "eps", "in"}, "abc", "Qb"},
        {{"??", "??", "EPS"}, {"eps", "eps", "in"}, "ab", "a"},
        // A final "in" at the end of the input adds nothing.
        {{"??", "EPS"}, {"in", "in"}, "a", "a"},
        {{"a", "EPS"}, {"xyz", "+Tag"}, "a", "xyz+Tag"},
    };
    for (Case const& c : cases) {
        NetworkMaker maker;
        maker.add_path(c.inputs, c.outputs);
        auto const network = maker.network();
        EXPECT_EQ(word_walk(*network, c.word), std::vector<std::string>{c.expected}) << c.expected;
    }
}

TEST(NetworkWalk, InvalidUtf8RaisesAndTheWalkerIsReusable)
{
    NetworkMaker maker;
    maker.add_entry("ab", "ab+X");
    auto const network = maker.network();
    NetworkLabels const labels(*network);
    nox::afst::AFSTDefauldSymbolTraits const symbols(labels);
    nox::afst::WordWalk<nox::afst::CompactNetwork> walk;
    nox::afst::WordAnalyses analyses;
    std::string scratch;
    nox::afst::DefaultResultCollector results(analyses, scratch);
    std::string const bad = "a\xC3";
    nox::afst::CompactNetwork const graph(*network);
    EXPECT_THROW(walk.run(graph, symbols, nox::afst::Utf8Input{bad.data(), bad.data() + bad.size()}, results),
                 utf8::exception);
    analyses.clear();
    std::string const good = "ab";
    walk.run(graph, symbols, nox::afst::Utf8Input{good.data(), good.data() + good.size()}, results);
    EXPECT_EQ(analyses.take(), std::vector<std::string>{"ab+X"});
}

TEST(NetworkWalk, LabelIndexOverDenseStates)
{
    // A start state with many plain arcs (searched, not scanned), several
    // labels sharing a first code point, multi-byte and longer labels, and
    // non-plain arcs beside them.
    NetworkMaker maker;
    std::vector<std::string> words;
    for (char c = 'a'; c <= 'z'; ++c) {
        words.push_back(std::string(1, c) + "x");
    }
    words.insert(words.end(), {"\u00E9t\u00E9", "\u00E9", "\U0001F600", "zz"});
    for (std::string const& word : words) {
        maker.add_entry(word, word + "+N");
    }
    int const end = maker.add_state();
    maker.set_final(end);
    maker.add_arc(maker.start(), "mno", "M", end);  // a longer label: its first code point
    maker.add_arc(maker.start(), "mp", "MP", end);  // the same first code point
    maker.add_arc(maker.start(), "??", "ANY", end); // non-plain beside them
    maker.add_arc(maker.start(), ":digit:", "D", end);
    auto const network = maker.network();
    for (std::string const& word : words) {
        std::vector<std::string> const found = word_walk(*network, word);
        EXPECT_NE(std::find(found.begin(), found.end(), word + "+N"), found.end()) << word;
    }
    EXPECT_EQ(word_walk(*network, "m"), (std::vector<std::string>{"ANY", "M", "MP"}));
    EXPECT_EQ(word_walk(*network, "7"), (std::vector<std::string>{"ANY", "D"}));
    EXPECT_EQ(word_walk(*network, "\u00E9"), (std::vector<std::string>{"ANY", "\u00E9+N"}));
    EXPECT_EQ(word_walk(*network, "q"), (std::vector<std::string>{"ANY"}));
    EXPECT_EQ(word_walk(*network, ""), std::vector<std::string>{});

    NetworkLabels const labels(*network);
    nox::afst::LabelIndexedNetwork const indexed(*network, labels);
    nox::afst::CompactNetwork const compact(*network);
    EXPECT_EQ(indexed.num_arcs(), compact.num_arcs());
    EXPECT_EQ(indexed.num_states(), compact.num_states());
    std::size_t count = 0;
    EXPECT_EQ(indexed.plain_arcs(12345, 'a', count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(indexed.has_plain_arcs(-1));
    // No state (-1) lies outside both arrays, as every state past the last.
    for (int state : {-1, static_cast<int>(compact.num_states())}) {
        EXPECT_EQ(indexed.arcs(state, count), nullptr) << state;
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(indexed.plain_arcs(state, 'a', count), nullptr) << state;
        EXPECT_EQ(compact.arcs(state, count), nullptr) << state;
        EXPECT_EQ(count, 0u);
    }
}

TEST(NetworkWalk, ArcsIntoNoStateLeadNowhere)
{
    auto network = single_arc("a");
    network->AddArc(0, fst::StdArc(2, 2, 0, fst::kNoStateId)); // a second "a" arc, into no state
    EXPECT_EQ(word_walk(*network, "aa"), std::vector<std::string>{});
    EXPECT_EQ(word_walk(*network, "a"), std::vector<std::string>{"X"});
}

TEST(NetworkWalk, LabelIndexedWalkRaisesAsTheWalkInOrder)
{
    auto network = single_arc("a");
    network->AddArc(0, fst::StdArc(999, 1, 0, 1)); // an input label the table lacks
    NetworkLabels const labels(*network);
    EXPECT_THROW(word_walk_over(nox::afst::LabelIndexedNetwork(*network, labels), labels, "a"), std::out_of_range);

    NetworkMaker maker;
    maker.add_entry("ab", "ab+X");
    auto const ab = maker.network();
    NetworkLabels const ab_labels(*ab);
    nox::afst::LabelIndexedNetwork const indexed(*ab, ab_labels);
    EXPECT_THROW(word_walk_over(indexed, ab_labels, "a\xC3"), utf8::exception);
    // Bytes no arc reads are never decoded, as in the walk in order.
    EXPECT_EQ(word_walk_over(indexed, ab_labels, "ab\xC3"), std::vector<std::string>{});
    EXPECT_EQ(word_walk_over(nox::afst::CompactNetwork(*ab), ab_labels, "ab\xC3"), std::vector<std::string>{});
}

TEST(NetworkWalk, LabelsOutsideTheTables)
{
    auto network = single_arc("a");
    network->AddArc(0, fst::StdArc(999, 1, 0, 1)); // an input label the table lacks
    EXPECT_THROW(word_walk(*network, "a"), std::out_of_range);
    // The range form reads it as an empty text, which is never taken.
    EXPECT_EQ(range_walk(*network, "a"), (Ranged{{1, "X"}}));
}

TEST(NetworkWalk, NetworkWithoutStartState)
{
    fst::StdVectorFst empty;
    NetworkLabels const labels(empty);
    nox::afst::WordWalk<nox::afst::CompactNetwork> walk;
    nox::afst::WordAnalyses analyses;
    std::string scratch;
    nox::afst::DefaultResultCollector results(analyses, scratch);
    std::string const word = "a";
    walk.run(nox::afst::CompactNetwork(empty), nox::afst::AFSTDefauldSymbolTraits(labels),
             nox::afst::Utf8Input{word.data(), word.data() + word.size()}, results);
    EXPECT_EQ(results.size(), 0u);
}

TEST(NetworkWalk, RangeWalkEndsAtSpacesAndGoesOn)
{
    NetworkMaker maker;
    maker.add_entry("New York", "New York+Prop");
    maker.add_entry("New York City", "New York City+Prop");
    maker.add_entry("Newark", "Newark+Prop");
    auto const network = maker.network();
    // Outputs concatenate verbatim in the range walk.
    EXPECT_EQ(range_walk(*network, "New York City"), (Ranged{{8, "New York+Prop"}, {13, "New York City+Prop"}}));
    EXPECT_EQ(range_walk(*network, "New York is big"), (Ranged{{8, "New York+Prop"}}));
    EXPECT_EQ(range_walk(*network, "New Yorker"), Ranged{});
}

// Thirty outputs of one word: every one is kept.
TEST(NetworkWalk, RangeWalkHoldsEveryResult)
{
    NetworkMaker maker;
    for (int i = 0; i < 30; ++i) {
        maker.add_path({"a", "EPS"}, {"a", "+" + std::to_string(i)});
    }
    auto const network = maker.network();
    Ranged const results = range_walk(*network, "a");
    ASSERT_EQ(results.size(), 30u);
    EXPECT_EQ(results.front(), (std::pair<std::int32_t, std::string>{1, "a+0"}));
    EXPECT_EQ(results.back(), (std::pair<std::int32_t, std::string>{1, "a+29"}));
}

TEST(NetworkWalk, StepLimitStopsEndlessWalks)
{
    // An epsilon loop: the word walk would never end; the range walk stops
    // after its step limit with what it found.
    NetworkMaker maker;
    int const s = maker.add_state();
    maker.add_arc(maker.start(), "a", "a", s);
    maker.set_final(s);
    maker.add_arc(s, "eps", "eps", maker.start());
    auto const network = maker.network();
    Ranged const results = range_walk(*network, "a");
    EXPECT_EQ(results.size(), 1u);
}

TEST(NetworkWalk, EndingsWalkReadsBackwardAndMatchesEverywhere)
{
    NetworkMaker maker;
    // Endings written backwards: "ung" as g, n, u.
    maker.add_path({"g", "n", "u"}, {"ung+Nn"});
    maker.add_path({"g", "n", "u", "EPS"}, {"eps", "eps", "eps", "ung+Suff"});
    maker.add_path({"g"}, {"g+Letter"});
    auto const network = maker.network();
    NetworkLabels const labels(*network);
    std::vector<std::uint32_t> const word = {'H', 'a', 'l', 't', 'u', 'n', 'g'};
    nox::afst::EndingsWalk<nox::afst::CompactNetwork> walk;
    nox::afst::EndOffsetResultCollector results;
    walk.run(nox::afst::CompactNetwork(*network), nox::afst::DefauldSymbolTraits(labels),
             nox::afst::ReverseCodePointInput{word.data(), 7}, results);
    EXPECT_EQ(results.take(), (Ranged{{-3, "ung+Nn"}, {-3, "ung+Suff"}, {-1, "g+Letter"}}));
}

// A chain of wide states, as a large lexicon's first states are: the range
// walk over the listed arcs finds what the scan finds, in the same order,
// also where the step limit ends the walk (the scan tries every arc of a
// state before the one that matches, and so must the count of the listed
// walk).
TEST(NetworkWalk, ListedArcsFindWhatTheScanFindsUpToTheStepLimit)
{
    constexpr int depth = 2500;
    NetworkMaker maker;
    int state = maker.start();
    for (int k = 0; k < depth; ++k) {
        int const next = maker.add_state();
        maker.set_final(next);
        int const alternative = maker.add_state();
        maker.set_final(alternative);
        // Ten arcs: "a" to the next state at place k % 10, "ay" (also read
        // as "a") at the mirrored place, letters to nowhere, a plain label
        // longer than 5 bytes (never taken) and, every seventh state, an
        // epsilon that leaves the state to the scan.
        for (int place = 0; place < 10; ++place) {
            if (place == k % 10) {
                maker.add_arc(state, "a", "a", next);
            } else if (place == 9 - k % 10) {
                maker.add_arc(state, "ay", "Y", alternative);
            } else if (place == 4) {
                maker.add_arc(state, "abcdefgh", "L", alternative);
            } else if (place == 6 && k % 7 == 0) {
                maker.add_arc(state, "eps", "eps", maker.add_state());
            } else {
                maker.add_arc(state, std::string(1, static_cast<char>('b' + place)), "B", alternative);
            }
        }
        state = next;
    }
    auto const network = maker.network();
    std::size_t found = 0;
    std::size_t cut = 0;
    for (int length = 1; length <= depth; ++length) {
        Ranged const results = range_walk(*network, std::string(static_cast<std::size_t>(length), 'a'));
        (results.empty() ? cut : found) += 1;
        if (length == 3) {
            EXPECT_EQ(results, (Ranged{{3, "aaa"}, {3, "aaY"}}));
        }
    }
    // Both the matches and the limit were reached.
    EXPECT_GT(found, 100u);
    EXPECT_GT(cut, 100u);
}

// The forms the compound search and the tag lookup plug together from the
// same parts: every position ends a match over a bare network read in place,
// and the word walk's texts kept unsorted with duplicates.
TEST(NetworkWalk, SectionFormOverABareNetwork)
{
    NetworkMaker maker;
    maker.add_path({"r", "a", "t"}, {"Rat+Nn"});
    maker.add_path({"r", "a", "t", "h", "#end1"}, {"eps", "eps", "eps", "eps", "Rath+Nn"});
    maker.add_path({"r", "a", "t", "h", "a", "u", "s"}, {"Rathaus+Nn"});
    auto const network = maker.network();
    NetworkLabels const labels(*network);
    using SectionWalk = nox::afst::ArcMatcher<nox::afst::FstGraph, nox::afst::Utf8Input, nox::afst::AlwasyTrueEndPolicy,
                                              nox::afst::EndOffsetResultCollector, nox::afst::DefauldSymbolTraits,
                                              nox::afst::StepLimits, nox::afst::RangeLabelRules>;
    SectionWalk walk;
    nox::afst::EndOffsetResultCollector sections;
    std::string const word = "rathausfenster";
    walk.run(nox::afst::FstGraph(*network), nox::afst::DefauldSymbolTraits(labels),
             nox::afst::Utf8Input{word.data(), word.data() + word.size()}, sections);
    EXPECT_EQ(sections.take(), (Ranged{{3, "Rat+Nn"}, {4, "Rath+Nn"}, {7, "Rathaus+Nn"}}));
}

TEST(NetworkWalk, UnsortedCollectorKeepsOrderAndDuplicates)
{
    NetworkMaker maker;
    maker.add_path({"b"}, {"zeta"});
    maker.add_path({"??"}, {"zeta"});
    maker.add_path({":lower:"}, {"alpha"});
    auto const network = maker.network();
    NetworkLabels const labels(*network);
    nox::afst::FstGraph const graph(*network);
    std::vector<std::string> found = {"earlier"};
    nox::afst::ResultCollectorUnsorted collector(found);
    nox::afst::AFSTBaseMatcher<nox::afst::FstGraph, nox::afst::ResultCollectorUnsorted> walker(graph, labels,
                                                                                               collector);
    walker.match("b");
    EXPECT_EQ(found, (std::vector<std::string>{"earlier", "zeta", "zeta", "alpha"}));
    // Each match appends to what the earlier ones left.
    walker.match("c");
    EXPECT_EQ(found, (std::vector<std::string>{"earlier", "zeta", "zeta", "alpha", "zeta", "alpha"}));
}

TEST(NetworkWalk, MatchersReadLabelsOutsideTheTablesTheirWay)
{
    auto network = single_arc("a");
    network->AddArc(0, fst::StdArc(999, 1, 0, 1)); // an input label the table lacks
    NetworkLabels const labels(*network);
    nox::afst::FstGraph const graph(*network);
    std::vector<std::string> found;
    nox::afst::ResultCollectorUnsorted collector(found);
    nox::afst::BaseMatcher<nox::afst::FstGraph, nox::afst::ResultCollectorUnsorted> search_form(graph, labels,
                                                                                                collector);
    search_form.match("a");
    EXPECT_EQ(found, std::vector<std::string>{"X"});
    nox::afst::AFSTBaseMatcher<nox::afst::FstGraph, nox::afst::ResultCollectorUnsorted> word_form(graph, labels,
                                                                                                  collector);
    EXPECT_THROW(word_form.match("a"), std::out_of_range);
}

} // namespace
