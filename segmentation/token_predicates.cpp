#include "segmentation/token_predicates.hpp"

#include "document/annotation.hpp"
#include "foundation/pos_table.hpp"
#include "foundation/unicode.hpp"
#include "segmentation/word_case.hpp"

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
    char const* const begin = literal.data();
    char const* const end = begin + literal.size();
    // Most words are ASCII: their bytes are their code points, nothing to
    // decode.
    bool const ascii = string::unicode::ascii_prefix_end(begin, end) == end;
    auto const next = [ascii, end](char const*& at) -> std::uint32_t {
        return ascii ? static_cast<unsigned char>(*at++) : string::unicode::next(at, end);
    };
    char const* it = begin;
    bool const first_upper = is_upper_code_point(next(it));
    bool all_upper = first_upper;
    bool digit = false;
    bool letter = false;
    for (it = begin; it != end;) {
        std::uint32_t const cp = next(it);
        all_upper = all_upper && is_upper_code_point(cp);
        digit = digit || is_ascii_digit(cp);
        letter = letter || is_ascii_letter(cp);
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
