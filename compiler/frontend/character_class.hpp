#pragma once
// Character classes and code-point escapes of rule and lexicon entries,
// turned into the text the entry keeps: a class label the finite-state layer
// understands ("[:alpha:]", or "[:#" characters "#:]" for a range) and the
// UTF-8 bytes of an escaped code point.

#include "compiler/driver/source_range.hpp"

#include <set>
#include <string>

namespace nox::compiler::parser::action {

// The class names a label may use ("punct" is deliberately not among them).
extern std::set<std::string> const possible_character_properties;

// The label to put into the entry for a class as the entry grammar passes it
// ("[:name:]", or "[:range(" characters "):]" for a bracket expression).
// Unknown names, the old "[:range(:range(" form and bad escapes in a range
// are reported (line 0, column 0: there is no range) and give "[:none:]". A
// range the escape decoder cannot read at all is reported the same way and
// ends the parse with ParseException.
std::string check_character_class(std::string const& text);

// The UTF-8 text of the code point written as hexadecimal digits (read like
// a hexadecimal stream extraction; no digits read as 0). A surrogate or a
// value above U+10FFFF is reported and ends the parse with ParseException:
// at line 0 by the first form, at the escape's line by the second, which the
// entry grammars use.
std::string hex_to_string(std::string const& digits);
std::string hex_to_string(SourceRange const& escape, std::string const& digits);

} // namespace nox::compiler::parser::action
