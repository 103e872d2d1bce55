#pragma once
// The re-cased forms of a word that the dictionary lookup retries, written
// into buffers the caller reuses from word to word. Invalid UTF-8 raises the
// utf8:: exceptions.

#include <unicode/uchar.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace nox {

// ICU's u_isupper; in ASCII only A to Z are upper case (no call for them,
// as asked for every token).
inline bool is_upper_code_point(std::uint32_t cp)
{
    return cp < 0x80 ? cp >= 'A' && cp <= 'Z' : u_isupper(static_cast<UChar32>(cp)) != 0;
}

// False for an empty text; otherwise whether its first code point is upper
// case.
bool starts_upper(std::string_view text);
// When the first code point is upper case: `out` = the text with that code
// point lower-cased, and true. Otherwise false and `out` untouched.
bool lower_initial(std::string_view text, std::string& out);
// `out` = the text lower-cased code point by code point.
void lower_word(std::string_view text, std::string& out);

} // namespace nox
