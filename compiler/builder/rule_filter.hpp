#pragma once
// Two reductions of a rule that the runtime loads beside its network:
// - the candidate filter: the token patterns and concept references every
//   match must contain (optional parts, unconstrained tokens, negations, gaps
//   and captures dropped), simplified, and reordered single requirements
//   first when it is a plain chain. The runtime walks it over the set of
//   token and concept labels of a sentence; a path whose labels are all in
//   the set makes the rule a candidate. A rule that requires nothing has a
//   final start state.
// - the top-level labels: the labels a match can begin with (0x90000000 alone
//   when any token can begin one, nothing after a leading negation).
//
// Both are sound by construction: every match of the rule passes the filter
// with its own labels, and starts at a listed label unless the list is empty.

#include "compiler/builder/network_visitors.hpp"
#include "compiler/frontend/syntax_tree.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nox::afst {
class Builder;
}

namespace nox::compiler {

class ResultStore;

// Writes the filter network into the fresh `builder` and builds it: the
// builder's current network is then the filter, with label texts.
void make_bitset_fst(std::shared_ptr<nox::afst::Builder> const& builder, ResultStore& store,
                     ast::node::Rule const& rule);

// The top-level label list of the rule, built with a builder of its own.
std::vector<std::uint32_t> toplevel_arcs_fst(ResultStore& store, ast::node::Rule const& rule);

namespace detail {
// "*", "?" and ranges starting at 0 are optional; the empty closure is not.
bool can_optimize_closure(std::string const& closure);
// Drops requirements already required before, then alternatives all of whose
// labels are required elsewhere, and rewrites a chain single requirements
// first, groups of alternatives after them by growing size.
void optimize_bitset(std::shared_ptr<nox::afst::Builder> const& builder);
} // namespace detail

namespace top_arcs {
// Builds the builder's network and appends the labels leaving its start;
// empties the list when it holds 0xC0000000 (negation), reduces it to
// 0x90000000 alone when it holds that.
void collect_toplevel_arcs(std::shared_ptr<nox::afst::Builder> const& builder, std::vector<std::uint32_t>& labels);
} // namespace top_arcs

} // namespace nox::compiler
