/*
 * Classifies a word by the Unicode general category of its code points, without consulting a
 * network. One pass decodes the UTF-8 text: a punctuation, bracket, quote or currency code point
 * ends it at once with a reading, while digits and letters only set flags that are weighed after
 * the loop. Printing runs the same classification and counts the lines written.
 */
#include "lookup/icu_lookup.hpp"

#include "foundation/unicode.hpp"

#include <unicode/uchar.h>

namespace nox::afst {

ICULookup::ICULookup(std::shared_ptr<ILookupConverter> const& /*converter*/) {}

std::vector<std::string> ICULookup::up(std::string const& word)
{
    if (word.empty()) {
        return {};
    }
    bool initial_capital = false;
    bool digit_seen = false;
    bool proper_name = false;
    char const* it = word.data();
    char const* const end = it + word.size();
    // Counts code points, not bytes, so a capital of several bytes still has i == 0.
    for (int i = 0; it != end; ++i) {
        auto const c = static_cast<UChar32>(nox::string::unicode::next(it, end));
        switch (u_charType(c)) {
        case U_DASH_PUNCTUATION:
        case U_CONNECTOR_PUNCTUATION:
        case U_OTHER_PUNCTUATION:
            // A leading '#' is escaped so the reading is not taken for a compound reading.
            return {word.front() == '#' ? "\\" + word + "+Punct" : word + "+Punct"};
        case U_START_PUNCTUATION:
        case U_INITIAL_PUNCTUATION:
            return {word + "+Punct-Open"};
        case U_END_PUNCTUATION:
        case U_FINAL_PUNCTUATION:
            return {word + "+Punct-Close"};
        case U_CURRENCY_SYMBOL:
            return {word + "+Nn-Sym+currency"};
        case U_DECIMAL_DIGIT_NUMBER:
            digit_seen = true;
            break;
        case U_UPPERCASE_LETTER:
            if (i == 0) {
                initial_capital = true;
            }
            break;
        case U_LOWERCASE_LETTER:
        case U_OTHER_LETTER:
            // "Ab" sets this at 'b'; "A" and "AB" never do and get no reading.
            if (i > 0 && initial_capital) {
                proper_name = true;
            }
            break;
        default:
            proper_name = false;
            break;
        }
    }
    // Tested ahead of the capital, so "Ab1", which sets both flags, reads "Ab1+Num-Std".
    if (digit_seen) {
        return {word + "+Num-Std"};
    }
    if (proper_name) {
        return {word + "+Prop-Std"};
    }
    return {};
}

std::int64_t ICULookup::print_results(std::string const& word)
{
    return print_result_lines(up(word), "  -g- ");
}

} // namespace nox::afst
