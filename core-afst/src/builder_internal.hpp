#pragma once
// Helpers shared by the builder's units: exits, finality and the OpenFst
// calls the builder wraps with an error check.

#include <cstdint>
#include <memory>
#include <string>

#include <fst/symbol-table.h>

#include "core-afst/src/network.hpp"

namespace nox::afst::detail {

// The key of a text, adding the text when missing. Looks up first: adding
// to a table whose contents are shared with networks would copy it.
inline Label key_of(fst::SymbolTable& table, std::string const& text)
{
    auto const key = table.Find(text);
    return static_cast<Label>(key != fst::kNoSymbol ? key : table.AddSymbol(text));
}

inline Arc::Weight one()
{
    return Arc::Weight::One();
}

// The exit: the highest-numbered state; kNoStateId without states.
inline StateId exit_state(Network const& network)
{
    return network.NumStates() - 1;
}

// Gives the exit the final weight 0 (the tropical one).
void mark_exit_final(Network& network);

bool has_final_state(Network const& network);

// Makes the highest-numbered state the only final state, keeping language
// and weights: when another state is final, a new state is added, reached by
// an epsilon arc (carrying the final weight) from every final state. After a
// star closure the start state is the highest one, and merged or optimised
// networks number their states freely; counted repetition and appending
// count on one exit.
void single_exit(Network& network);

// Sets the network's input-label-sorted or not-sorted bit to what its arcs
// are, without reordering them.
void state_input_label_order(Network& network);

// Forgets every arc-order bit (a network from elsewhere may claim an order
// its arcs lack); the arcs stay as they are.
void forget_arc_order(Network& network);

// Appends `appended` to `target` (OpenFst concatenation), checked.
void concat_into(Network& target, Network const& appended);

// Epsilon removal in place with the builder's settings: connected, no
// weight or state threshold, delta 1/1024.
void remove_epsilon(Network& network, char const* operation);

// Rule networks and their filters write "eps" on every output. OpenFst
// determinises and minimises a transducer over string weights (several
// times the work); with the input labels copied to the output side such a
// network is an acceptor of the same input paths. While alive, the view
// gives the builder's current network that form when every output label is
// 0, and on leaving puts 0 back on every output of the network then current.
class EpsilonOutputsAsAcceptor {
public:
    explicit EpsilonOutputsAsAcceptor(std::shared_ptr<Network> const& current);
    ~EpsilonOutputsAsAcceptor();
    EpsilonOutputsAsAcceptor(EpsilonOutputsAsAcceptor const&) = delete;
    EpsilonOutputsAsAcceptor& operator=(EpsilonOutputsAsAcceptor const&) = delete;
    bool active() const { return active_; }

private:
    std::shared_ptr<Network> const& current_;
    bool active_ = false;
};

// Minimises a network in the acceptor form above, then numbers its states
// and orders its arcs as OpenFst's transducer minimisation does: arcs by the
// order in which the network met their labels (states in order, arcs, then
// finality as the empty label), states breadth first from the start (0).
// Later steps (filter simplification, the forward matcher's walk) read
// networks in state order, so the stored networks stay as they were.
void minimize_in_transducer_order(Network& network);

// The work of one determinisation: every state of a subset that is expanded
// (its arcs read) counts one, and one more per arc. Past the limit the work
// is exhausted and the states read give no more arcs, so that the
// determinisation ends at once (its caller then refuses the result): OpenFst
// holds the subsets it is building by plain pointers, which an exception
// thrown from inside would lose.
class DeterminizeWork {
public:
    explicit DeterminizeWork(std::int64_t limit) : left_(limit) {}
    // Whether a state of `arcs` arcs may still be read.
    bool spend(std::size_t arcs)
    {
        left_ -= static_cast<std::int64_t>(arcs) + 1;
        return left_ >= 0;
    }
    bool exhausted() const { return left_ < 0; }

private:
    std::int64_t left_;
};

// A network read through the count of a DeterminizeWork; copies (OpenFst
// keeps one) share the count.
class CountedNetwork final : public fst::Fst<Arc> {
public:
    CountedNetwork(Network const& network, std::shared_ptr<DeterminizeWork> work);

    StateId Start() const override;
    Weight Final(StateId state) const override;
    std::size_t NumArcs(StateId state) const override;
    std::size_t NumInputEpsilons(StateId state) const override;
    std::size_t NumOutputEpsilons(StateId state) const override;
    std::uint64_t Properties(std::uint64_t mask, bool test) const override;
    std::string const& Type() const override;
    CountedNetwork* Copy(bool safe = false) const override;
    fst::SymbolTable const* InputSymbols() const override;
    fst::SymbolTable const* OutputSymbols() const override;
    void InitStateIterator(fst::StateIteratorData<Arc>* data) const override;
    void InitArcIterator(StateId state, fst::ArcIteratorData<Arc>* data) const override;

private:
    Network const* network_;
    std::shared_ptr<DeterminizeWork> work_;
};

// The builder's delta for determinisation, minimisation, epsilon removal.
constexpr float builder_delta = 1.0F / 1024.0F;

} // namespace nox::afst::detail
