#pragma once
// Formatted attribute values: a value such as «{capture.uri}-{rule.id}» names
// parts of a match between single braces ("{{" and "}}" are literal braces).
// The parser validates such values; analysis threads ask whether a value has
// to be resolved at all. Both functions are pure and thread-safe: they share
// only expressions compiled once.

#include <string>
#include <string_view>

namespace nox::compiler {

// capture, rule, this, sentence, normalize, camelize or initial_caps.
bool is_fstring_variable_name(std::string_view name);

// One variable, braces included: "{" name delimiter path "}" where the name
// is capture, rule, this, sentence, normalize, camelize or initial_caps, the
// delimiter one of "(", "." and "[", and the path identifiers joined by ".",
// "(...)" and "[...]".
bool check_fstring_variable(std::string const& variable);

// The number of variables of `value` (0 for plain text), -2 when one is
// invalid, -1 when one holds a forbidden word (import, eval, __, ...). A value
// without "{" answers 0 at once. Never throws: a failure of the expression
// engine answers -2.
int check_fstring_pattern(std::string const& value);

} // namespace nox::compiler
