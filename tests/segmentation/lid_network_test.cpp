// The identification network made from word lists (tools/lid_network.hpp):
// list entries cut and written as the identifier looks words up, the answers
// and scores of shared words, the kept share of each list and the last word
// of a text looked up with the code point after it.

#include "lookup/word_lookup.hpp"
#include "tools/lid_network.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace VELMOR_TEST_FILE_ID {

TEST(LidNetwork, CutsListEntriesAsTheIdentifierCutsText)
{
    struct Case {
        char const* entry;
        std::vector<std::string> words;
    };
    std::vector<Case> const cases = {
        {"l'homme", {"l", "homme"}}, // an apostrophe is punctuation
        {"co-op", {"co", "op"}},     // so is a hyphen
        {"Haus", {"haus"}},          // a first ASCII capital is lowered
        {"iPhone", {}},              // a later capital: never looked up
        {"MP3", {}},                 // (its P)
        {"Über", {"Über"}},          // a non-ASCII capital stays
        {"it's", {"it", "s"}},
        {"e.g.", {"e.g"}},     // a full stop before a letter stays in the word
        {"what?!", {"what?"}}, // so does one before another sentence end
        {"dog2", {"dog2"}},    // digits stay in a word
        {"1st", {"st"}},       // a word opens at a letter
        {"3-4", {}},
        {"Αθήνα", {"Αθήνα"}},
        {"кіт-собака", {"кіт", "собака"}},
        {"中文 日本語", {"中文", "日本語"}},
        {"Fahrrad Reparatur", {"fahrrad", "reparatur"}},
        {"", {}},
        {"\xFF"
         "abc",
         {}}, // no UTF-8: the entry goes
    };
    for (Case const& c : cases) {
        EXPECT_EQ(tools::lid_words(c.entry), c.words) << c.entry;
    }
}

TEST(LidNetwork, AWordKnownInMoreLanguagesScoresLess)
{
    EXPECT_EQ(tools::lid_score(1), 1000);
    EXPECT_EQ(tools::lid_score(2), 250);
    EXPECT_EQ(tools::lid_score(3), 111);
}

std::vector<std::string> answers(nox::afst::WordLookup& lookup, std::string const& word)
{
    std::vector<std::string> found = lookup.up(word);
    std::sort(found.begin(), found.end());
    return found;
}

struct Lists {
    velmor_test::TempDir folder;
    std::vector<tools::LidList> lists{
        {"FR", folder.write("french", "chat\nde\nl'homme\n").string()},
        {"ES", folder.write("spanish", "de\ngato\n").string()},
        {"UK", folder.write("ukrainian", "кіт\n").string()},
    };

    nox::afst::WordLookup lookup(std::size_t keep) const
    {
        tools::LidCounts counts;
        auto network = std::make_shared<nox::afst::Network>(tools::make_lid_network(lists, keep, counts));
        return nox::afst::WordLookup(network, nullptr);
    }
};

TEST(LidNetwork, AnswersEveryLanguageThatKnowsAWord)
{
    Lists const lists;
    nox::afst::WordLookup lookup = lists.lookup(100);
    using Answers = std::vector<std::string>;
    EXPECT_EQ(answers(lookup, "chat"), Answers{"FR1000"});
    EXPECT_EQ(answers(lookup, "de"), (Answers{"ES250", "FR250"}));
    EXPECT_EQ(answers(lookup, "l"), Answers{"FR1000"});
    EXPECT_EQ(answers(lookup, "homme"), Answers{"FR1000"});
    EXPECT_EQ(answers(lookup, "кіт"), Answers{"UK1000"});
    EXPECT_EQ(answers(lookup, "Кіт"), Answers{"UK1000"}); // a Cyrillic sentence start
    EXPECT_EQ(answers(lookup, "chien"), Answers{});
    EXPECT_EQ(answers(lookup, "cha"), Answers{});
}

TEST(LidNetwork, TheLastWordOfATextIsKnownWithItsEnd)
{
    Lists const lists;
    nox::afst::WordLookup lookup = lists.lookup(100);
    using Answers = std::vector<std::string>;
    for (char const* word : {"chat.", "chat!", "chat?", "chat ", "chat\n"}) {
        EXPECT_EQ(answers(lookup, word), Answers{"FR1000"}) << word;
    }
    EXPECT_EQ(answers(lookup, "de."), (Answers{"ES250", "FR250"}));
    EXPECT_EQ(answers(lookup, "chat,"), Answers{});  // a comma ends a word before it
    EXPECT_EQ(answers(lookup, "chat.."), Answers{}); // one end only
    EXPECT_EQ(answers(lookup, "chat.s"), Answers{});
}

// A word with a sentence end inside stays out of the network: after "e" a
// full stop leads to the answers of a text's last word "e.".
TEST(LidNetwork, AWordWithASentenceEndInsideIsLeftOut)
{
    velmor_test::TempDir folder;
    std::vector<tools::LidList> const lists{{"FR", folder.write("french", "e\ne.g.\nwhat?!\n").string()}};
    tools::LidCounts counts;
    nox::afst::WordLookup lookup(std::make_shared<nox::afst::Network>(tools::make_lid_network(lists, 10, counts)),
                                 nullptr);
    using Answers = std::vector<std::string>;
    EXPECT_EQ(answers(lookup, "e"), Answers{"FR1000"});
    EXPECT_EQ(answers(lookup, "e."), Answers{"FR1000"});
    EXPECT_EQ(answers(lookup, "e.g"), Answers{});
    EXPECT_EQ(answers(lookup, "what?"), Answers{});
    EXPECT_EQ(counts.words, 1u);
}

// Of each list only the shortest words are kept, but a kept word answers
// every language whose whole list knows it.
TEST(LidNetwork, KeepsTheShortestWordsOfEachList)
{
    Lists const lists;
    nox::afst::WordLookup lookup = lists.lookup(1);
    using Answers = std::vector<std::string>;
    EXPECT_EQ(answers(lookup, "l"), Answers{"FR1000"});
    EXPECT_EQ(answers(lookup, "de"), (Answers{"ES250", "FR250"})); // kept for Spanish
    EXPECT_EQ(answers(lookup, "chat"), Answers{});
    EXPECT_EQ(answers(lookup, "gato"), Answers{});
    EXPECT_EQ(answers(lookup, "кіт"), Answers{"UK1000"});
}

// Among words of one length the kept ones are chosen by a hash of their
// bytes (FNV-1a), not by the standard library's hash: every build of the
// tool keeps the same words, and the choice is no alphabetical slice.
TEST(LidNetwork, TheKeptWordsDependOnTheWordsAlone)
{
    velmor_test::TempDir folder;
    std::vector<tools::LidList> const lists{
        {"EN", folder.write("english", "ab\ncd\nef\ngh\nij\nkl\nmn\nop\nqr\nst\nabc\n").string()}};
    tools::LidCounts counts;
    nox::afst::WordLookup lookup(std::make_shared<nox::afst::Network>(tools::make_lid_network(lists, 3, counts)),
                                 nullptr);
    std::vector<std::string> kept;
    for (char const* word : {"ab", "cd", "ef", "gh", "ij", "kl", "mn", "op", "qr", "st", "abc"}) {
        if (!lookup.up(word).empty()) {
            kept.push_back(word);
        }
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"ab", "ef", "gh"}));
}

} // namespace VELMOR_TEST_FILE_ID
