#pragma once
// The names of a rule source in rule rows, test reports, messages and the
// companion's tables.

#include <string>
#include <vector>

namespace nox::compiler {

// The path with each byte that is not UTF-8 written "\xE9", for messages
// (which must be UTF-8; a path is bytes): names that differ in such a byte
// read apart.
std::string shown_name(std::string const& path);

// The last three components of the path (the whole path when it has fewer),
// bytes that are not UTF-8 replaced by U+FFFD.
std::string get_debug_id(std::string const& path);

// A source's prefix ("<index>_<file name>_") as rule ids spell it: every '%'
// as "%25", every ':' as "%3A" and every byte that is not UTF-8 as '%' and
// its two hexadecimal digits ("%E9"). A rule id's own parts (the rule text, a
// chain) begin with a ':' marker, so the first ':' after the source's place
// in the id is theirs and no file name can end its place early or late; with
// '%' spelt too, every name reads back from its id, and every id is UTF-8
// text as hosts take it. Names with none of these are spelt as they are.
std::string rule_id_prefix(std::string const& source_prefix);

// Every spelling of a source's prefix that rule ids of this and earlier
// builds hold, each once: rule_id_prefix's, the prefix as it is (builds
// before names were spelt), with ':' alone spelt "%3A" (the builds that
// left '%' as it is) and with ':' and '%' spelt but bytes that are not UTF-8
// as they are (the builds before those were spelt).
std::vector<std::string> rule_id_prefix_spellings(std::string const& source_prefix);

// A source's name as the companion's JSON tables hold it: a UTF-8 name as it
// is; another (which JSON cannot hold) as a NUL, which no file name holds,
// and the name with every '%' spelt "%25" and every byte that is not UTF-8
// spelt as in rule ids. name_of_stored reads either back to the name.
std::string stored_name(std::string const& name);
std::string name_of_stored(std::string const& stored);

} // namespace nox::compiler
