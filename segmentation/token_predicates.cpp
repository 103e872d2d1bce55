#include "segmentation/token_predicates.hpp"

#include "document/annotation.hpp"
#include "foundation/pos_table.hpp"
#include "foundation/unicode.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <string>

namespace nox {

namespace {

bool is_ascii_digit(std::uint32_t cp)
{
    return cp >= '0' && cp <= '9';
}

bool is_ascii_letter(std::uint32_t cp)
{
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
}

} // namespace

void add_properties(Token* token)
{
    std::string const& literal = token->literal;
    if (literal.empty()) {
        return;
    }
    // One pass over the whole literal, so invalid UTF-8 anywhere raises.
    // ASCII's only upper-case letters are A to Z: no ICU call for them.
    auto const upper = [](std::uint32_t cp) {
        return cp < 0x80 ? cp >= 'A' && cp <= 'Z' : u_isupper(static_cast<UChar32>(cp)) != 0;
    };
    char const* it = literal.data();
    char const* const end = it + literal.size();
    // Most words: ASCII bytes are their code points, nothing to decode; at
    // the first other byte the pass starts again, decoding.
    bool ascii = static_cast<unsigned char>(*it) < 0x80;
    bool const first_ascii_upper = *it >= 'A' && *it <= 'Z';
    bool all_upper = first_ascii_upper;
    bool digit = false;
    bool letter = false;
    for (; ascii && it != end; ++it) {
        auto const cp = static_cast<std::uint32_t>(static_cast<unsigned char>(*it));
        ascii = cp < 0x80;
        all_upper = all_upper && upper(cp);
        digit = digit || is_ascii_digit(cp);
        letter = letter || is_ascii_letter(cp);
    }
    bool first_upper = first_ascii_upper;
    if (!ascii) {
        it = literal.data();
        first_upper = upper(string::unicode::next(it, end));
        all_upper = first_upper;
        digit = false;
        letter = false;
        it = literal.data();
        while (it != end) {
            std::uint32_t const cp = string::unicode::next(it, end);
            all_upper = all_upper && upper(cp);
            digit = digit || is_ascii_digit(cp);
            letter = letter || is_ascii_letter(cp);
        }
    }
    if (first_upper) {
        token->properties.insert(all_upper && literal.size() >= 2 ? "all-cap" : "init-cap");
        token->properties.insert("nf");
    }
    if (digit && letter) {
        token->properties.insert("alphanum");
        token->properties.insert("nf");
    }
}

bool is_punctuation(Token const* token)
{
    // The prefix test inline: this runs for every token of a sentence walk,
    // and the library's compare(pos, n, text) is a call per reading.
    return std::any_of(token->morph_data.begin(), token->morph_data.end(), [](MorphData const& reading) {
        return reading.pos.size() >= 5 && std::char_traits<char>::compare(reading.pos.data(), "Punct", 5) == 0;
    });
}

bool is_open_quote(Annotation const* annotation)
{
    if (annotation == nullptr || annotation->type != annotation_token) {
        return false;
    }
    // A reading's id is that of its tag (the tag set is fixed): one integer
    // test instead of two text comparisons per reading.
    static std::uint32_t const quote = language::pos_table::id("Punct-Quote");
    static std::uint32_t const open = language::pos_table::id("Punct-Open");
    auto const* const token = static_cast<Token const*>(annotation);
    return std::any_of(token->morph_data.begin(), token->morph_data.end(),
                       [](MorphData const& reading) { return reading.pos_id == quote || reading.pos_id == open; });
}

bool all_caps(Token const* token)
{
    return token->properties.contains("all-cap");
}

bool init_cap(Token const* token)
{
    return token->properties.contains("init-cap");
}

} // namespace nox
