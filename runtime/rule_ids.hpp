#pragma once
// Reading a stored rule's id text, which the compiler writes as
//   "rule_" <namespace>_ ... "$MCF:" <index> "_" <source file name> "_" "_l" <line> "_"
//   ["$GRUUID:" <chain id> "-" <chain counter> "_"] <rule text, "rule:...">
// The loader files rules by namespace and chain, and in source order: the
// source's index is a hexadecimal number, line and counter decimal ones, all
// of any width, so they are compared as numbers (by bytes, line 1000 would
// come before line 100, and the 17th source, "10", before the third, "2").
//
// The compiler spells every '%' of the file name "%25" and every ':' "%3A",
// and the chain's and the rule text's markers both end in ':': the first ':'
// after "$MCF:" is that of the marker right after the line, which splits the
// id whatever the file name or the rule text hold.
//
// Builds before spelt a '%' of the file name as it is, which splits alike,
// and earlier ones the whole name as it is, so its ':' may stand in a
// whole line and rule marker ("x_l1_rule:Zed{y.qel"). The rule row's
// "debug_info" attribute ("<the source path's last components>:<line>")
// names the file: where that name holds a ':' and stands in the id, the id
// is split after it (where the attribute text was cut at a ';' of the name,
// after the part it gives). Ids whose first ':' is no marker (a name with a
// ':' that no attribute names) are split at the last "_l" <line> "_"
// followed by a chain or the rule text.

#include <string>
#include <string_view>

namespace nox {

// The rule row's attribute that names its source and line.
inline constexpr char debug_info_key[] = "debug_info";

// The parts of a rule id. Views into the id read.
struct RuleIdParts {
    std::string_view id;      // the whole id
    std::string_view scope;   // up to the source ("..._$MCF:"); the whole id when it has no "$MCF:"
    std::string_view head;    // up to the line number ("..._l"); the whole id when it has no line
    std::string_view source;  // the source's prefix, "<index>_<file name>", as the id spells it
    std::string_view index;   // the source's index, lower-case hexadecimal digits; empty when unreadable
    std::string_view line;    // decimal digits; empty when the id has no line
    std::string_view rest;    // after the line and its '_': the chain and the rule text
    bool chained = false;     // a chain rule
    std::string_view group;   // "<chain id>-<counter>" of a chain rule
    std::string_view counter; // the counter's decimal digits
    std::string_view text;    // the rule text, "rule:..."; empty when not found
};

// The parts of `rule_id`, split with the help of the rule row's "debug_info"
// attribute value when given.
RuleIdParts read_rule_id(std::string_view rule_id, std::string_view debug_info = {});

// The file name a rule row's "debug_info" value ("<the source path's last
// components>:<line>") names: its last component without the line; empty
// when the value ends in no line (a ';' of the name cut it before).
std::string_view debug_file_name(std::string_view debug_info);

// The namespaces of the id joined by '_' (the text between "rule_" and the
// "_$MCF:" that follows); empty when there is none or the id has no "$MCF:".
// Namespace names hold no '$', so the first "$MCF:" is the id's own.
std::string get_namespace(std::string const& rule_id);
// The chain id and counter ("<chain id>-<counter>"); empty outside a chain.
// An id without a readable line gives the text after its first "$GRUUID:" up
// to the next '_'.
std::string get_priority_group(std::string const& rule_id, std::string_view debug_info = {});

// The concept the rule makes: the name after "rule:" in the rule text, up to
// its attributes or elements; empty when the id has no rule text.
std::string_view rule_target(std::string_view rule_id, std::string_view debug_info = {});

// True when `left` comes before `right` in source order: the namespaces
// (the scope) byte-wise, then the source's index as a number and the rest of
// the text up to the line number byte-wise, then the line number, then chain
// rules by counter before plain rules, then the whole id byte-wise. Within a
// scope, ids with a readable index come first; the others compare as text up
// to the line number, then as above (ids without a readable line as text
// after the common part).
bool rule_before(RuleIdParts const& left, RuleIdParts const& right);
// rule_before of the two ids read without their attributes.
bool rule_id_before(std::string_view left, std::string_view right);

} // namespace nox
