// The per-thread memo of domain lexicon walks answers exactly what a walk
// would: a table of ranges, asked in order of one memo, each compared with
// the walk over the same range (the outputs joined again where the memo
// split them at their first '@').

#include "runtime/lexicon_walk_memo.hpp"

#include "support/lexicon_network.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nox::LexiconWalkMemo;
using nox::core::LexiconFacade;
using Results = LexiconFacade::RangeResults;

Results answer(LexiconWalkMemo& memo, LexiconFacade const& lexicon, std::string const& text,
               LexiconFacade::RangeMemory& walk)
{
    Results joined;
    for (LexiconWalkMemo::Output const& output : memo.up(lexicon, text.data(), text.data() + text.size(), walk)) {
        joined.emplace_back(output.length, output.uri + output.attributes);
    }
    return joined;
}

velmor_test::LexiconEntries const city_entries = {
    {"new york", "City"}, {"new york city", "City@size=big"}, {"york", "Place"}, {"new", "Adj"},
    {"newt", "Animal"},   {"york minster", "Church"},         {"y", "Letter"},   {"new yorker", "Person"},
};

} // namespace

TEST(LexiconWalkMemo, AnswersWhatTheWalkFinds)
{
    LexiconFacade const cities(velmor_test::lexicon_network(city_entries), "entities_literal", "input=literal");
    // The same words with other outputs, in a network of its own.
    velmor_test::LexiconEntries other = city_entries;
    for (auto& entry : other) {
        entry.second += "2";
    }
    LexiconFacade const others(velmor_test::lexicon_network(other), "entities_literal", "input=literal");

    struct Case {
        LexiconFacade const* lexicon;
        char const* text;
        bool kept_before; // a walk the memo keeps reads what this range begins with
    };
    Case const cases[] = {
        {&cities, "new york city hall", false},
        {&cities, "new york city hall", true},
        {&cities, "new york cityscape", false}, // differs only after what the walk read of "city"
        {&cities, "new york cityscape", true},
        {&cities, "new york city", false}, // the range ends where the walk would read on
        {&cities, "new york", false},      // ... and here, before the space
        {&cities, "new york minster", false},
        {&cities, "new yorker here", false},
        {&cities, "new yorkers", false},
        {&cities, "newt pond", false},
        {&cities, "new", false},
        {&cities, "new ", false},
        {&cities, "news", false},
        {&cities, "york minster", false},
        {&cities, "york", false},
        {&cities, "york ", false},
        {&cities, "yo", false},
        {&cities, "y", false},
        {&cities, "y y", false},
        {&cities, "", false},
        {&cities, "zebra", false},
        {&cities, "zebra", true},
        {&cities, "zebras", false}, // another first word: filed apart
        {&others, "new york city hall", false},
        {&others, "new york cityscape", false},
        {&cities, "new york cityscape", true},
        {&cities, "new york minster", true},
    };
    LexiconWalkMemo memo;
    LexiconFacade::RangeMemory walk;
    for (Case const& c : cases) {
        std::string const text = c.text;
        std::size_t const kept = memo.size();
        EXPECT_EQ(answer(memo, *c.lexicon, text, walk), c.lexicon->up(text.data(), text.data() + text.size()))
            << '"' << text << '"';
        if (c.kept_before) {
            EXPECT_EQ(memo.size(), kept) << '"' << text << "\" walked again";
        }
    }
}

TEST(LexiconWalkMemo, WalksAgainForANewNetworkAndWhenFull)
{
    LexiconWalkMemo memo;
    LexiconFacade::RangeMemory walk;
    std::string const text = "new york city hall";
    Results first;
    {
        LexiconFacade const cities(velmor_test::lexicon_network(city_entries), "entities_literal", "input=literal");
        first = answer(memo, cities, text, walk);
        EXPECT_EQ(memo.size(), 1u);
    }
    // Another network, perhaps at the same address: its own walk.
    LexiconFacade const places(velmor_test::lexicon_network({{"new york", "State"}}), "entities_literal",
                               "input=literal");
    EXPECT_EQ(answer(memo, places, text, walk), (Results{{8, "State"}}));
    EXPECT_NE(first, answer(memo, places, text, walk));
    EXPECT_EQ(memo.size(), 1u); // the expired network's walks were dropped

    for (std::size_t i = memo.size(); i < LexiconWalkMemo::max_kept; ++i) {
        std::string const word = "w" + std::to_string(i) + " x";
        answer(memo, places, word, walk);
    }
    EXPECT_EQ(memo.size(), LexiconWalkMemo::max_kept);
    EXPECT_EQ(answer(memo, places, text, walk), (Results{{8, "State"}}));
    EXPECT_EQ(memo.size(), LexiconWalkMemo::max_kept);
    EXPECT_EQ(answer(memo, places, "new yorker", walk), Results{});
    EXPECT_EQ(memo.size(), 1u); // emptied, then the new walk kept
}

// A walk that read more than a usual entry's length is answered, not kept.
TEST(LexiconWalkMemo, KeepsNoLongWalk)
{
    std::string const long_entry(LexiconWalkMemo::max_kept_length + 44, 'a');
    LexiconFacade const lexicon(velmor_test::lexicon_network({{long_entry, "Long"}, {"a", "Short"}}),
                                "entities_literal", "input=literal");
    LexiconWalkMemo memo;
    LexiconFacade::RangeMemory walk;
    for (std::string const& text : {long_entry + " b", long_entry + " b", std::string("a b")}) {
        std::size_t const kept = memo.size();
        EXPECT_EQ(answer(memo, lexicon, text, walk), lexicon.up(text.data(), text.data() + text.size()));
        EXPECT_EQ(memo.size(), kept + (text.size() > LexiconWalkMemo::max_kept_length ? 0 : 1)) << text.size();
    }
}

// Around a range the memo has just answered: every cut of it, and every
// change of one byte of it, gets the walk's outputs, for the network asked
// and no other, also after the memo was emptied.
TEST(LexiconWalkMemo, AnswersCutsAndChangesOfARecentRange)
{
    // First words of 16 bytes and more, and walks reading up to 8 bytes past
    // the first word and more.
    velmor_test::LexiconEntries entries = city_entries;
    entries.insert(entries.end(), {{"abcdefghijklmnop", "Sixteen"},
                                   {"abcdefghijklmnop qrstuvw", "Seven"},
                                   {"abcdefghijklmnop qrstuvwx", "Eight"},
                                   {"abcdefghijklmnopq rs", "Long"},
                                   {"abcdefg hijklmnopq", "Short"}});
    LexiconFacade const cities(velmor_test::lexicon_network(entries), "entities_literal", "input=literal");
    velmor_test::LexiconEntries other = entries;
    for (auto& entry : other) {
        entry.second += "2";
    }
    LexiconFacade const others(velmor_test::lexicon_network(other), "entities_literal", "input=literal");
    LexiconWalkMemo memo;
    LexiconFacade::RangeMemory walk;
    auto const check = [&](LexiconFacade const& lexicon, std::string const& text) {
        EXPECT_EQ(answer(memo, lexicon, text, walk), lexicon.up(text.data(), text.data() + text.size()))
            << '"' << text << '"';
    };
    // The range asked just before was kept: asked again, the memo answers
    // from it and keeps nothing new.
    auto const check_answered = [&](LexiconFacade const& lexicon, std::string const& text) {
        std::size_t const kept = memo.size();
        check(lexicon, text);
        EXPECT_EQ(memo.size(), kept) << "walked again: \"" << text << '"';
    };
    for (std::string const full :
         {"new york city hall", "york minster abbey", "new yorker here", "y y y", "abcdefghijklmnop qrstuvwx yz",
          "abcdefghijklmnop qrstuvw z", "abcdefghijklmnopq rs t", "abcdefg hijklmnopq r"}) {
        for (bool const emptied : {false, true}) {
            for (LexiconFacade const* lexicon : {&cities, &others}) {
                check(*lexicon, full); // the one to answer from
                for (std::size_t cut = 0; cut <= full.size(); ++cut) {
                    check(*lexicon, full.substr(0, cut));
                    check_answered(*lexicon, full);
                }
                for (std::size_t at = 0; at < full.size(); ++at) {
                    for (char const byte : {' ', 'a', '\0'}) {
                        std::string changed = full;
                        changed[at] = byte;
                        check(*lexicon, changed);
                        check(*(lexicon == &cities ? &others : &cities), changed);
                        check(*lexicon, full);
                    }
                }
            }
            if (emptied) {
                memo.clear();
                EXPECT_EQ(memo.size(), 0u);
                check(cities, full);
                EXPECT_EQ(memo.size(), 1u) << "answered after being emptied";
            }
        }
    }
}

// Several kept walks under one first word whose bytes after it agree in
// their first eight: the one that read a prefix of a range answers it even
// when it is not the last of them.
TEST(LexiconWalkMemo, AnswersFromAWalkSharingItsKeyWithLaterOnes)
{
    LexiconFacade const lexicon(
        velmor_test::lexicon_network(
            {{"w abcdefgh", "Short"}, {"w abcdefghij", "Long"}, {"w abcdefghijkl mn", "Longer"}}),
        "entities_literal", "input=literal");
    LexiconWalkMemo memo;
    LexiconFacade::RangeMemory walk;
    std::vector<std::string> const texts = {"w abcdefgh x", "w abcdefghij y", "w abcdefghijkl mn z"};
    for (std::string const& text : texts) {
        EXPECT_EQ(answer(memo, lexicon, text, walk), lexicon.up(text.data(), text.data() + text.size())) << text;
    }
    std::size_t const kept = memo.size();
    ASSERT_EQ(kept, texts.size());
    for (std::string const& text : texts) {
        EXPECT_EQ(answer(memo, lexicon, text, walk), lexicon.up(text.data(), text.data() + text.size())) << text;
        EXPECT_EQ(memo.size(), kept) << "walked again: " << text;
    }
}

// Walks whose outputs share a few names (with and without attributes), some
// too long or with too many outputs to answer from one line: each range is
// asked of two networks in turn, with the next range prefetched (as the pass
// does) or a stale one, and asked again; each answer is the walk's, and a
// range asked again is answered without a walk, for its own network only,
// and walked again once the memo was emptied.
TEST(LexiconWalkMemo, SharedNamesAndRecentAnswersMatchTheWalk)
{
    velmor_test::LexiconEntries entries = {
        {"a", "Name"},         {"a b", "Name@x=1"},
        {"a b c", "Name"},     {"a b c d", "Other@x=1"},
        {"a b c d e", "Name"}, {"b", "@only=attr"},
        {"b c", "Other"},      {"c", "Name@x=1"},
        {"the lord", "Name"},  {"the lord god", "Name@x=2"},
        {"the", "Other"},      {"abcdefghij klmnopqrstu", "Name"}, // read past 21 bytes
    };
    LexiconFacade const first(velmor_test::lexicon_network(entries), "entities_literal", "input=literal");
    for (auto& entry : entries) {
        entry.second = entry.second == "Name" ? "Name@y" : entry.second + "2";
    }
    LexiconFacade const second(velmor_test::lexicon_network(entries), "entities_literal", "input=literal");
    std::vector<std::string> const texts = {
        "a b c d e f", // five outputs: answered from the word's list only
        "a b c x",
        "a b x",
        "a x",
        "b c d",
        "b x",
        "c d",
        "the lord god of",
        "the lord is",
        "the lords",
        "the x",
        "abcdefghij klmnopqrstu v",
        "abcdefghij klmnopqrstx",
        "zz top",
        "a",
        "the lord",
    };
    for (bool const emptied : {false, true}) {
        LexiconWalkMemo memo;
        LexiconFacade::RangeMemory walk;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            std::string const& text = texts[i];
            std::string const& next = texts[(i + 1) % texts.size()];
            std::size_t grown_first_time = 0;
            LexiconFacade const* const lexicons[] = {&first, &second, &first, &second};
            for (std::size_t turn = 0; turn < 4; ++turn) {
                LexiconFacade const& lexicon = *lexicons[turn];
                SCOPED_TRACE(text + ", turn " + std::to_string(turn));
                Results const walked = lexicon.up(text.data(), text.data() + text.size());
                std::size_t const kept = memo.size();
                EXPECT_EQ(answer(memo, lexicon, text, walk), walked);
                std::size_t const grown = memo.size() - kept; // 0 for a walk that read the range's end
                if (turn == 0) {
                    grown_first_time = grown;
                } else {
                    // Kept before for this network only (or emptied since).
                    EXPECT_EQ(grown, turn == 1 || emptied ? grown_first_time : 0u);
                }
                memo.prefetch(next.data(), next.data() + next.size()); // another range's
                EXPECT_EQ(answer(memo, lexicon, text, walk), walked);
                memo.prefetch(text.data(), text.data() + text.size());
                EXPECT_EQ(answer(memo, lexicon, text, walk), walked);
                EXPECT_EQ(memo.size(), kept + grown) << "walked again";
                if (emptied) {
                    memo.clear();
                    EXPECT_EQ(answer(memo, lexicon, text, walk), walked);
                    EXPECT_EQ(memo.size(), grown) << "answered after being emptied";
                    memo.clear();
                }
            }
        }
    }
}

// "pc z": the walk stops at the first word's last byte (the network knows
// only "pa") and is filed as a recent answer; each "pc<i> z" begins with
// what it read but has another first word, which that word's list would not
// answer: walked and kept. So many ranges land in the filed range's slot
// several times.
TEST(LexiconWalkMemo, ARecentAnswerServesOnlyItsOwnFirstWord)
{
    LexiconFacade const lexicon(velmor_test::lexicon_network({{"pa", "P"}}), "entities_literal", "input=literal");
    LexiconWalkMemo memo;
    LexiconFacade::RangeMemory walk;
    std::string const filed = "pc z";
    for (std::size_t i = 0; i < 400000; ++i) {
        answer(memo, lexicon, filed, walk);
        std::size_t const kept = memo.size();
        std::string const text = "pc" + std::to_string(i) + " z";
        ASSERT_EQ(answer(memo, lexicon, text, walk), lexicon.up(text.data(), text.data() + text.size())) << text;
        ASSERT_EQ(memo.size(), kept >= LexiconWalkMemo::max_kept ? 1U : kept + 1)
            << "answered without its word's list: " << text;
    }
}

// Far more two-word ranges of one network than the recent answers have
// slots, each asked twice: every answer is the walk's.
TEST(LexiconWalkMemo, RangesSharingRecentSlotsAnswerAsTheWalk)
{
    velmor_test::LexiconEntries entries;
    for (int i = 0; i < 200; ++i) {
        for (int j = 0; j < 50; ++j) {
            entries.push_back({"w" + std::to_string(i) + " x" + std::to_string(j),
                               "N" + std::to_string(i % 7) + "@j=" + std::to_string(j)});
        }
    }
    LexiconFacade const lexicon(velmor_test::lexicon_network(entries), "entities_literal", "input=literal");
    LexiconWalkMemo memo;
    LexiconFacade::RangeMemory walk;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 200; ++i) {
            for (int j = 0; j < 50; ++j) {
                std::string const text = "w" + std::to_string(i) + " x" + std::to_string(j) + " y";
                ASSERT_EQ(answer(memo, lexicon, text, walk), lexicon.up(text.data(), text.data() + text.size()))
                    << text;
            }
        }
    }
}
