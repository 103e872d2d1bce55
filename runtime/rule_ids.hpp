#pragma once
// Reading a stored rule's id text, which the compiler writes as
//   "rule_" <namespace>_ ... "$MCF:" <source prefix> "_l" <line> "_"
//   ["$GRUUID:" <chain id> "-" <chain counter> "_"] <rule text, "rule:...">
// The loader files rules by namespace and chain, and in source order: line
// and counter are decimal numbers of any width, so they are compared as
// numbers (by bytes, line 1000 would come before line 100).

#include <string>
#include <string_view>

namespace nox {

// The namespaces of the id joined by '_' (the text between "rule_" and the
// "_$MCF:" that follows); empty when there is none or the id has no "$MCF:".
std::string get_namespace(std::string const& rule_id);
// The chain id and counter ("<chain id>-<counter>", the text after the first
// "$GRUUID:" up to the next '_'); empty outside a chain.
std::string get_priority_group(std::string const& rule_id);

// The concept the rule makes: the name after "rule:" in the rule text, up to
// its attributes or elements; empty when the id has no rule text.
std::string_view rule_target(std::string_view rule_id);

// True when `left` comes before `right` in source order: the text up to the
// line number (namespaces and source) byte-wise, then the line number, then
// chain rules by counter before plain rules, then the whole id byte-wise. Ids
// without a readable line compare as text after the common part.
bool rule_id_before(std::string_view left, std::string_view right);

} // namespace nox
