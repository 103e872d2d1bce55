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
//   when any token can begin one, nothing when the start filter must be off).
//
// Both are sound: every match of the rule passes the filter with its own
// labels, and starts at a listed label unless the list is empty or
// 0x90000000 alone.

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

// The top-level label list of a rule, read from its built network after
// replace_rule_ids: the token and concept labels (a nested concept pattern
// as its concept's label) the matcher can take first at a walk's start, past
// captures, attribute and property tests and empty arcs. 0x90000000 alone
// when a gap or an unconstrained token can come first; empty (no start
// filter) when a negation can, or when a match needs no token at all.
std::vector<std::uint32_t> toplevel_arcs_fst(nox::afst::Network const& rule_network);

namespace detail {
// "*", "?" and ranges starting at 0 are optional; the empty closure is not.
bool can_optimize_closure(std::string const& closure);
// Drops requirements already required before, then alternatives all of whose
// labels are required elsewhere, and rewrites a chain single requirements
// first, groups of alternatives after them by growing size.
void optimize_bitset(std::shared_ptr<nox::afst::Builder> const& builder);
} // namespace detail

} // namespace nox::compiler
