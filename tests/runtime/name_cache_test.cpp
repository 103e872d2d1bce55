// The name cache answers only for the very name it kept: names sharing a
// slot (same length, same last bytes) or a prefix never answer for each other.

#include "runtime/name_cache.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(NameCache, AnswersOnlyForTheNameKept)
{
    struct Case {
        std::string kept;
        int value;
        std::string asked;
        bool found;
    };
    // Texts that outlive the cache's use, as the names it views must.
    std::vector<Case> const cases = {
        {"Lexicon3", 3, "Lexicon3", true},
        {"Lexicon3", 3, "Lexicon4", false},
        {"AbcLexicon3", 1, "XbcLexicon3", false}, // same length and last 8 bytes: one slot
        {"AbcLexicon3", 1, "AbcLexicon3", true},
        {"Ab", 2, "Ab", true},
        {"Ab", 2, "Ba", false},
        {"Ab", 2, "Abc", false},
        {"", 4, "", true},
        {"", 4, "a", false},
        {"a long concept name of many bytes", 5, "a lONG concept name of many bytes", false},
        {"a long concept name of many bytes", 5, "a long concept name of many bytes", true},
    };
    for (Case const& c : cases) {
        nox::NameCache<int> cache;
        EXPECT_EQ(cache.find(c.asked), nullptr) << c.asked;
        cache.keep(c.kept, c.value);
        int const* const answer = cache.find(c.asked);
        EXPECT_EQ(answer != nullptr, c.found) << c.kept << " / " << c.asked;
        if (answer != nullptr && c.found) {
            EXPECT_EQ(*answer, c.value);
        }
    }
    // A name kept later in the same slot takes it over.
    nox::NameCache<int> cache;
    std::string const first = "AbcLexicon3";
    std::string const second = "XbcLexicon3";
    cache.keep(first, 1);
    cache.keep(second, 2);
    ASSERT_NE(cache.find(second), nullptr);
    EXPECT_EQ(*cache.find(second), 2);
    EXPECT_EQ(cache.find(first), nullptr);
}

TEST(NameCache, EveryByteOfANameCounts)
{
    // Names of every length up to past two words, each asked again with one
    // byte changed: only the name kept answers, whether the cache views its
    // names or keeps copies.
    for (std::size_t size = 1; size <= 20; ++size) {
        std::string const name(size, 'n');
        nox::NameCache<int> viewing;
        nox::NameCache<int, std::string> copying;
        viewing.keep(name, 1);
        {
            std::string const gone = name; // the copying cache keeps its own text
            copying.keep(gone, 2);
        }
        ASSERT_NE(viewing.find(name), nullptr) << size;
        ASSERT_NE(copying.find(name), nullptr) << size;
        EXPECT_EQ(*copying.find(name), 2);
        for (std::size_t at = 0; at < size; ++at) {
            std::string changed = name;
            changed[at] = 'm';
            EXPECT_EQ(viewing.find(changed), nullptr) << size << ' ' << at;
            EXPECT_EQ(copying.find(changed), nullptr) << size << ' ' << at;
        }
    }
    nox::NameCache<int, std::string> copying;
    copying.keep("Lexicon3", 3);
    copying.clear();
    EXPECT_EQ(copying.find("Lexicon3"), nullptr) << "cleared";
}
