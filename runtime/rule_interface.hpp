#pragma once
// Compiled rules as the runtime holds them: one immutable object per stored
// rule (its id, attributes, candidate prefilter and a factory of matchers),
// and the collections a domain files them into, one per namespace or
// priority group of a rule cluster. Rules are made once per loaded domain
// and shared read-only by every thread that applies it.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct sqlite3;

namespace nox {

class Sentence;

namespace afst {
class AFst;
}

namespace matcher {
class MatcherInterface;
}

class StartLabelIndex;

// The labels a sentence's id set must hold one of for the rule to be a
// candidate: the labels of the arcs leaving its prefilter's start state,
// ascending and distinct. `always`: the rule is a candidate for every
// sentence (its prefilter's start state is final); then `labels` is empty.
// Neither: the rule is a candidate for no sentence.
struct StartLabels {
    bool always = false;
    std::vector<std::uint32_t> labels;
    // When the prefilter is one path of single arcs from its start state to
    // its first final state, the path's labels in order (the first is the
    // only start label): the prefilter then accepts exactly the id sets
    // holding all of them. Empty otherwise.
    std::vector<std::uint32_t> path;
};

class RuleInterface {
public:
    // The stored name of the rule's network: "rule_" followed by its id text.
    virtual std::string const& id() const = 0;
    // The value of the rule attribute `key` (its first pair), or an empty
    // text.
    virtual std::string const& attribute(std::string const& key) const = 0;
    // Whether the sentence's id set holds a whole path of the rule's
    // prefilter, so that the sentence may hold a match.
    virtual bool is_candidate(Sentence const* sentence) const = 0;
    // A new matcher over this rule, for one thread; the rule must outlive it.
    virtual std::shared_ptr<matcher::MatcherInterface> get_matcher() const = 0;
    virtual ~RuleInterface() = default;
    // The prefilter's network.
    virtual std::shared_ptr<afst::AFst> bitset_fsm() const = 0;
    // See StartLabels; for an index from id to the rules worth asking.
    virtual StartLabels const& start_labels() const = 0;
};

// Makes the rule stored under `rule_id` (the key of its "rule_" row) with the
// attribute text of that row: a forward rule when "rt" reads 2 and
// VELMOR_OPTIMIZATION_LEVEL is not 0, else a full-automaton rule. Errors
// (missing or unreadable networks, a bad "tlb", a malformed attribute test)
// are exceptions naming the rule.
std::shared_ptr<RuleInterface> make_rule(std::shared_ptr<sqlite3> db, std::string const& rule_id,
                                         std::string const& attribute_text);

enum RuleCollectionBaseId : int {
    rule_collection_plain = 0,
    rule_collection_priority_group = 1,
};

// The rules of one namespace or priority group of one cluster, in the order
// they are tried.
class RuleCollectionBase {
public:
    RuleCollectionBase(std::string const& name, std::string const& group, RuleCollectionBaseId kind);

    std::vector<std::shared_ptr<RuleInterface>> rules;
    int cluster_id;    // get_cluster_id(name)
    std::string name;  // the cluster: "conjecture", "grammar", ... or "unnamed"
    std::string group; // the namespace (plain), the filing key (priority group)
    RuleCollectionBaseId kind;
    bool closes_namespace = false; // the last collection a loader pass filed
    // The rules by their start labels (runtime/rule_candidates.hpp), made by
    // the loader once the collection is complete; null: not made.
    std::shared_ptr<StartLabelIndex const> start_index;
};

class RuleCollection : public RuleCollectionBase {
public:
    RuleCollection(std::string const& name, std::string const& group);
};

class PriorityGroupRuleCollection : public RuleCollectionBase {
public:
    PriorityGroupRuleCollection(std::string const& name, std::string const& group);
};

// "conjecture" 1, "grammar" 2, "entities" 3, "instances" 4, "anaphora" 5,
// "unknown_things" 6, "unnamed" 0xFFFF, anything else 255 (exact names).
int get_cluster_id(std::string const& name);

// The clusters in load order: "conjecture", "grammar", "entities",
// "instances", "unknown_things", "anaphora".
extern std::vector<std::string> const rule_cluster;
// Every name of the list but the first, and "unnamed".
std::set<std::string> create_all_filters(std::vector<std::string> const& names);
// create_all_filters(rule_cluster).
extern std::set<std::string> const all_namespace_except_conjecture;

} // namespace nox
