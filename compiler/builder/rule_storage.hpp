#pragma once
// Rule rows: every rule is stored as "rule_" + its id text (the rule network,
// with the rule attribute text) and "bitset_" + its id text (the candidate
// filter, with {"tlb":[top-level labels]}). The id text is what the runtime
// groups rules by and what the profiler and the test runner map back to
// sources:
//   <namespace>_ ... "$MCF:" <source prefix> "_l" <line, 3 digits at least> "_"
//   ["$GRUUID:" <chain id> "-" <chain counter> "_"] make_id(rule)
// with the source prefix's '%' spelt "%25" and ':' "%3A" (rule_id_prefix), so
// the first ':' after "$MCF:" is that of the chain's or the rule text's marker.
// The attribute text is
//   "captures=" ids ";groups=" ids ";;debug_info=" <debug id> ":" <line> ";rt=" <form>

#include "compiler/frontend/syntax_tree.hpp"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

namespace nox::compiler {

// The id context of one rule.
struct RuleMakeID {
    std::string source_prefix;
    std::string group_id; // empty outside a chain
    std::vector<std::string> const* namespaces = nullptr;
    std::int32_t line = 0;
};

// Counts the rules of every chain of the process, never reset: compilations
// on several threads share it, so every chained rule gets an id text of its
// own.
extern std::atomic<std::uint32_t> rule_chain_counter;

// The id text of `rule`; takes the next counter value when the rule is in a
// chain.
std::string make_rule_id_text(RuleMakeID const& context, ast::node::Rule const& rule);

namespace collect_concept_and_captures {

// Capture ids and concept ids of a rule, ascending.
struct Collector {
    std::set<unsigned> captures;
    std::set<unsigned> groups;
};

// The rule's own id, and the ids of its captures and concept references at
// any depth.
Collector collect(ast::node::Rule const& rule);

// The ids joined by ","; nothing for an empty set.
void stream_it(std::ostream& out, std::set<unsigned> const& ids);
// "captures=" ids ";" "groups=" ids ";".
void stream_it(std::ostream& out, Collector const& collector);

} // namespace collect_concept_and_captures

} // namespace nox::compiler
