/*
 * A depth-blind walk over a network's states drives every visitor here: travers picks the order,
 * and each visitor overrides the per-state visit to rewrite input labels or gather facts. Results
 * land in containers and flags the caller owns and passes by reference, so they outlive the
 * visitor and can carry over from one walk to the next. Order matters: replace_rule_ids and
 * TopLevelArcsVisitor look labels up as texts in the input symbol table, so the top-level labels
 * have to be read before the rewrite puts plain numbers in their place.
 */
#include "compiler/builder/network_visitors.hpp"

#include "compiler/builder/rule_labels.hpp"
#include "foundation/exception.hpp"

#include <cstdlib>
#include <sstream>
#include <string>

#include <fst/mutable-fst.h>

namespace nox::afst {

Visitor::Visitor(Network& network)
    : network_(network), input_symbols_(network.InputSymbols()), output_symbols_(network.OutputSymbols())
{}

void Visitor::visit(int const& state)
{
    for (fst::ArcIterator<Network> arcs(network_, state); !arcs.Done(); arcs.Next()) {
        visit(state, arcs.Value());
    }
}

void Visitor::visit(int const& /*state*/, Arc const& /*arc*/) {}

void Visitor::travers()
{
    int const start = network_.Start();
    if (start == fst::kNoStateId) {
        return;
    }
    // The start state goes first because visitors that remember labels depend on order: of two
    // equal labels, the one met first counts as new.
    visit(start);
    int const count = network_.NumStates();
    for (int state = 0; state < count; ++state) {
        if (state != start) {
            visit(state);
        }
    }
}

} // namespace nox::afst

namespace nox::compiler {

namespace {

using nox::afst::Arc;
using nox::afst::Label;
using nox::afst::Network;

std::string text_of(fst::SymbolTable const* table, Label label)
{
    // A null table gives an empty text, which ReplaceVisitor leaves alone but which makes
    // std::stoul throw in TopLevelArcsVisitor.
    return table != nullptr ? table->Find(label) : std::string();
}

// Sets the input label of every arc of `state` for which `relabel` answers a
// new value.
template <typename Relabel>
void relabel_arcs(Network& network, int state, Relabel relabel)
{
    for (fst::MutableArcIterator<Network> arcs(&network, state); !arcs.Done(); arcs.Next()) {
        // The iterator's value is read-only, so the change is made on a copy and written back with
        // SetValue.
        Arc arc = arcs.Value();
        auto const label = relabel(arc);
        if (label != arc.ilabel) {
            arc.ilabel = label;
            arcs.SetValue(arc);
        }
    }
}

} // namespace

namespace detail {

ReplaceVisitor::ReplaceVisitor(Network& network, LabelSet& assigned) : Visitor(network), assigned_(assigned) {}

void ReplaceVisitor::visit(int const& state)
{
    relabel_arcs(network_, state, [this](Arc const& arc) -> Label {
        auto const text = text_of(input_symbols_, arc.ilabel);
        if (text.compare(0, 2, "0x") != 0) {
            return arc.ilabel;
        }
        // Parsing stops at the first character that is no hexadecimal digit: "0x1f_x" gives 31.
        auto const value = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
        if (value == labels::ATT || value == labels::PROP) {
            auto const index = nox::afst::label_bits(arc.ilabel);
            // The index is joined to the kind with a bitwise or, so a larger one would run into
            // the kind's bits. The throw leaves arcs already visited rewritten.
            if (index >= labels::index_limit) {
                std::ostringstream message;
                message << "The label [" << text << "] has the symbol index " << index
                        << ", beyond the 24 bits a rule network label holds";
                throw nox::Exception(message);
            }
            return static_cast<Label>(value | index);
        }
        assigned_.insert(value);
        return static_cast<Label>(value);
    });
}

OptimizeArcsVisitor::OptimizeArcsVisitor(Network& network, LabelSet& seen) : Visitor(network), seen_(seen) {}

void OptimizeArcsVisitor::visit(int const& state)
{
    if (network_.NumArcs(state) != 1) {
        return;
    }
    relabel_arcs(network_, state, [this](Arc const& arc) -> Label {
        // The insert both tests and remembers: of two single-arc states labelled 7, the first
        // keeps 7 and the second gets 0, the epsilon label.
        return seen_.insert(nox::afst::label_bits(arc.ilabel)).second ? arc.ilabel : 0;
    });
}

OptimizeMultiArcsVisitor::OptimizeMultiArcsVisitor(Network& network, LabelSet& seen) : Visitor(network), seen_(seen) {}

void OptimizeMultiArcsVisitor::visit(int const& state)
{
    if (network_.NumArcs(state) < 2) {
        return;
    }
    // All arcs are checked before any is changed, so one unseen label keeps the whole state
    // intact. Nothing is added to the seen set here.
    for (fst::ArcIterator<Network> arcs(network_, state); !arcs.Done(); arcs.Next()) {
        if (seen_.count(nox::afst::label_bits(arcs.Value().ilabel)) == 0) {
            return;
        }
    }
    relabel_arcs(network_, state, [](Arc const&) -> Label { return 0; });
}

CollectArcCountVisitor::CollectArcCountVisitor(Network& network, ArcCounts& counts, bool& chain)
    : Visitor(network), counts_(counts), chain_(chain)
{}

void CollectArcCountVisitor::visit(int const& state)
{
    int target = fst::kNoStateId;
    for (fst::ArcIterator<Network> arcs(network_, state); !arcs.Done(); arcs.Next()) {
        // Parallel arcs to one state are allowed: two arcs to state 5 count as 2, while arcs to 5
        // and 6 end the chain.
        if (target != fst::kNoStateId && arcs.Value().nextstate != target) {
            chain_ = false;
            counts_.clear();
            break;
        }
        target = arcs.Value().nextstate;
    }
    // The flag is never set back to true, so the caller must start it as true; after a failure
    // later states add nothing. A state without arcs adds a count of 0.
    if (chain_) {
        counts_.emplace(static_cast<std::uint32_t>(network_.NumArcs(state)), state);
    }
}

} // namespace detail

LabelSet replace_rule_ids(Network& network)
{
    LabelSet assigned;
    detail::ReplaceVisitor visitor(network, assigned);
    visitor.travers();
    return assigned;
}

namespace top_arcs {

TopLevelArcsVisitor::TopLevelArcsVisitor(Network& network, std::vector<std::uint32_t>& labels)
    : Visitor(network), labels_(labels)
{}

void TopLevelArcsVisitor::visit(int const& state)
{
    if (state != network_.Start()) {
        return;
    }
    for (fst::ArcIterator<Network> arcs(network_, state); !arcs.Done(); arcs.Next()) {
        auto const value = std::stoul(text_of(input_symbols_, arcs.Value().ilabel), nullptr, 16);
        // Where unsigned long has 64 bits, std::stoul accepts 0x100000000, which the cast below
        // would cut to 0.
        if (value > 0xFFFFFFFFul) {
            throw std::out_of_range("stoul");
        }
        labels_.push_back(static_cast<std::uint32_t>(value));
    }
}

} // namespace top_arcs

} // namespace nox::compiler
