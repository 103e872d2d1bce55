#pragma once
// The mark that keeps the function calls of two lexicon statements apart.
//
// A lexicon entry's output is its target, "<uri>[@<attributes>]", so two
// statements with the same target share it: at a word both list, the lexicon
// holds one output, and the statements' calls would be one call. Each
// statement's call is its own (as each rule's is), so the domain builder adds
// to the target of a statement that calls a function the attribute
//     _rule="lexicon <digest>"
// with the digest of the statement (its target and its entries): identical
// statements stay one. "_rule" is the key that names the maker of a concept
// (rule_info writes it for rules), which the functions pass over as an
// argument; the runtime's collector takes the mark out of a lexicon call's
// arguments and keeps the call apart by it. Domains compiled without it keep
// their one call per output.

#include <string>

namespace nox::lexicon_call_mark {

inline constexpr char key[] = "_rule";
// The value's start (its quotes stripped), followed by the digest.
inline constexpr char prefix[] = "lexicon ";

// Whether `uri` calls a function: a built-in "qel::" or a "::" plug-in name.
inline bool calls_function(std::string const& uri)
{
    return uri.compare(0, 5, "qel::") == 0 || uri.compare(0, 2, "::") == 0;
}

// Whether an attribute (key and value as parsed) is a mark.
inline bool is_mark(std::string const& attribute_key, std::string const& value)
{
    return attribute_key == key && value.compare(0, sizeof prefix - 1, prefix) == 0;
}

} // namespace nox::lexicon_call_mark
