#pragma once
// Reading compiled rule networks back for the rule compiler's tests: paths as
// named labels, the runtime's candidate walk over a filter, and the flat arc
// list the forward matcher walks. Rules get their ids from the store's own
// passes, and labels are named from the store's tables:
//   "CAPBEG:R", "TK:<lal>", "CNCPT:Person", "PROP:+Nn", "ATT:@a=1", "@k=v",
//   "SHRT", "ANY", "NEG", "NEG_BEG", "NEG_ALT", "NEG_END".

#include "compiler/builder/result_store.hpp"
#include "compiler/builder/rule_labels.hpp"
#include "compiler/frontend/capture_passes.hpp"
#include "core-afst/src/network.hpp"

#include "store_fixture.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velmor_test {

namespace labels = nox::compiler::labels;

class RuleNetworkFixture : public StoreFixture {
protected:
    RuleNetworkFixture() : result_store(store()) { result_store->open("/rules/test.qel"); }

    // The rule as the statement visitor hands it to add_rule.
    nox::compiler::ast::node::Rule prepared(nox::compiler::ast::node::Rule rule)
    {
        nox::compiler::rename_capture_groups(rule);
        nox::compiler::detail::expand_multi_tokens(rule);
        nox::compiler::collect_ids(*result_store, rule);
        nox::compiler::assign_ids(*result_store, rule);
        return rule;
    }

    std::string name_of(std::uint32_t id, nox::compiler::Id2Info const& table) const
    {
        for (auto const& [key, info] : table) {
            if (info.id == id) {
                return key;
            }
        }
        return "?" + std::to_string(id);
    }

    // The name of one input label, before or after the numeric rewrite.
    std::string label_name(nox::afst::Network const& network, nox::afst::Label label) const
    {
        auto const bits = nox::afst::label_bits(label);
        std::string text;
        if (network.InputSymbols() != nullptr) {
            text = network.InputSymbols()->Find(label);
        }
        std::uint32_t value = bits;
        std::string tail;
        if (text.compare(0, 2, "0x") == 0) {
            std::size_t used = 0;
            value = static_cast<std::uint32_t>(std::stoul(text, &used, 16));
            tail = text.substr(used);
        } else if (!text.empty()) {
            return text; // a capture attribute arc
        } else if (labels::kind_of(bits) == labels::ATT || labels::kind_of(bits) == labels::PROP) {
            auto const full = network.InputSymbols()->Find(labels::index_of(bits));
            tail = full.substr(full.find_first_of("@+"));
            value = labels::kind_of(bits);
        }
        auto const index = labels::index_of(value);
        switch (labels::kind_of(value)) {
        case labels::TK:
            return "TK:" + name_of(index, result_store->token_ids);
        case labels::CNCPT:
            return "CNCPT:" + name_of(index, result_store->concept_ids);
        case labels::CNCPT_BEG:
            return "CNCPT_BEG:" + name_of(index, result_store->concept_ids);
        case labels::CNCPT_END:
            return "CNCPT_END:" + name_of(index, result_store->concept_ids);
        case labels::CAPBEG:
            return "CAPBEG:" + name_of(index, result_store->concept_ids);
        case labels::CAPEND:
            return "CAPEND:" + name_of(index, result_store->concept_ids);
        case labels::ATT:
            return "ATT:" + tail;
        case labels::PROP:
            return "PROP:" + tail;
        case labels::SHRTMATCH:
            return "SHRT";
        case labels::ANYTK:
            return "ANY";
        case labels::NEGATION:
            return "NEG";
        case labels::NEGATION_BEG:
            return "NEG_BEG";
        case labels::NEGATION_ALT:
            return "NEG_ALT";
        case labels::QEL_NEGATION_END:
            return "NEG_END";
        default:
            return "[" + std::to_string(bits) + "]";
        }
    }

    // Every path of at most `max_arcs` arcs, its labels named and joined by
    // " " (empty arcs skipped).
    std::set<std::string> paths(nox::afst::Network const& network, std::size_t max_arcs = 14) const
    {
        std::set<std::string> found;
        if (network.Start() != fst::kNoStateId) {
            walk(network, network.Start(), "", max_arcs, found);
        }
        return found;
    }

    // The label sets of the paths (for the filter soundness checks): every
    // TK and CNCPT label of each path of the rule network, but those of a
    // negated content, which a match lacks.
    static std::set<std::set<std::uint32_t>> required_sets(nox::afst::Network const& network, std::size_t max_arcs = 14)
    {
        std::set<std::set<std::uint32_t>> found;
        if (network.Start() != fst::kNoStateId) {
            collect_sets(network, network.Start(), {}, 0, max_arcs, found);
        }
        return found;
    }

    std::shared_ptr<nox::compiler::ResultStore> result_store;

private:
    void walk(nox::afst::Network const& network, nox::afst::StateId state, std::string const& prefix, std::size_t left,
              std::set<std::string>& found) const
    {
        if (network.Final(state) != nox::afst::Arc::Weight::Zero()) {
            found.insert(prefix);
        }
        if (left == 0) {
            return;
        }
        for (fst::ArcIterator<nox::afst::Network> arcs(network, state); !arcs.Done(); arcs.Next()) {
            auto const& arc = arcs.Value();
            auto next = prefix;
            if (arc.ilabel != 0) {
                next += (prefix.empty() ? "" : " ") + label_name(network, arc.ilabel);
            }
            walk(network, arc.nextstate, next, left - 1, found);
        }
    }

    static void collect_sets(nox::afst::Network const& network, nox::afst::StateId state,
                             std::set<std::uint32_t> const& held, int negated, std::size_t left,
                             std::set<std::set<std::uint32_t>>& found)
    {
        if (network.Final(state) != nox::afst::Arc::Weight::Zero()) {
            found.insert(held);
        }
        if (left == 0) {
            return;
        }
        for (fst::ArcIterator<nox::afst::Network> arcs(network, state); !arcs.Done(); arcs.Next()) {
            auto const& arc = arcs.Value();
            auto next = held;
            auto const kind = labels::kind_of(nox::afst::label_bits(arc.ilabel));
            auto const depth = negated + (kind == labels::NEGATION_BEG ? 1 : kind == labels::QEL_NEGATION_END ? -1 : 0);
            if (depth == 0 && (kind == labels::TK || kind == labels::CNCPT)) {
                next.insert(nox::afst::label_bits(arc.ilabel));
            } else if (depth == 0 && kind == labels::CNCPT_BEG) {
                // A nested concept pattern is a concept occurrence too.
                next.insert(labels::CNCPT | labels::index_of(nox::afst::label_bits(arc.ilabel)));
            }
            collect_sets(network, arc.nextstate, next, depth, left - 1, found);
        }
    }
};

// The runtime's candidate test: a depth-first walk taking only arcs whose
// label is in `present`, true at the first final state reached (or a final
// start), false after 10000 steps.
inline bool is_candidate(nox::afst::Network const& filter, std::set<std::uint32_t> const& present)
{
    auto const start = filter.Start();
    if (start == fst::kNoStateId) {
        return false;
    }
    if (filter.Final(start) != nox::afst::Arc::Weight::Zero()) {
        return true;
    }
    std::vector<std::pair<nox::afst::StateId, std::size_t>> stack{{start, 0}};
    for (int steps = 0; !stack.empty() && steps < 10000; ++steps) {
        auto& top = stack.back();
        if (top.second >= filter.NumArcs(top.first)) {
            stack.pop_back();
            continue;
        }
        fst::ArcIterator<nox::afst::Network> arcs(filter, top.first);
        arcs.Seek(top.second++);
        auto const& arc = arcs.Value();
        if (present.count(nox::afst::label_bits(arc.ilabel)) == 0) {
            continue;
        }
        if (filter.Final(arc.nextstate) != nox::afst::Arc::Weight::Zero()) {
            return true;
        }
        stack.emplace_back(arc.nextstate, 0);
    }
    return false;
}

// The arcs as the forward matcher flattens a network: the start state's arcs,
// then those of every other state by ascending number.
inline std::vector<std::pair<nox::afst::StateId, nox::afst::Arc>> flattened(nox::afst::Network const& network)
{
    std::vector<std::pair<nox::afst::StateId, nox::afst::Arc>> arcs;
    auto const start = network.Start();
    if (start == fst::kNoStateId) {
        return arcs;
    }
    auto add = [&](nox::afst::StateId state) {
        for (fst::ArcIterator<nox::afst::Network> it(network, state); !it.Done(); it.Next()) {
            arcs.emplace_back(state, it.Value());
        }
    };
    add(start);
    for (nox::afst::StateId state = 0; state < network.NumStates(); ++state) {
        if (state != start) {
            add(state);
        }
    }
    return arcs;
}

// True when the flat list is one chain from the start to a final state: each
// arc leaves the state the one before entered.
inline bool is_chain_in_order(nox::afst::Network const& network)
{
    auto const arcs = flattened(network);
    auto state = network.Start();
    for (auto const& [source, arc] : arcs) {
        if (source != state) {
            return false;
        }
        state = arc.nextstate;
    }
    return state != fst::kNoStateId && network.Final(state) != nox::afst::Arc::Weight::Zero();
}

} // namespace velmor_test
