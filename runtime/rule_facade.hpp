#pragma once
// The two forms of a compiled rule. Both load the rule's network and its
// candidate prefilter (the "bitset_" row) once and prepare what the walks
// read: the arcs in one array, the finality of states, the ATT and PROP tests.
// The full-automaton form runs the full-automaton matcher; the forward form,
// for rules that are a plain chain, runs the forward matcher over the arcs
// laid out in one list.

#include "core-afst/src/network_fwd.hpp"
#include "foundation/attribute_pairs.hpp"
#include "runtime/matcher_interface.hpp"
#include "runtime/rule_interface.hpp"
#include "runtime/rule_tests.hpp"

#include <fst/arc.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nox {

// VELMOR_OPTIMIZATION_LEVEL (default 1), read once per process; 0 makes
// every rule a full-automaton rule.
int optimization_level();

// The attribute text and the network of the rule's "bitset_" row ("bitset_"
// and `rule_id` without its first five characters). Throws nox::Exception
// naming the row and the database file when the row is missing or holds no
// readable network; std::out_of_range for an id shorter than five bytes.
std::pair<std::string, std::shared_ptr<afst::Network>> get_fsm_bitset(std::shared_ptr<sqlite3> const& db,
                                                                      std::string const& rule_id);

class RuleBaseFacade : public RuleInterface {
private:
    // The prefilter's first test, first in the object beside its virtual
    // table: most rules have one start label, and most sentences lack it.
    std::uint32_t single_start_label_ = 0;
    bool has_single_start_label_ = false;

public:
    // Loads the prefilter and the rule network (nox::Exception naming the row
    // and the database file when either is missing or unreadable) and reads
    // the network's ATT and PROP texts.
    RuleBaseFacade(unsigned long matcher_kind, std::shared_ptr<sqlite3> const& db, std::string const& rule_id,
                   AttributePairs const& attributes);

    std::string const& id() const override { return rule_id; }
    std::string const& attribute(std::string const& key) const override;
    // The prefilter walk: an arc may be taken when its label is in the
    // sentence's id set; reaching a final state answers true. Bounded by
    // 10000 steps (false when they are used up).
    bool is_candidate(Sentence const* sentence) const override;
    std::shared_ptr<afst::AFst> bitset_fsm() const override { return bitset_automaton; }
    StartLabels const& start_labels() const override { return start_labels_; }

    // What the matchers read.
    matcher::RuleGraph const& graph() const { return *graph_; }
    matcher::RuleTests const& tests() const { return *tests_; }

    unsigned long const matcher_kind; // 1 full automaton, 2 forward
    std::string const rule_id;
    AttributePairs const attributes;
    std::string bitset_attributes; // a JSON object
    std::shared_ptr<afst::Network> bitset_network;
    std::shared_ptr<afst::AFst> bitset_automaton;
    // The rule network with its label texts and final states.
    std::shared_ptr<afst::AFst> automaton;
    // Set when a matcher first stopped at the result limit for this rule (it
    // is reported once).
    mutable std::atomic<bool> result_limit_reported{false};

    // True for the first walk (or forward matcher's start) of this rule that
    // was cut short at a step limit only, so that it is logged once per rule.
    bool first_walk_cut() const { return !walk_cut_.exchange(true, std::memory_order_relaxed); }

private:
    mutable std::atomic<bool> walk_cut_{false};
    std::unique_ptr<matcher::RuleGraph const> bitset_graph_;
    std::unique_ptr<matcher::RuleGraph const> graph_;
    std::unique_ptr<matcher::RuleTests const> tests_;
    StartLabels start_labels_;
};

namespace matcher::afst {

class RuleFacade : public RuleBaseFacade {
public:
    // Throws what the "tlb" value of the prefilter's attributes gives: the
    // JSON library's parse error for a text that is no JSON, its type error
    // for a value that is no list of numbers.
    RuleFacade(std::shared_ptr<sqlite3> const& db, std::string const& rule_id, AttributePairs const& attributes);

    std::shared_ptr<MatcherInterface> get_matcher() const override;

    // Whether the rule has a start filter: a "tlb" list other than empty or
    // [0x90000000].
    bool has_top_level_id() const { return top_level_ids.has_value(); }
    // Whether a match can start with the label `id`.
    bool contains_top_level_id(unsigned const& id) const;

    std::optional<std::vector<std::uint32_t>> top_level_ids;
};

} // namespace matcher::afst

namespace matcher::forward {

// One arc of a flattened rule: its kind (the whole label for a LABLE arc,
// else the label's top byte), its index (0 for LABLE, else the low 24 bits)
// and the arc.
struct State {
    std::uint32_t kind;
    std::uint32_t index;
    fst::StdArc arc;
};
using States = std::vector<State>;

// A rule network's arcs in walk order: the start state's arcs, then those of
// every other state by number. `content` leaves out CAPBEG, CAPEND and ATT
// arcs; `full` holds every arc. Both empty for a network without a start.
struct CollectedStates {
    States content;
    States full;
};
CollectedStates collect_states(std::shared_ptr<::nox::afst::Network> const& network);

class RuleFacade : public RuleBaseFacade {
public:
    RuleFacade(std::shared_ptr<sqlite3> const& db, std::string const& rule_id, AttributePairs const& attributes);

    std::shared_ptr<MatcherInterface> get_matcher() const override;

    // Whether the first content element is other than ANYTK.
    bool has_top_level_id() const { return top_level_id != labels::ANYTK; }
    // The first element's label; with ANYTK, any token id (bit 29 clear).
    bool contains_top_level_id(unsigned const& id) const;

    States content_states;
    States states; // the elements the forward matcher walks
    // The first content element's label when it is a TK or CNCPT label,
    // else (ANYTK, SHRTMATCH or no content) ANYTK: any token may start.
    std::uint32_t top_level_id = labels::ANYTK;
};

} // namespace matcher::forward

} // namespace nox
