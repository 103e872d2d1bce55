/*
 * Reworks OpenFst networks in place for the builder and gives determinisation a view whose work is
 * counted. Finality helpers keep the highest-numbered state as the exit, while the order helpers
 * correct or drop sortedness bits without moving arcs. EpsilonOutputsAsAcceptor copies input
 * labels to the outputs for as long as it lives, and minimize_in_transducer_order relies on that
 * form, because it ranks and sorts by input label alone. Concatenation, minimisation and epsilon
 * removal each end in check_network. A CountedNetwork and its copies draw on one DeterminizeWork,
 * and once that is used up they show no more arcs.
 */
#include "core-afst/src/builder_internal.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "core-afst/src/builder.hpp"
#include "core-afst/src/network_algorithms.hpp"
#include "core-afst/src/state_budget.hpp"

namespace nox::afst::detail {

// A network without states has exit -1 and stays unchanged; other final states keep their weights.
void mark_exit_final(Network& network)
{
    auto const exit = exit_state(network);
    if (exit >= 0) {
        network.SetFinal(exit, one());
    }
}

bool has_final_state(Network const& network)
{
    // The semiring's zero marks a state as not final; a final weight of One is a real weight.
    auto const zero = Arc::Weight::Zero();
    for (StateId s = 0; s < network.NumStates(); ++s) {
        if (network.Final(s) != zero) {
            return true;
        }
    }
    return false;
}

void single_exit(Network& network)
{
    auto const exit = exit_state(network);
    if (exit < 0) {
        return;
    }
    auto const zero = Arc::Weight::Zero();
    bool others = false;
    // Looks only below the exit and stops at the first hit, so a network already in shape gains no
    // state.
    for (StateId s = 0; s < exit && !others; ++s) {
        others = network.Final(s) != zero;
    }
    if (!others) {
        return; // the exit alone is final, or nothing is final yet
    }
    // A new state takes the next number and so becomes the exit. With states 0 to 2 and finals 0
    // and 2, state 3 is added, 0 and 2 each get an epsilon arc to it carrying their old final
    // weight, and only 3 stays final.
    auto const target = network.AddState();
    for (StateId s = 0; s < target; ++s) {
        auto const weight = network.Final(s);
        if (weight != zero) {
            network.AddArc(s, Arc(0, 0, weight, target));
            network.SetFinal(s, zero);
        }
    }
    network.SetFinal(target, one());
}

void state_input_label_order(Network& network)
{
    bool sorted = true;
    for (StateId s = 0; s < network.NumStates() && sorted; ++s) {
        // Equal neighbours count as sorted: 3, 3, 7 passes, while 3, 7, 5 fails at 5 and ends both
        // loops.
        Label previous = 0;
        bool first = true;
        for (fst::ArcIterator<Network> arcs(network, s); !arcs.Done(); arcs.Next()) {
            auto const label = arcs.Value().ilabel;
            if (!first && label < previous) { // OpenFst's own (signed) order
                sorted = false;
                break;
            }
            previous = label;
            first = false;
        }
    }
    // The mask covers both bits, so an earlier opposite claim is cleared as the new one is set.
    network.SetProperties(sorted ? fst::kILabelSorted : fst::kNotILabelSorted,
                          fst::kILabelSorted | fst::kNotILabelSorted);
}

void forget_arc_order(Network& network)
{
    // With neither bit of a pair set, the order is unknown rather than unsorted.
    network.SetProperties(0, fst::kILabelSorted | fst::kNotILabelSorted | fst::kOLabelSorted | fst::kNotOLabelSorted);
}

// Holds a reference to the caller's pointer, not a copy, so the destructor sees the network that
// determinisation put in its place. That pointer must outlive the view.
EpsilonOutputsAsAcceptor::EpsilonOutputsAsAcceptor(std::shared_ptr<Network> const& current) : current_(current)
{
    auto& network = *current_;
    // Checks every output before changing one: a single non-zero label leaves the network
    // untouched and the view inactive. A network without arcs counts as active.
    for (StateId s = 0; s < network.NumStates(); ++s) {
        for (fst::ArcIterator<Network> arcs(network, s); !arcs.Done(); arcs.Next()) {
            if (arcs.Value().olabel != 0) {
                return;
            }
        }
    }
    for (StateId s = 0; s < network.NumStates(); ++s) {
        for (fst::MutableArcIterator<Network> arcs(&network, s); !arcs.Done(); arcs.Next()) {
            auto arc = arcs.Value();
            arc.olabel = arc.ilabel;
            arcs.SetValue(arc);
        }
    }
    active_ = true;
}

EpsilonOutputsAsAcceptor::~EpsilonOutputsAsAcceptor()
{
    if (!active_ || !current_) {
        return;
    }
    auto& network = *current_;
    // Setting an arc makes OpenFst forget what it knew of the network's
    // shape; only what depends on the output side changes here.
    constexpr auto output_side = fst::kAcceptor | fst::kNotAcceptor | fst::kODeterministic | fst::kNonODeterministic |
                                 fst::kOEpsilons | fst::kNoOEpsilons | fst::kOLabelSorted | fst::kNotOLabelSorted;
    // Read before the arcs are rewritten, as stored bits only: false asks OpenFst not to compute
    // missing ones.
    auto const known = network.Properties(fst::kFstProperties, false) & ~output_side;
    for (StateId s = 0; s < network.NumStates(); ++s) {
        for (fst::MutableArcIterator<Network> arcs(&network, s); !arcs.Done(); arcs.Next()) {
            auto arc = arcs.Value();
            if (arc.olabel != 0) {
                arc.olabel = 0;
                arcs.SetValue(arc);
            }
        }
    }
    // The output-side bits are in the mask but not in the value, so they become unknown.
    network.SetProperties(known, fst::kFstProperties);
}

void minimize_in_transducer_order(Network& network)
{
    std::unordered_map<Label, std::size_t> rank;
    // emplace keeps the first rank: labels met as 7, 3, 7 give 7 rank 0 and 3 rank 1.
    auto const meet = [&rank](Label label) { rank.emplace(label, rank.size()); };
    auto const zero = Arc::Weight::Zero();
    // Ranks must be taken before minimising, which merges and renumbers the states they depend on.
    for (StateId s = 0; s < network.NumStates(); ++s) {
        for (fst::ArcIterator<Network> arcs(network, s); !arcs.Done(); arcs.Next()) {
            meet(arcs.Value().ilabel);
        }
        if (network.Final(s) != zero) {
            meet(0);
        }
    }
    fst::Minimize(&network, static_cast<fst::MutableFst<Arc>*>(nullptr), builder_delta);
    check_network(network, "Minimize");
    auto const start = network.Start();
    if (start == fst::kNoStateId) {
        return;
    }
    // Breadth first from the start, each state's arcs in rank order.
    std::vector<StateId> number(static_cast<std::size_t>(network.NumStates()), fst::kNoStateId);
    std::vector<StateId> order{start};
    number[static_cast<std::size_t>(start)] = 0;
    std::vector<std::vector<Arc>> arcs_of;
    // The loop appends to order while walking it, hence the index. If start 4 has sorted arcs to 2
    // and then 0, these become states 1 and 2, and 4 becomes 0.
    for (std::size_t i = 0; i < order.size(); ++i) {
        auto& arcs = arcs_of.emplace_back();
        for (fst::ArcIterator<Network> it(network, order[i]); !it.Done(); it.Next()) {
            arcs.push_back(it.Value());
        }
        // Stable, so arcs with the same input label keep their relative order.
        std::stable_sort(arcs.begin(), arcs.end(),
                         [&rank](Arc const& a, Arc const& b) { return rank[a.ilabel] < rank[b.ilabel]; });
        for (auto& arc : arcs) {
            auto& target = number[static_cast<std::size_t>(arc.nextstate)];
            if (target == fst::kNoStateId) {
                target = static_cast<StateId>(order.size());
                order.push_back(arc.nextstate);
            }
            arc.nextstate = target;
        }
    }
    Network ordered;
    ordered.ReserveStates(static_cast<StateId>(order.size()));
    // States are added in new-number order, so AddState returns i and the rewritten arc targets
    // fit. States not reached from the start are left out.
    for (std::size_t i = 0; i < order.size(); ++i) {
        auto const state = ordered.AddState();
        ordered.SetFinal(state, network.Final(order[i]));
        ordered.ReserveArcs(state, arcs_of[i].size());
        for (auto const& arc : arcs_of[i]) {
            ordered.AddArc(state, arc);
        }
    }
    ordered.SetStart(0);
    // The fresh network has no tables, so both are carried over before it replaces the old one.
    ordered.SetInputSymbols(network.InputSymbols());
    ordered.SetOutputSymbols(network.OutputSymbols());
    network = std::move(ordered);
}

void concat_into(Network& target, Network const& appended)
{
    // OpenFst links the target's final states to the appended start, so a target without a final
    // state would never reach the appended part.
    fst::Concat(&target, appended);
    check_network(target, "Concat");
}

namespace {

// Under a budget (one rule's network), refuses an epsilon removal that would
// add more arcs than the budget: each state receives the arcs of every state
// its empty arcs reach, which grows with the square of a chain of optional
// steps. The count stops at the budget, so it costs no more than that.
void check_epsilon_growth(Network const& network)
{
    auto const budget = state_budget();
    if (budget >= max_repetition_states) {
        return;
    }
    std::int64_t added = 0;
    // Holds the last state whose walk reached each entry, so the marks need no clearing between
    // walks.
    std::vector<StateId> reached_from(static_cast<std::size_t>(network.NumStates()), fst::kNoStateId);
    std::vector<StateId> pending;
    for (StateId state = 0; state < network.NumStates(); ++state) {
        reached_from[static_cast<std::size_t>(state)] = state;
        pending.assign(1, state);
        while (!pending.empty()) {
            StateId const at = pending.back();
            pending.pop_back();
            for (fst::ArcIterator<Network> arcs(network, at); !arcs.Done(); arcs.Next()) {
                Arc const& arc = arcs.Value();
                // A state's own arcs are not counted, only those it would receive. In an epsilon
                // chain 0 to 3, state 0 receives two arcs, state 1 one and state 2 none: three in
                // all.
                if (at != state && ++added > budget) {
                    throw std::runtime_error("ERROR: The network would hold more than " + std::to_string(budget) +
                                             " states");
                }
                // Only arcs empty on both sides are followed; an arc with a label on either side
                // is counted but ends the walk there.
                if (arc.ilabel == 0 && arc.olabel == 0 &&
                    reached_from[static_cast<std::size_t>(arc.nextstate)] != state) {
                    reached_from[static_cast<std::size_t>(arc.nextstate)] = state;
                    pending.push_back(arc.nextstate);
                }
            }
        }
    }
}

} // namespace

void remove_epsilon(Network& network, char const* operation)
{
    // Comes before any change, so a refused network is left as it was.
    check_epsilon_growth(network);
    forget_arc_order(network);
    fst::RmEpsilon(&network, true, Arc::Weight::Zero(), fst::kNoStateId, builder_delta);
    check_network(network, operation);
}

} // namespace nox::afst::detail

namespace nox::afst::detail {

// Keeps a plain pointer to the network, which must outlive this view and its copies; the work
// count is shared.
CountedNetwork::CountedNetwork(Network const& network, std::shared_ptr<DeterminizeWork> work)
    : network_(&network), work_(std::move(work))
{}

StateId CountedNetwork::Start() const
{
    return network_->Start();
}

CountedNetwork::Weight CountedNetwork::Final(StateId state) const
{
    return network_->Final(state);
}

std::size_t CountedNetwork::NumArcs(StateId state) const
{
    // Agrees with the empty arc list that InitArcIterator gives once the work is exhausted; the
    // epsilon counts below do the same.
    return work_->exhausted() ? 0 : network_->NumArcs(state);
}

std::size_t CountedNetwork::NumInputEpsilons(StateId state) const
{
    return work_->exhausted() ? 0 : network_->NumInputEpsilons(state);
}

std::size_t CountedNetwork::NumOutputEpsilons(StateId state) const
{
    return work_->exhausted() ? 0 : network_->NumOutputEpsilons(state);
}

std::uint64_t CountedNetwork::Properties(std::uint64_t mask, bool test) const
{
    return network_->Properties(mask, test);
}

std::string const& CountedNetwork::Type() const
{
    static std::string const type = "counted";
    return type;
}

CountedNetwork* CountedNetwork::Copy(bool /*safe*/) const
{
    // The copy shares the network and the count whatever the flag says; the caller owns the new
    // object.
    return new CountedNetwork(*this);
}

fst::SymbolTable const* CountedNetwork::InputSymbols() const
{
    return network_->InputSymbols();
}

fst::SymbolTable const* CountedNetwork::OutputSymbols() const
{
    return network_->OutputSymbols();
}

void CountedNetwork::InitStateIterator(fst::StateIteratorData<Arc>* data) const
{
    network_->InitStateIterator(data);
}

void CountedNetwork::InitArcIterator(StateId state, fst::ArcIteratorData<Arc>* data) const
{
    // Each opening costs the state's arcs plus one, even for a state read before. With 5 left, a
    // three-arc state leaves 1, an arcless one leaves 0 and is still served, and the next is
    // refused.
    if (work_->spend(network_->NumArcs(state))) {
        network_->InitArcIterator(state, data);
        return;
    }
    // An empty list with no iterator object and no reference count ends the caller's loop at once
    // and leaves nothing to release.
    data->base = nullptr;
    data->arcs = nullptr;
    data->narcs = 0;
    data->ref_count = nullptr;
}

} // namespace nox::afst::detail
