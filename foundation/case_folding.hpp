#pragma once
// Lower-casing, diacritic removal and capitalised forms of UTF-8 words, code
// point by code point with ICU's simple (locale-free) case mappings and its
// NFKD/NFKC normalisers.
//
// Three character policies turn one code point into a short list of code
// points; the word functions apply a policy to a whole text, and the text
// streams of the document model apply them one code point at a time:
//   ToLowerCharTraits          lower case only
//   NormalizeCharTraits        diacritics removed, case kept (concept URIs)
//   NormalizeToLowerCharTraits diacritics removed and lower case (lookup keys)
// Every function reads its text with the validating UTF-8 decoder, so invalid
// UTF-8 raises the utf8:: exceptions of foundation/unicode.hpp. ICU's own
// normaliser handles are in foundation/icu_normalizers.hpp.

#include "foundation/code_point_map.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nox::string {

// Letters without a decomposition that still have a plain base letter.
inline constexpr CodePointMap<2> nox_convert{std::array<CodePointMapping, 2>{{{0x0141, 0x006C}, {0x0142, 0x006C}}}};

// True for the combining diacritical marks U+0300..U+036F.
inline bool is_decomposed(char16_t unit)
{
    return unit >= 0x0300 && unit <= 0x036F;
}

// The result of one policy step without allocation: at most eight code
// points (a decomposition is read into eight UTF-16 units).
class CodePoints {
public:
    static constexpr std::size_t capacity = 8;

    CodePoints() = default;
    explicit CodePoints(std::uint32_t cp) : size_(1) { values_[0] = cp; }
    void push_back(std::uint32_t cp) { values_[size_++] = cp; }
    std::uint32_t const* begin() const { return values_.data(); }
    std::uint32_t const* end() const { return values_.data() + size_; }
    std::size_t size() const { return size_; }
    std::uint32_t operator[](std::size_t i) const { return values_[i]; }
    std::vector<std::uint32_t> to_vector() const { return {begin(), end()}; }

private:
    std::array<std::uint32_t, capacity> values_{};
    std::uint8_t size_ = 0;
};

// Lower case only: ICU's simple lower-case mapping.
struct ToLowerCharTraits {
    static constexpr bool lowers_ascii = true;
    static CodePoints map(std::uint32_t c);
    static std::vector<std::uint32_t> convert(std::uint32_t c) { return map(c).to_vector(); }
};

// Diacritics removed, case kept: the first unit of the NFKD decomposition;
// a space for a decomposition longer than eight units.
struct NormalizeCharTraits {
    static constexpr bool lowers_ascii = false;
    static CodePoints map(std::uint32_t c);
    static std::vector<std::uint32_t> convert(std::uint32_t c) { return map(c).to_vector(); }
};

// Diacritics removed and lower case: the lower-cased first unit of the NFKD
// decomposition followed by its further ASCII units (U+FB01 'ﬁ' gives "fi").
struct NormalizeToLowerCharTraits {
    static constexpr bool lowers_ascii = true;
    static CodePoints map(std::uint32_t c);
    static std::vector<std::uint32_t> convert(std::uint32_t c) { return map(c).to_vector(); }
};

// Appends `text` converted by `Policy` to `out` (allocation-free apart from
// the growth of `out`). Instantiated for the three policies above.
template <typename Policy>
void append_converted(std::string& out, std::string_view text);

// Word functions: a new text, each code point converted.
std::string to_lower(std::string_view text);
std::string lowercase_word(std::string_view text);
std::string normalize_word_keep_case(std::string_view text);
std::string normalize_word(std::string_view text);

// False for an empty text; otherwise whether the first code point is a
// lower-case letter.
bool starts_with_lowercase(std::string_view text);
// When the first code point is upper case: `out` = its lower-case mapping and
// the rest of the text unchanged, and true. Otherwise false, `out` untouched.
// An empty text raises utf8::not_enough_room.
bool lower_initial_cap_word(std::string_view text, std::string& out);
// "new york-city" with '_' gives "New_York_City": words start at a space, '-'
// or '.'; a word's first letter is upper-cased, the others lower-cased; a
// space or '-' becomes `separator` (nothing when it is 0), '.' stays.
std::string camel_case_word(std::string_view text, char separator);
// As camel_case_word, but inside a word only the initial run of capitals is
// lower-cased: "HELLO world" gives "HelloWorld", "McDonald" stays.
std::string uri_camel_case_word(std::string_view text, char separator);
// A concept URI: uri_camel_case_word(normalize_word_keep_case(text), 0).
std::string make_uri(std::string_view text);
// normalize_word(text); with a " - " in it (first dash or underscore between
// spaces) the dashes are cleaned and `flag` set to 1; without '-' and '_',
// `flag` is set to 2 when normalising changed the text.
std::string cleanup_normalized_entry(std::string_view text, int& flag);

} // namespace nox::string
