#include "document/compact_list.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace VELMOR_TEST_FILE_ID {

using List = nox::CompactList<std::uint32_t, 2>;
using Ids = std::vector<std::uint32_t>;

// A list assigned a part of itself (all of it, its front, its back, one
// element, nothing) holds that part, in the room it had.
TEST(CompactList, AssignedAPartOfItselfHoldsThatPart)
{
    struct Case {
        char const* name;
        std::size_t from;
        std::size_t to;
    };
    Case const cases[] = {
        {"all", 0, 9}, {"front", 0, 4}, {"back", 5, 9}, {"middle", 3, 7}, {"one", 8, 9}, {"none", 4, 4},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.name);
        List list;
        Ids all;
        for (std::uint32_t id = 0; id < 9; ++id) {
            list.insert_at(id, id * 3 + 1);
            all.push_back(id * 3 + 1);
        }
        std::uint32_t const* const items = list.begin();
        list.assign(list.begin() + test.from, list.begin() + test.to);
        EXPECT_EQ(Ids(list.begin(), list.end()), Ids(all.begin() + test.from, all.begin() + test.to));
        if (test.to > test.from) {
            EXPECT_EQ(list.begin(), items) << "kept its room";
        }
    }
}

} // namespace VELMOR_TEST_FILE_ID
