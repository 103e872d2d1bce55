/*
 * Gives rule collections their identity: each constructor stores a name, group and kind and
 * derives the numeric cluster id from the name, while the rule list starts empty for later filing.
 */
#include "runtime/rule_interface.hpp"

#include <map>

namespace nox {

namespace {

std::map<std::string, int> const& cluster_ids()
{
    // Built on the first call, so a lookup made during another unit's static initialisation still
    // finds a filled map.
    static std::map<std::string, int> const ids = {{"conjecture", 1},  {"grammar", 2},  {"entities", 3},
                                                   {"instances", 4},   {"anaphora", 5}, {"unknown_things", 6},
                                                   {"unnamed", 0xFFFF}};
    return ids;
}

} // namespace

int get_cluster_id(std::string const& name)
{
    auto const found = cluster_ids().find(name);
    return found == cluster_ids().end() ? 255 : found->second;
}

std::set<std::string> create_all_filters(std::vector<std::string> const& names)
{
    std::set<std::string> filters;
    // Starting at 1 drops the first name; an empty or one-name list skips the loop and yields just
    // "unnamed".
    for (std::size_t i = 1; i < names.size(); ++i) {
        filters.insert(names[i]);
    }
    filters.insert("unnamed");
    return filters;
}

// Both in this unit, in this order: the set is made from the list.
std::vector<std::string> const rule_cluster = {"conjecture", "grammar",        "entities",
                                               "instances",  "unknown_things", "anaphora"};
std::set<std::string> const all_namespace_except_conjecture = create_all_filters(rule_cluster);

// The id is computed from the parameter because cluster_id is declared before name, whose member
// is not yet constructed at that point.
RuleCollectionBase::RuleCollectionBase(std::string const& name_, std::string const& group_, RuleCollectionBaseId kind_)
    : cluster_id(get_cluster_id(name_)), name(name_), group(group_), kind(kind_)
{}

RuleCollection::RuleCollection(std::string const& name_, std::string const& group_)
    : RuleCollectionBase(name_, group_, rule_collection_plain)
{}

PriorityGroupRuleCollection::PriorityGroupRuleCollection(std::string const& name_, std::string const& group_)
    : RuleCollectionBase(name_, group_, rule_collection_priority_group)
{}

} // namespace nox
