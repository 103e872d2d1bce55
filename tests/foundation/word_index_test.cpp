#include "foundation/word_index.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace {

struct Node {
    std::string word;
};

// Every word is found as its node through growth, under real hashes and under
// hashes that collide (few distinct values, one only), and a word never
// added is not found, whatever its hash.
TEST(WordIndex, FindsEachWordThroughGrowthAndCollisions)
{
    struct Case {
        char const* name;
        std::uint64_t (*hash)(std::string const& word, std::size_t i);
    };
    Case const cases[] = {
        {"word hash", [](std::string const& word, std::size_t) { return nox::WordIndex<Node>::hash_of(word); }},
        {"seven", [](std::string const&, std::size_t i) { return std::uint64_t{i % 7}; }},
        {"one", [](std::string const&, std::size_t) { return std::uint64_t{42}; }},
    };
    for (Case const& c : cases) {
        nox::WordIndex<Node> index;
        std::deque<Node> nodes;
        EXPECT_EQ(index.find(c.hash("a", 0), "a"), nullptr) << c.name;
        for (std::size_t i = 0; i < 300; ++i) {
            std::string const word = "w" + std::to_string(i);
            ASSERT_EQ(index.find(c.hash(word, i), word), nullptr) << c.name << ' ' << word;
            index.add(c.hash(word, i), &nodes.emplace_back(Node{word}));
        }
        EXPECT_EQ(index.size(), 300u) << c.name;
        for (std::size_t i = 0; i < 300; ++i) {
            std::string const word = "w" + std::to_string(i);
            EXPECT_EQ(index.find(c.hash(word, i), word), &nodes[i]) << c.name << ' ' << word;
            std::string const other = "x" + std::to_string(i);
            EXPECT_EQ(index.find(c.hash(other, i), other), nullptr) << c.name << ' ' << other;
        }
        index.clear();
        EXPECT_EQ(index.size(), 0u) << c.name;
        EXPECT_EQ(index.find(c.hash("w1", 1), "w1"), nullptr) << c.name;
    }
}

} // namespace
