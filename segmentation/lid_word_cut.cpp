/*
 * Classifies code points through ICU for the word cut and puts a cut word into the form used for
 * lookup.
 */
#include "segmentation/lid_word_cut.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace nox::lid {

namespace {

bool is_ascii_capital(char byte)
{
    return byte >= 'A' && byte <= 'Z';
}

} // namespace

bool sentence_end(std::uint32_t code_point)
{
    return code_point == '.' || code_point == '!' || code_point == '?';
}

bool closes_text(std::uint32_t code_point)
{
    return sentence_end(code_point) || code_point == ' ' || code_point == '\n';
}

LidWordCut::LidWordCut()
{
    // Filled by the same functions that answer beyond ASCII, so table and direct call cannot
    // disagree.
    for (std::uint32_t c = 0; c < 0x80; ++c) {
        letter_[c] = other_letter(c);
        space_[c] = other_space(c);
        word_end_[c] = other_ends_word(c);
    }
}

LidWordCut const& LidWordCut::get()
{
    // Built on first use; the language makes this initialisation happen once even when threads
    // race.
    static LidWordCut const made;
    return made;
}

bool LidWordCut::other_letter(std::uint32_t code_point)
{
    return u_isalpha(static_cast<UChar32>(code_point));
}

bool LidWordCut::other_space(std::uint32_t code_point)
{
    return u_isspace(static_cast<UChar32>(code_point));
}

bool LidWordCut::other_ends_word(std::uint32_t code_point)
{
    auto const c = static_cast<UChar32>(code_point);
    return u_isspace(c) || u_iscntrl(c) || u_ispunct(c);
}

bool lid_lookup_form(std::string& word)
{
    if (word.empty()) {
        return false;
    }
    if (is_ascii_capital(word[0])) {
        word[0] = static_cast<char>(word[0] - 'A' + 'a');
    }
    // "House" becomes "house" and passes; "NASA" is refused but is left as "nASA", so the word is
    // changed even on false.
    return std::none_of(word.begin() + 1, word.end(), is_ascii_capital);
}

} // namespace nox::lid
