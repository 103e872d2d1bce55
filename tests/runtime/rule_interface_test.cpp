// Rule collections, cluster ids and the collection filters.

#include "runtime/rule_interface.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The lookup is case-sensitive: "grammar" gives 2 but "Grammar" gives 255, the id for a name that
// is not a known cluster. "unnamed" has an id of its own, 0xFFFF, and must not be confused with
// that fallback.
TEST(RuleClusters, IdsByExactName)
{
    struct Case {
        char const* name;
        int id;
    };
    for (auto const& test : std::vector<Case>{{"conjecture", 1},
                                              {"grammar", 2},
                                              {"entities", 3},
                                              {"instances", 4},
                                              {"anaphora", 5},
                                              {"unknown_things", 6},
                                              {"unnamed", 0xFFFF},
                                              {"Grammar", 255},
                                              {"", 255}}) {
        EXPECT_EQ(nox::get_cluster_id(test.name), test.id) << test.name;
    }
}

TEST(RuleClusters, LoadOrderAndFilters)
{
    // The vector comparison also checks order, and load order is not id order: unknown_things (6)
    // loads before anaphora (5).
    EXPECT_EQ(nox::rule_cluster, (std::vector<std::string>{"conjecture", "grammar", "entities", "instances",
                                                           "unknown_things", "anaphora"}));
    // The filter set holds "unnamed", which the load list above lacks.
    EXPECT_EQ(nox::all_namespace_except_conjecture,
              (std::set<std::string>{"grammar", "entities", "instances", "unknown_things", "anaphora", "unnamed"}));
    // "unnamed" is added even when no names are given.
    EXPECT_EQ(nox::create_all_filters({}), (std::set<std::string>{"unnamed"}));
    // The repeated "b" appears once in the result and "a" does not appear at all.
    EXPECT_EQ(nox::create_all_filters({"a", "b", "b"}), (std::set<std::string>{"b", "unnamed"}));
}

TEST(RuleCollections, KindAndClusterFromTheConstructor)
{
    // The constructor derives cluster_id from the first argument, so "entities" gives 3 as in the
    // table above; the second is only stored as the group.
    nox::RuleCollection const plain("entities", "people");
    EXPECT_EQ(plain.kind, nox::rule_collection_plain);
    EXPECT_EQ(plain.cluster_id, 3);
    EXPECT_EQ(plain.name, "entities");
    EXPECT_EQ(plain.group, "people");
    EXPECT_FALSE(plain.closes_namespace);
    EXPECT_TRUE(plain.rules.empty());

    nox::PriorityGroupRuleCollection const group("unnamed", "unnamed__abc");
    EXPECT_EQ(group.kind, nox::rule_collection_priority_group);
    EXPECT_EQ(group.cluster_id, 0xFFFF);
    EXPECT_EQ(group.group, "unnamed__abc");
}

} // namespace
