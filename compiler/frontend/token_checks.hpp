#pragma once
// Checks the token and entry grammars run on what they matched: known parts
// of speech, property names in strict mode, and the bounds of group closures
// ({m}, {m,n}) and token lengths (length(n), length(n,m)). Messages are
// errors with code 0 at the line of the range, column 0, unless noted.

#include "compiler/driver/source_range.hpp"

#include <string>
#include <vector>

namespace nox::compiler::parser::action {

// True when the part-of-speech table knows `name`; reports nothing.
bool is_valid_pos(std::string const& name);
// The same for a name written between "<" and ">"; an unknown name is
// reported with the sorted list of known names.
bool is_valid_pos_iter(SourceRange const& range);
// `name` when known; otherwise the empty text, reported without a line.
std::string check_pos(std::string const& name);

// False only in strict mode, for a name starting with an ASCII capital.
bool is_valid_property(std::string const& name);

// `closure` without blanks at either end (changed in place), and a copy.
std::string check_closure_value(std::string& closure);

// "+", "*" and "?" pass; {m} and {m,n} go through check_range with a zero
// lower bound allowed. Always true: a bad closure is reported, and with two
// bounds ends the parse.
bool check_closure_value_location(SourceRange const& range);
// The bounds of "length(" ... ")": zero lower bound not allowed.
bool check_length_closure_value_location(SourceRange const& range);

// `bounds` are the texts between the commas, `text` the closure as written
// (for messages). One bound must be an int (and, for lengths, not negative);
// two bounds must be ints with lower <= upper and the lower one >= 0 (> 0 for
// lengths), an empty upper one meaning open. A faulty bound is recorded and
// ends the parse with ParseException; any other number of bounds is
// recorded and answers false.
bool check_range(std::vector<std::string> const& bounds, std::string const& text, SourceRange const& range,
                 bool allow_zero);

} // namespace nox::compiler::parser::action
