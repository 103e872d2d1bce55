/*
 * Tests and changes the case of UTF-8 words one code point at a time. ASCII letters are handled by
 * arithmetic and the rest go to ICU's simple mappings, where one code point becomes exactly one
 * other.
 */
#include "segmentation/word_case.hpp"

#include "foundation/case_folding.hpp"
#include "foundation/unicode.hpp"

#include <unicode/uchar.h>

namespace nox {

namespace {

// ICU's u_tolower; in ASCII only A to Z change.
std::uint32_t lower(std::uint32_t cp)
{
    return cp < 0x80 ? (cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp)
                     : static_cast<std::uint32_t>(u_tolower(static_cast<UChar32>(cp)));
}

} // namespace

bool starts_upper(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    char const* it = text.data();
    return is_upper_code_point(string::unicode::next(it, text.data() + text.size()));
}

bool lower_initial(std::string_view text, std::string& out)
{
    if (text.empty()) {
        return false;
    }
    char const* it = text.data();
    char const* const end = it + text.size();
    std::uint32_t const first = string::unicode::next(it, end);
    if (!is_upper_code_point(first)) {
        return false;
    }
    // text must not view out, which is cleared before the remainder is copied from text.
    out.clear();
    string::append_utf8(out, lower(first));
    // next has moved it past the first code point, so the remainder is copied undecoded: "ABC"
    // becomes "aBC".
    out.append(it, static_cast<std::size_t>(end - it));
    return true;
}

void lower_word(std::string_view text, std::string& out)
{
    out.clear();
    string::append_converted<string::ToLowerCharTraits>(out, text);
}

} // namespace nox
