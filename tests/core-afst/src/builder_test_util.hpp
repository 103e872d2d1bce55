#pragma once
// Small helpers for the builder tests.

#include <set>
#include <string>

#include "core-afst/src/builder.hpp"
#include "support/network_paths.hpp"

namespace builder_test {

// A copy of a network carrying the builder's current tables (networks made
// earlier carry snapshots that may lack later symbols).
inline nox::afst::Network with_tables(nox::afst::Builder const& builder, nox::afst::Network const& network) {
    nox::afst::Network copy(network);
    copy.SetInputSymbols(builder.lower.get());
    copy.SetOutputSymbols(builder.upper.get());
    return copy;
}

inline std::set<std::string> inputs_of(nox::afst::Builder const& builder, nox::afst::Network const& network,
                                       std::size_t max_arcs = 12) {
    return velmor_test::accepted_inputs(with_tables(builder, network), max_arcs);
}

inline velmor_test::PathSet paths_of(nox::afst::Builder const& builder, nox::afst::Network const& network,
                                     std::size_t max_arcs = 12) {
    return velmor_test::network_paths(with_tables(builder, network), max_arcs);
}

// Appends one arc per character of an ASCII text.
inline void push_text(nox::afst::Builder& builder, std::string const& text) {
    for (char c : text) {
        builder.pushArc(std::string(1, c));
    }
}

// The rule network of the builder's only rule, after open_rule ... close_rule.
inline nox::afst::Network const& first_rule(nox::afst::Builder const& builder) {
    return *builder.stack.front()->children.front()->network;
}

using Inputs = std::set<std::string>;

} // namespace builder_test
