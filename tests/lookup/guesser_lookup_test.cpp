#include "lookup/guesser_lookup.hpp"

#include "foundation/exception.hpp"
#include "support/lexicon_network.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nox::afst::GuesserLookup;
using nox::afst::ResultEntry;
using velmor_test::code_points;
using velmor_test::NetworkMaker;
using Strings = std::vector<std::string>;

std::shared_ptr<nox::afst::AFst> afst(NetworkMaker const& maker)
{
    return std::make_shared<nox::afst::AFst>(maker.network());
}

// A guesser that spells "walked" back letter by letter.
std::shared_ptr<nox::afst::AFst> walked_guesser()
{
    NetworkMaker maker;
    maker.add_path(code_points("walked"), code_points("walked"));
    return afst(maker);
}

std::shared_ptr<nox::afst::AFst> walked_lexicon()
{
    NetworkMaker maker;
    maker.add_entry("walked", "walk+V+Past");
    maker.add_entry("Acb", "Acb+Nn");
    return afst(maker);
}

// "ab" gives "abx" directly; the second path a:A c:c b:b is reached by
// skipping its "c" arc and gives "Acb" with one repair.
std::shared_ptr<nox::afst::AFst> skip_guesser(std::string const& direct_first_output)
{
    NetworkMaker maker;
    maker.add_path({"a", "b"}, {direct_first_output, "bx"});
    maker.add_path({"a", "c", "b"}, {"A", "c", "b"});
    return afst(maker);
}

std::vector<ResultEntry> session_results(std::shared_ptr<nox::afst::AFst> const& guesser, std::string const& word,
                                         std::string* text = nullptr)
{
    nox::afst::PreparedNetwork const prepared(guesser, false);
    nox::afst::GuesserLookupSession session(*guesser, prepared.labels(), nullptr);
    std::vector<ResultEntry> results = session.lookup(word);
    if (text != nullptr) {
        *text = session.working_text();
    }
    return results;
}

ResultEntry only_result(std::shared_ptr<nox::afst::AFst> const& guesser, std::string const& word)
{
    std::vector<ResultEntry> const results = session_results(guesser, word);
    EXPECT_EQ(results.size(), 1u) << word;
    return results.empty() ? ResultEntry{} : results.front();
}

TEST(GuesserLookup, OnlyShortLowerCaseWords)
{
    GuesserLookup lookup(walked_guesser(), walked_lexicon(), nullptr);
    EXPECT_EQ(lookup.type(), 7);
    EXPECT_EQ(lookup.up("walked"), Strings{"walk+V+Past+guess+nf"});
    for (std::string const& word : Strings{"Walked", "walk3d", "walk-ed", "walked ", std::string(50, 'a')}) {
        EXPECT_EQ(lookup.up(word), Strings{}) << word;
    }
    EXPECT_TRUE(nox::afst::all_lowecase(""));
    EXPECT_TRUE(nox::afst::all_lowecase("\u00E9t\u00E9"));
    EXPECT_FALSE(nox::afst::all_lowecase("\u00C9t\u00E9"));
    EXPECT_ANY_THROW(lookup.up(std::string("walk\xC3", 5)));

    // 49 bytes are guessed; an empty word too.
    NetworkMaker maker;
    maker.add_path({"EPS"}, {"x"});
    int const loop = maker.add_state();
    maker.add_arc(maker.start(), "a", "a", loop);
    maker.add_arc(maker.start(), "b", "b", loop);
    maker.add_arc(loop, "a", "a", loop);
    maker.add_arc(loop, "b", "b", loop);
    maker.set_final(loop);
    GuesserLookup no_lexicon(afst(maker), nullptr, nullptr);
    EXPECT_EQ(no_lexicon.up(""), (Strings{"x", "x+guess"}));
    std::string longest = "a";
    for (int i = 0; i < 24; ++i) {
        longest += "ba";
    }
    ASSERT_EQ(longest.size(), 49u);
    EXPECT_EQ(no_lexicon.up(longest), (Strings{longest, longest + "+guess"}));
}

TEST(GuesserLookup, WorkingText)
{
    auto text_of = [](std::string const& word) {
        nox::afst::GuesserFactory const factory(word.data(), word.data() + word.size());
        EXPECT_EQ(factory.length(), static_cast<std::int32_t>(factory.text().size()));
        return factory.text();
    };
    EXPECT_EQ(text_of("abccccc"), "abcc");
    EXPECT_EQ(text_of("aaabbbaaa"), "aabbaa");
    EXPECT_EQ(text_of("\u00E9\u00E9\u00E9x"), "\u00E9\u00E9x");
    EXPECT_EQ(text_of(""), "");
    EXPECT_THROW(text_of(std::string(50, 'a')), nox::Exception);

    std::string const word = "abcd";
    nox::afst::GuesserFactory factory(word.data(), word.data() + word.size());
    char* const at = factory.begin() + 1;
    factory.replace(at, at + 1, nullptr, nullptr);
    EXPECT_EQ(factory.text(), "acd");
    std::string const swapped = "dc";
    factory.replace(at, at + 2, swapped.data(), swapped.data() + 2); // recorded once per position
    EXPECT_EQ(factory.text(), "adc");
    factory.undo(at);
    EXPECT_EQ(factory.text(), "abcd");
    factory.undo(at); // nothing recorded any more
    EXPECT_EQ(factory.text(), "abcd");
    std::string const long_text(60, 'x');
    EXPECT_THROW(factory.replace(at, at, long_text.data(), long_text.data() + long_text.size()), nox::Exception);

    // Five equal letters at the end are walked as two.
    NetworkMaker maker;
    maker.add_path(code_points("walkedd"), code_points("walkedd"));
    std::string text;
    std::vector<ResultEntry> const results = session_results(afst(maker), "walkeddddd", &text);
    EXPECT_EQ(text, "walkedd");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, "walkedd");
    EXPECT_EQ(results[0].fixes, 0);
    EXPECT_DOUBLE_EQ(results[0].score, 1.0);
    EXPECT_EQ(results[0].tag, "+guess");
}

TEST(GuesserLookup, Repairs)
{
    auto const guesser = walked_guesser();
    struct Case {
        std::string word;
        double score; // the sum over positions 0..n of the text walked, / (n + 1) / 100
    };
    std::vector<Case> const cases = {
        {"walked", 1.0},
        // Drop of x at 4: the text walked has 6 bytes.
        {"walkxed", (600.0 + 4 + 60) / 7 / 100},
        // Swaps at 1 and at 3.
        {"wlaked", (600.0 + 1 + 80) / 7 / 100},
        {"walekd", (600.0 + 3 + 80) / 7 / 100},
    };
    GuesserLookup lookup(guesser, walked_lexicon(), nullptr);
    for (Case const& c : cases) {
        ResultEntry const result = only_result(guesser, c.word);
        EXPECT_EQ(result.text, "walked") << c.word;
        EXPECT_EQ(result.fixes, c.word == "walked" ? 0 : 1) << c.word;
        EXPECT_DOUBLE_EQ(result.score, c.score) << c.word;
        EXPECT_EQ(lookup.up(c.word), Strings{"walk+V+Past+guess+nf"}) << c.word;
    }
    // A repair further right costs less.
    EXPECT_GT(only_result(guesser, "walekd").score, only_result(guesser, "wlaked").score);
    // No repair at the first position.
    EXPECT_TRUE(session_results(guesser, "xwalked").empty());
    // Dropping the letter before the last would leave it: a missing last
    // letter is added as one more arc at the end (two repairs).
    ResultEntry const twice = only_result(guesser, "walkde");
    EXPECT_EQ(twice.fixes, 2);
    EXPECT_DOUBLE_EQ(twice.score, (400.0 + 4 + 60 + 20) / 6 / 100);
    // One more arc at the end alone.
    ResultEntry const short_word = only_result(guesser, "walke");
    EXPECT_EQ(short_word.fixes, 1);
    EXPECT_DOUBLE_EQ(short_word.score, (500.0 + 20) / 6 / 100);
}

TEST(GuesserLookup, SkippedArcAndFinalChoice)
{
    // "ab": "abx" directly, "Acb" by skipping the c arc at position 1.
    std::vector<ResultEntry> const results = session_results(skip_guesser("a"), "ab");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].text, "abx");
    EXPECT_EQ(results[0].fixes, 0);
    EXPECT_EQ(results[1].text, "Acb");
    EXPECT_EQ(results[1].fixes, 1);
    EXPECT_DOUBLE_EQ(results[1].score, (200.0 + 1 + 30) / 3 / 100);

    // The best guess spells the word on, but the lexicon lacks it: nothing,
    // although the repaired guess is known.
    GuesserLookup stops(skip_guesser("a"), walked_lexicon(), nullptr);
    EXPECT_EQ(stops.up("ab"), Strings{});
    // A best guess that does not begin with the word is passed over.
    GuesserLookup passes(skip_guesser("z"), walked_lexicon(), nullptr);
    EXPECT_EQ(passes.up("ab"), Strings{"Acb+Nn+guess+nf"});
    // Without a lexicon: the best guess, with and without "+guess".
    GuesserLookup bare(skip_guesser("a"), nullptr, nullptr);
    EXPECT_EQ(bare.up("ab"), (Strings{"abx", "abx+guess"}));
    GuesserLookup bare_other(skip_guesser("z"), nullptr, nullptr);
    EXPECT_EQ(bare_other.up("ab"), Strings{"zbx+guess"});
    // Nothing guessed at all.
    EXPECT_EQ(bare.up("q"), Strings{});

    testing::internal::CaptureStdout();
    EXPECT_EQ(bare.print_results("ab"), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  -g- abx\n  -g- abx+guess\n");
}

TEST(GuesserLookup, SameTextTwice)
{
    NetworkMaker maker;
    maker.add_path({"a", "b"}, {"a", "b"});
    maker.add_path({"a", "b"}, {"ab", "eps"});
    std::vector<ResultEntry> const results = session_results(afst(maker), "ab");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, "ab");
}

TEST(GuesserLookup, FilterOrder)
{
    // Fewest repairs first, then the highest score.
    GuesserLookup bare(walked_guesser(), nullptr, nullptr);
    std::vector<ResultEntry> results(3);
    results[0].text = "two";
    results[0].fixes = 2;
    results[0].score = 0.99;
    results[1].text = "low";
    results[1].fixes = 1;
    results[1].score = 0.5;
    results[2].text = "high";
    results[2].fixes = 1;
    results[2].score = 0.9;
    EXPECT_EQ(nox::afst::filter(bare, "h", results), (Strings{"high", "high+guess"}));
    EXPECT_EQ(nox::afst::filter(bare, "x", results), (Strings{"high+guess"}));
    EXPECT_EQ(nox::afst::filter(bare, "x", {}), Strings{});
}

TEST(GuesserLookup, NetworksWithoutPaths)
{
    NetworkMaker maker;
    auto empty = std::make_shared<fst::StdVectorFst>(*maker.network());
    empty->DeleteStates();
    GuesserLookup no_start(std::make_shared<nox::afst::AFst>(empty), nullptr, nullptr);
    EXPECT_EQ(no_start.up("word"), Strings{});
    GuesserLookup no_guesser(std::shared_ptr<nox::afst::AFst>(), nullptr, nullptr);
    EXPECT_THROW(no_guesser.up("word"), nox::Exception);
}

// Guessing is bounded by the word length (49 bytes) and by a budget of arcs
// per guess: the rationing of repairs alone lets a looping network try
// repairs at every position after every path that reaches the end, which
// grows exponentially with the word.
TEST(GuesserLookup, AdversarialWordsAreBounded)
{
    NetworkMaker maker;
    int const done = maker.add_state();
    for (char const* letter : {"a", "b"}) {
        maker.add_arc(maker.start(), letter, letter, maker.start());
    }
    maker.add_arc(maker.start(), "c", "c", done);
    maker.set_final(done);
    maker.set_final(maker.start());
    auto const guesser = afst(maker);
    GuesserLookup lookup(guesser, nullptr, nullptr);
    std::string word;
    for (int i = 0; i < 24; ++i) {
        word += "ab";
    }
    for (std::string const tail : {"a", "c", "d"}) {
        nox::afst::PreparedNetwork const prepared(guesser, false);
        nox::afst::GuesserLookupSession session(*guesser, prepared.labels(), nullptr);
        std::vector<ResultEntry> const results = session.lookup(word + tail);
        EXPECT_EQ(session.steps(), nox::afst::GuesserLookupSession::max_steps) << tail;
        if (tail != "d") {
            // The text walked without repair is found first.
            ASSERT_FALSE(results.empty()) << tail;
            EXPECT_EQ(results[0].text, word + tail);
            EXPECT_EQ(results[0].fixes, 0);
        }
    }
    EXPECT_EQ(lookup.up(word + "c"), (Strings{word + "c", word + "c+guess"}));
    // Hundreds of letters are not guessed at all.
    std::string long_word;
    for (int i = 0; i < 300; ++i) {
        long_word += "ab";
    }
    EXPECT_EQ(lookup.up(long_word), Strings{});

    // An epsilon loop in a damaged network: the walk is cut off at its
    // depth limit instead of running out of stack.
    NetworkMaker looping;
    looping.add_arc(looping.start(), "eps", "eps", looping.start());
    looping.add_path({"x"}, {"x"});
    GuesserLookup loop_lookup(afst(looping), nullptr, nullptr);
    EXPECT_EQ(loop_lookup.up("x"), (Strings{"x", "x+guess"}));
}

} // namespace
