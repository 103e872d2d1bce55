#pragma once
// The matching form of a stored rule ("rt" in its attribute text): 2
// ("FWRD") for rules of plain sequences that the runtime's forward matcher
// walks once, 1 ("FSM") for every other rule, which it matches by walking
// the whole rule network.

#include "compiler/frontend/syntax_tree.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace nox::compiler::rule::specialization {

inline constexpr unsigned long FSM = 1;
inline constexpr unsigned long FWRD = 2;

// 2 when the rule holds only tokens without closure, concept references
// without nested elements, adjacency and "..", and no capture right after a
// ".." (at any capture depth); 1 otherwise.
unsigned long rule_specialization_type(ast::node::Rule const& rule);

// "FSM", "FWRD", or the empty text for any other value.
std::string const& specialization_type_name(unsigned long type);

// The element ids in visiting order: token and concept ids as they are, and
// 0x80000000 for adjacency, ".." and "...".
std::vector<std::uint32_t> collect_ids(ast::node::Rule const& rule);

} // namespace nox::compiler::rule::specialization
