// The sorted-vector id set of a sentence.

#include "document/id_set.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(IdSet, KeepsDistinctIdsAscending)
{
    nox::IdSet ids{0x20000001, 0x10000005, 0x20000001};
    EXPECT_TRUE(ids.insert(0x10000002).second);
    EXPECT_FALSE(ids.insert(0x10000005).second);
    EXPECT_EQ(std::vector<std::uint32_t>(ids.begin(), ids.end()),
              (std::vector<std::uint32_t>{0x10000002, 0x10000005, 0x20000001}));
    EXPECT_TRUE(ids.contains(0x10000005));
    EXPECT_EQ(ids.count(0x10000006), 0u);
    EXPECT_EQ(ids.find(0x30000000), ids.end());
    EXPECT_EQ(ids.erase(0x10000005), 1u);
    EXPECT_EQ(ids.erase(0x10000005), 0u);
    EXPECT_EQ(ids, (nox::IdSet{0x20000001, 0x10000002}));
    ids.clear();
    EXPECT_TRUE(ids.empty());
    EXPECT_NE(ids, (nox::IdSet{1}));
}

} // namespace
