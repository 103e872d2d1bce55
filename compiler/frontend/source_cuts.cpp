/*
 * Walks a source text once, character by character, and collects the places where it may be split
 * together with reserve sizes for the lexicon bodies it passes. A small state machine tells code
 * from quoted text and comments, while a bracket depth and the last significant character decide
 * whether a line start qualifies. Cuts and rooms grow in step, so a result holds either one more
 * room list than cuts or nothing at all.
 */
#include "compiler/frontend/source_cuts.hpp"

#include <algorithm>
#include <cstring>

namespace nox::compiler {

namespace {

bool name_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

std::size_t entry_room(std::string::const_iterator first, std::string::const_iterator last)
{
    // For "a,b,c}" this finds 2 commas in 5 bytes, so min(2, 2) + 1 = 3; for ",,,,}" the byte
    // limit wins: min(4, 2) + 1 = 3.
    auto const end = std::find(first, last, '}');
    auto const commas = static_cast<std::size_t>(std::count(first, end, ','));
    return std::min(commas, static_cast<std::size_t>(end - first) / 2) + 1;
}

SourceCuts cut_source(std::string const& source, std::size_t parts)
{
    SourceCuts found;
    if (parts < 2 || source.empty()) {
        return found;
    }
    found.rooms.emplace_back();
    enum class State { code, quoted, line_comment, block_comment };
    auto state = State::code;
    long depth = 0;               // open brackets of any kind
    char last = 0;                // the last character of code that is not white space
    bool line_start = true;       // the walk stands at the first character of a line
    bool lexicon_keyword = false; // "lexicon" read, its body not yet
    std::size_t const step = source.size() / parts;
    std::size_t next = step;
    auto const begin = source.cbegin();
    auto const end = source.cend();
    constexpr char keyword[] = "lexicon";
    constexpr std::size_t keyword_size = sizeof keyword - 1;
    // The walk counts lines the way the parse does (SourceIterator), so a cut
    // carries the same line as the parse's own position there.
    for (SourceIterator it(begin); it.base() != end;) {
        auto const at = static_cast<std::size_t>(it.base() - begin);
        char const c = *it;
        bool const line_break = c == '\n' || c == '\r';
        // Tested before `c` is processed, so the cut falls on the line's first character. Comments
        // leave `last` alone, so a ";" still counts with comments after it. Refusing line breaks
        // skips blank lines and keeps "\r\n" whole.
        if (line_start && !line_break && state == State::code && depth == 0 && last == ';' && at >= next &&
            found.cuts.size() + 1 < parts) {
            found.cuts.push_back(it);
            found.rooms.emplace_back();
            // Measured from the actual cut: with a step of 100, a cut at 120 puts the next at 220
            // or later.
            next = at + step;
        }
        char const following = it.base() + 1 != end ? *(it.base() + 1) : '\0';
        std::size_t width = 1;
        switch (state) {
        case State::code:
            if (c == '/' && following == '/') {
                state = State::line_comment;
                width = 2;
            } else if (c == '/' && following == '*') {
                state = State::block_comment;
                width = 2;
            } else if (c == '"') {
                state = State::quoted;
                last = c;
            } else if (c == '\\') {
                width = following != '\0' ? 2 : 1;
                last = c;
            } else if (c == '{' || c == '[' || c == '(') {
                if (c == '{' && depth == 0 && lexicon_keyword) {
                    found.rooms.back().push_back(entry_room(it.base() + 1, end));
                    lexicon_keyword = false;
                }
                ++depth;
                last = c;
            } else if (c == '}' || c == ']' || c == ')') {
                // An unmatched closer takes the depth below zero, which blocks cuts until an
                // opener brings it back.
                --depth;
                last = c;
            } else if (c != ' ' && c != '\t' && c != '\v' && c != '\f' && !line_break) {
                // The strict size comparison keeps the read just after the keyword in bounds.
                if (c == 'l' && depth == 0 && !name_character(last) && source.size() - at > keyword_size &&
                    source.compare(at, keyword_size, keyword) == 0 && !name_character(source[at + keyword_size])) {
                    lexicon_keyword = true;
                    width = keyword_size;
                    last = 'n';
                } else {
                    if (c == ';') {
                        lexicon_keyword = false;
                    }
                    last = c;
                }
            }
            break;
        case State::quoted:
            if (c == '\\') {
                width = following != '\0' ? 2 : 1;
            } else if (c == '"') {
                state = State::code;
            }
            break;
        case State::line_comment:
            if (line_break) {
                state = State::code;
            }
            break;
        case State::block_comment:
            if (c == '*' && following == '/') {
                state = State::code;
                // Takes the "/" too, so that it cannot open another comment.
                width = 2;
            }
            break;
        }
        line_start = line_break;
        // Single steps let the iterator see each line break it counts.
        for (std::size_t i = 0; i < width; ++i) {
            ++it;
        }
    }
    if (found.cuts.empty()) {
        found.rooms.clear();
    }
    return found;
}

} // namespace nox::compiler
