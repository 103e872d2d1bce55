#pragma once
// The words of a text as the language identifier looks them up, shared by
// the identifier and by the tool that makes its network from word lists
// (tools/lid_network.hpp), so that the network holds words in exactly the
// form the identifier asks for.
//
// A word opens at a letter and ends before white space, a control character
// or punctuation; digits, symbols and combining marks stay inside it, and so
// does '.', '!' or '?' when the next code point is neither a line feed nor
// white space ("e.g"). At the end of a text a closing sentence end, space or
// line feed goes with the last word ("house."), which the network answers as
// the word alone; any other code point that ends a word ends the last one
// before it, as anywhere else ("todavía»" is looked up as "todavía"). A word
// running into the end is dropped (it may have been cut). A text that
// continues beyond the bytes given (a word-list entry) instead ends as before
// white space: its last word is kept, without a final sentence end.

#include "foundation/unicode.hpp"

#include <cstdint>
#include <string>

namespace nox::lid {

// '.', '!' and '?'.
bool sentence_end(std::uint32_t code_point);

// A sentence end, ' ' or '\n': the code points after a text's last word that
// the identification network answers along with the word.
bool closes_text(std::uint32_t code_point);

// The ICU properties the cut asks for, read once for ASCII (most code points
// of most texts) instead of calling ICU for each.
class LidWordCut {
public:
    static LidWordCut const& get();

    bool letter(std::uint32_t code_point) const
    {
        return code_point < 0x80 ? letter_[code_point] : other_letter(code_point);
    }
    bool space(std::uint32_t code_point) const
    {
        return code_point < 0x80 ? space_[code_point] : other_space(code_point);
    }
    // White space, a control character or punctuation: the word ends before
    // it.
    bool ends_word(std::uint32_t code_point) const
    {
        return code_point < 0x80 ? word_end_[code_point] : other_ends_word(code_point);
    }

private:
    LidWordCut();
    static bool other_letter(std::uint32_t code_point);
    static bool other_space(std::uint32_t code_point);
    static bool other_ends_word(std::uint32_t code_point);

    bool letter_[0x80];
    bool space_[0x80];
    bool word_end_[0x80];
};

// Calls take(begin, end, ended_by, last) for each word of the UTF-8 text
// [it, end) in order: the word's bytes, the code point that ended it and
// whether that was the text's last code point (at the end of a continuing
// text, a word that runs into it is ended by a virtual ' '). `take` returns
// false to stop. Returns where the scan stopped: after the ending code point
// of the last word taken, or `end`. Malformed UTF-8 met by the scan raises
// the utf8:: exceptions.
template <typename Take>
char const* cut_lid_words(char const* it, char const* const end, bool text_continues, Take&& take)
{
    LidWordCut const& cut = LidWordCut::get();
    char const* word = nullptr; // the open word's first byte
    while (it != end) {
        char const* const at = it;
        std::uint32_t const c = string::unicode::next(it, end);
        if (word == nullptr) {
            if (cut.letter(c)) {
                word = at;
            }
            continue;
        }
        if (cut.letter(c)) {
            continue;
        }
        bool const last = it == end && !text_continues;
        char const* word_end = at;
        if (last) {
            // A closing full stop or space stays with the word, as does a
            // digit or a symbol; a comma or a quotation mark ends it before.
            if (closes_text(c) || !cut.ends_word(c)) {
                word_end = end;
            }
        } else if (sentence_end(c)) {
            if (it != end) {
                std::uint32_t const next = string::unicode::next_char(it, end);
                if (next != '\n' && !cut.space(next)) {
                    continue; // "e.g": the full stop stays inside the word
                }
            }
        } else if (!cut.ends_word(c)) {
            continue; // digits, symbols, combining marks
        }
        char const* const begin = word;
        word = nullptr;
        if (!take(begin, word_end, c, last)) {
            return it;
        }
    }
    if (word != nullptr && text_continues) {
        take(word, end, std::uint32_t{' '}, false);
    }
    return end;
}

// The word as it is looked up: a first ASCII capital lowered. False when an
// ASCII capital follows its first byte (a name or an acronym: never looked
// up).
bool lid_lookup_form(std::string& word);

} // namespace nox::lid
