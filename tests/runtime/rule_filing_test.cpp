/*
 * Checks how a stream of rules is split into collections, judging by the rule ids alone. Stub
 * rules carrying nothing but an id are fed in order to a RuleDispatcher, which files them into the
 * collections of a DomainFacade. The result is flattened into group, kind and ids, so one
 * comparison covers both the boundaries and the order. Order matters: the same rules in another
 * sequence can give other collections.
 */
#include "runtime/rule_filing.hpp"

#include "runtime/domain_facade.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A rule that only has an id.
class IdRule : public nox::RuleInterface {
public:
    explicit IdRule(std::string id) : id_(std::move(id)) {}
    std::string const& id() const override { return id_; }
    std::string const& attribute(std::string const&) const override { return empty_; }
    bool is_candidate(nox::Sentence const*) const override { return true; }
    std::shared_ptr<nox::matcher::MatcherInterface> get_matcher() const override { return nullptr; }
    std::shared_ptr<nox::afst::AFst> bitset_fsm() const override { return nullptr; }
    nox::StartLabels const& start_labels() const override { return labels_; }

private:
    std::string id_;
    // attribute() returns a reference, so the empty string has to live as long as the rule.
    std::string empty_;
    nox::StartLabels labels_;
};

// The ids contain '-' themselves, so only the last '-' before the rule text separates the counter.
std::string const first_chain_id = "0c7e1f2a-88b4-4f67-9a0e-3d2f5b6c7d8e";
std::string const second_chain_id = "11111111-2222-3333-4444-555555555555";

// (group, kind, ids) per collection.
using Dispatched = std::tuple<std::string, int, std::vector<std::string>>;

// Files the ids in the given order under one cluster name and reads the collections back. Several
// collections can share that name as their key.
std::vector<Dispatched> dispatch_rules(std::string const& cluster, std::vector<std::string> const& ids)
{
    nox::DomainFacade facade("d");
    nox::RuleDispatcher dispatch(cluster, facade.collections);
    for (std::string const& id : ids) {
        dispatch(std::make_shared<IdRule>(id));
    }
    std::vector<Dispatched> out;
    for (auto const& [key, collection] : facade.collections) {
        EXPECT_EQ(key, cluster);
        EXPECT_EQ(collection.name, cluster);
        EXPECT_FALSE(collection.closes_namespace);
        std::vector<std::string> filed;
        for (auto const& rule : collection.rules) {
            filed.push_back(rule->id());
        }
        out.emplace_back(collection.group, collection.kind, filed);
    }
    return out;
}

} // namespace

// A new collection starts whenever the namespace or the first_chain_id changes; a
// first_chain_id never shares a collection with plain rules, and its rules share one
// whatever their rule texts hold.
TEST(RuleDispatcher, CollectionsFollowNamespacesAndChains)
{
    std::string const a = "rule_grammar_$MCF:0_a.qel__l001_rule:{a}";
    std::string const b = "rule_grammar_$MCF:0_a.qel__l003_$GRUUID:" + first_chain_id + "-7_rule:{x-y} = B_b";
    std::string const c = "rule_grammar_$MCF:0_a.qel__l004_$GRUUID:" + first_chain_id + "-8_rule:{c}";
    std::string const d = "rule_grammar_$MCF:0_a.qel__l005_$GRUUID:" + second_chain_id + "-9_rule:{d}";
    std::string const e = "rule_grammar_$MCF:0_a.qel__l007_rule:{e}";
    std::string const f = "rule_grammar_x_$MCF:0_a.qel__l009_rule:{f}";
    std::string const g = "rule_grammar_$MCF:0_a.qel__l011_rule:{g}";
    // Rules b and c share a collection because their counters, 7 and 8, are not part of the group.
    // Rules a and e have the same group but stay apart, since the chains came between them; f
    // separates e from g likewise.
    EXPECT_THAT(dispatch_rules("grammar", {a, b, c, d, e, f, g}),
                ::testing::ElementsAre(
                    Dispatched{"grammar", 0, {a}}, Dispatched{"grammar_grammar_" + first_chain_id, 1, {b, c}},
                    Dispatched{"grammar_grammar_" + second_chain_id, 1, {d}}, Dispatched{"grammar", 0, {e}},
                    Dispatched{"grammar_x", 0, {f}}, Dispatched{"grammar", 0, {g}}));

    // Rules outside any namespace.
    std::string const plain = "rule_$MCF:0_a.qel__l001_rule:{p}";
    std::string const grouped = "rule_$MCF:0_a.qel__l002_$GRUUID:abc_rule:{q}";
    // The group of a chain is cluster, namespace and chain id joined by "_". With an empty
    // namespace, "unnamed" and "abc" give "unnamed__abc".
    EXPECT_THAT(dispatch_rules("unnamed", {plain, grouped}),
                ::testing::ElementsAre(Dispatched{"", 0, {plain}}, Dispatched{"unnamed__abc", 1, {grouped}}));
    // Without rules no collection is opened.
    EXPECT_TRUE(dispatch_rules("grammar", {}).empty());
}
