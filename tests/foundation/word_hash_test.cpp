#include "foundation/word_hash.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Words of every length up to 40 (the loads of eight, four and single bytes
// and their overlaps), and the same words with one byte changed at each
// place: equal words are the same and hash alike, a word with a byte changed
// is another.
TEST(WordHash, EveryByteOfEveryLengthCounts)
{
    std::set<std::uint64_t> hashes;
    std::size_t words = 0;
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string word;
        for (std::size_t i = 0; i < length; ++i) {
            word += static_cast<char>('a' + i % 26);
        }
        std::string const copy = word; // another buffer, the same bytes
        EXPECT_TRUE(nox::same_word(word, copy)) << length;
        EXPECT_EQ(nox::word_hash(word), nox::word_hash(copy)) << length;
        hashes.insert(nox::word_hash(word));
        ++words;
        for (std::size_t at = 0; at < length; ++at) {
            std::string changed = word;
            changed[at] = static_cast<char>(changed[at] ^ 0x20);
            EXPECT_FALSE(nox::same_word(word, changed)) << length << " at " << at;
            EXPECT_FALSE(nox::same_word(changed, word)) << length << " at " << at;
            hashes.insert(nox::word_hash(changed));
            ++words;
        }
        if (length > 0) {
            EXPECT_FALSE(nox::same_word(word, word.substr(0, length - 1))) << length;
        }
    }
    // No two of these words share a hash (nor a word and its prefix).
    EXPECT_EQ(hashes.size(), words);
}

// The slots of a table come from the low bits: words that differ little
// (numbered words, one letter apart) spread over them.
TEST(WordHash, SimilarWordsSpreadOverTheLowBits)
{
    std::vector<int> slots(64);
    for (int i = 0; i < 6400; ++i) {
        ++slots[nox::word_hash("w" + std::to_string(i)) & 63];
    }
    for (int count : slots) {
        EXPECT_GT(count, 50);
        EXPECT_LT(count, 150);
    }
}

} // namespace
