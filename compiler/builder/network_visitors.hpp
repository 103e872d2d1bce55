#pragma once
// Walkers over the states and arcs of a built rule network. The rule compile
// uses them to rewrite label texts into numeric labels, to simplify candidate
// filters and to read the labels a rule can begin with.
//
// Rewrites change only arc input labels and go through the walked network
// object itself: when the caller passes the network a builder holds, the
// builder sees the change (OpenFst copies a shared implementation on write,
// into the object written through).

#include "core-afst/src/network.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <fst/symbol-table.h>

namespace nox::afst {

class Visitor {
public:
    // The symbol tables are those the network carries (either may be null).
    explicit Visitor(Network& network);
    virtual ~Visitor() = default;
    Visitor(Visitor const&) = delete;
    Visitor& operator=(Visitor const&) = delete;

    // By default hands every arc of the state, in arc order, to the
    // two-argument visit.
    virtual void visit(int const& state);
    // By default nothing.
    virtual void visit(int const& state, Arc const& arc);

    // The start state first, then every other state in ascending number; a
    // network without a start state is not visited.
    void travers();

protected:
    Network& network_;
    fst::SymbolTable const* input_symbols_;
    fst::SymbolTable const* output_symbols_;
};

} // namespace nox::afst

namespace nox::compiler {

using LabelSet = std::set<std::uint32_t>;

namespace detail {

// Rewrites every arc whose input text begins with "0x" into the number the
// text starts with; ATT and PROP texts keep their symbol index under the kind.
// Collects the numeric labels it wrote (ATT and PROP aside).
class ReplaceVisitor : public nox::afst::Visitor {
public:
    ReplaceVisitor(nox::afst::Network& network, LabelSet& assigned);
    void visit(int const& state) override;

private:
    LabelSet& assigned_;
};

// A state with exactly one arc whose label was seen before loses the label
// (the arc becomes empty); otherwise the label is remembered.
class OptimizeArcsVisitor : public nox::afst::Visitor {
public:
    OptimizeArcsVisitor(nox::afst::Network& network, LabelSet& seen);
    void visit(int const& state) override;

private:
    LabelSet& seen_;
};

// A state with several arcs all of whose labels were seen loses them all.
class OptimizeMultiArcsVisitor : public nox::afst::Visitor {
public:
    OptimizeMultiArcsVisitor(nox::afst::Network& network, LabelSet& seen);
    void visit(int const& state) override;

private:
    LabelSet& seen_;
};

// Arc count to state, ascending count, equal counts in visiting order.
using ArcCounts = std::multimap<std::uint32_t, int>;

// Chain test: the flag turns false (and the counts are dropped) at the first
// state whose arcs lead to more than one state; while it holds, every state
// adds (its arc count, its number).
class CollectArcCountVisitor : public nox::afst::Visitor {
public:
    CollectArcCountVisitor(nox::afst::Network& network, ArcCounts& counts, bool& chain);
    void visit(int const& state) override;

private:
    ArcCounts& counts_;
    bool& chain_;
};

} // namespace detail

// Rewrites the labels of `network` in place (see ReplaceVisitor) and answers
// the numeric labels written. An ATT or PROP text whose symbol index does not
// fit 24 bits raises nox::Exception. A network without a start state is left
// alone.
LabelSet replace_rule_ids(nox::afst::Network& network);

namespace top_arcs {

// Appends the number each arc leaving the start state carries as its text, in
// arc order. A text that is no hexadecimal number raises
// std::invalid_argument, one beyond unsigned long std::out_of_range.
class TopLevelArcsVisitor : public nox::afst::Visitor {
public:
    TopLevelArcsVisitor(nox::afst::Network& network, std::vector<std::uint32_t>& labels);
    void visit(int const& state) override;

private:
    std::vector<std::uint32_t>& labels_;
};

} // namespace top_arcs

} // namespace nox::compiler
