#pragma once
// Whole-text matches of one expression remembered by text. The sentence
// scanner asks the language's abbreviation expression (an alternation of
// some hundred words) about the word before every full stop; most of those
// words come again in later documents, and a match costs far more than a
// look-up.

#include "foundation/regex.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace nox {

class MatchMemo {
public:
    // Texts longer than this are matched, not remembered.
    static constexpr std::size_t longest_text = 32;
    // Remembered answers at most; a full memo starts afresh.
    static constexpr std::size_t capacity = 8192;

    // regex.regex_match(text). The memo holds the expression it remembers
    // answers of (a copy shares the compiled expression), so an expression
    // at the same address is the same one; another expression empties it.
    bool whole_match(Regex const& regex, std::string_view text);

private:
    Regex expression_;
    std::unordered_map<std::string, bool> answers_;
    std::string key_;
    MatchMemory memory_;
};

} // namespace nox
