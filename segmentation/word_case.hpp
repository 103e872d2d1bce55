#pragma once
// The re-cased forms of a word that the dictionary lookup retries, written
// into buffers the caller reuses from word to word. Invalid UTF-8 raises the
// utf8:: exceptions.

#include <string>
#include <string_view>

namespace nox {

// False for an empty text; otherwise whether its first code point is upper
// case.
bool starts_upper(std::string_view text);
// When the first code point is upper case: `out` = the text with that code
// point lower-cased, and true. Otherwise false and `out` untouched.
bool lower_initial(std::string_view text, std::string& out);
// `out` = the text lower-cased code point by code point.
void lower_word(std::string_view text, std::string& out);

} // namespace nox
