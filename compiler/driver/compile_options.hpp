#pragma once
// Settings a compilation derives from its options.

namespace nox::compiler {

class Blackboard;

// Sets the Blackboard's error-code mask from the option "ignore_codes": the
// complement of the number it holds (decimal, or hexadecimal after "0x" or
// "0X"; leading white space and a sign accepted, trailing characters
// ignored). No options or no "ignore_codes": all bits set. A text without a
// number is reported on standard error and masks nothing; a number beyond the
// signed 64-bit range throws std::out_of_range ("stol").
void set_error_code(Blackboard& blackboard);

} // namespace nox::compiler
