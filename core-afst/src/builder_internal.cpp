#include "core-afst/src/builder_internal.hpp"

#include <fst/concat.h>
#include <fst/rmepsilon.h>

namespace nox::afst::detail {

void mark_exit_final(Network& network)
{
    auto const exit = exit_state(network);
    if (exit >= 0) {
        network.SetFinal(exit, one());
    }
}

bool has_final_state(Network const& network)
{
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
    for (StateId s = 0; s < exit && !others; ++s) {
        others = network.Final(s) != zero;
    }
    if (!others) {
        return; // the exit alone is final, or nothing is final yet
    }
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
    network.SetProperties(sorted ? fst::kILabelSorted : fst::kNotILabelSorted,
                          fst::kILabelSorted | fst::kNotILabelSorted);
}

void forget_arc_order(Network& network)
{
    network.SetProperties(0, fst::kILabelSorted | fst::kNotILabelSorted | fst::kOLabelSorted | fst::kNotOLabelSorted);
}

EpsilonOutputsAsAcceptor::EpsilonOutputsAsAcceptor(std::shared_ptr<Network> const& current) : current_(current)
{
    auto& network = *current_;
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
    for (StateId s = 0; s < network.NumStates(); ++s) {
        for (fst::MutableArcIterator<Network> arcs(&network, s); !arcs.Done(); arcs.Next()) {
            auto arc = arcs.Value();
            if (arc.olabel != 0) {
                arc.olabel = 0;
                arcs.SetValue(arc);
            }
        }
    }
}

void concat_into(Network& target, Network const& appended)
{
    fst::Concat(&target, appended);
    check_network(target, "Concat");
}

void remove_epsilon(Network& network, char const* operation)
{
    forget_arc_order(network);
    fst::RmEpsilon(&network, true, Arc::Weight::Zero(), fst::kNoStateId, builder_delta);
    check_network(network, operation);
}

} // namespace nox::afst::detail
