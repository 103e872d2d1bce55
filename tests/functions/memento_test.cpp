// The document's memento store: values remembered at positions and the
// value in force at a later position.

#include "functions/memento.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Query {
    char const* value;
    unsigned position;
    bool expected;
};

void check(nox::MementoStore const& store, std::vector<Query> const& queries)
{
    for (Query const& q : queries) {
        EXPECT_EQ(store.has("colour", q.value, q.position), q.expected) << q.value << " at " << q.position;
    }
}

} // namespace

TEST(MementoStore, TheValueInForceAndTheValuesSetAtThePosition)
{
    nox::MementoStore store;
    EXPECT_FALSE(store.has("colour", "red", 10)) << "no such key";
    store.add("colour", "red", 10);
    store.add("colour", "blue", 20);
    check(store, {{"red", 10, true},
                  {"red", 15, true},
                  {"red", 20, true},
                  {"blue", 20, true},
                  {"blue", 25, true},
                  {"red", 25, false},
                  {"blue", 15, false},
                  {"red", 5, false}}); // before every entry
    EXPECT_FALSE(store.has("size", "red", 10));
}

TEST(MementoStore, EntriesOnlyAfterThePosition)
{
    nox::MementoStore store;
    store.add("colour", "green", 30);
    store.add("colour", "grey", 40);
    check(store, {{"green", 5, false}, {"green", 30, true}, {"grey", 30, false}, {"grey", 45, true}});
}

TEST(MementoStore, ListsStayOrderedNewestFirstAtOnePosition)
{
    nox::MementoStore store;
    store.add("colour", "blue", 20);
    store.add("colour", "red", 10);
    store.add("colour", "red", 10);
    store.add("colour", "green", 10);
    store.add("colour", "red", 10); // another value was set there in between
    store.add("colour", "white", 30);
    std::vector<std::pair<unsigned, std::string>> entries;
    for (auto const& entry : store.at("colour")) {
        entries.emplace_back(entry.position, entry.value);
    }
    EXPECT_EQ(entries, (std::vector<std::pair<unsigned, std::string>>{
                           {10, "red"}, {10, "green"}, {10, "red"}, {20, "blue"}, {30, "white"}}));
    EXPECT_TRUE(nox::sort_function({1, "b"}, {2, "a"}));
    EXPECT_TRUE(nox::eqange_range_function({2, "a"}, {1, "ab"}));
    EXPECT_FALSE(nox::eqange_range_function({2, "b"}, {1, "ab"}));
}
