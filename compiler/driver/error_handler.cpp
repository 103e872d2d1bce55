#include "compiler/driver/error_handler.hpp"

#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/recording.hpp"
#include "foundation/unicode.hpp"

#include <boost/spirit/home/support/info.hpp>

#include <algorithm>
#include <cstdint>

namespace nox::compiler::parser {

namespace {

using Byte = std::string::const_iterator;

// How far the context line reaches on each side of the failure, in characters.
constexpr int context_reach = 9;
constexpr int tab_width = 4;

// The characters are read here byte by byte, never through Spirit's character
// classes (which reject bytes of 0x80 and above): a byte that starts no valid
// UTF-8 sequence counts as one character.

Byte step_forward(Byte p, Byte end)
{
    std::uint32_t code_point = 0;
    Byte after = p;
    if (nox::string::unicode::detail::decode_sequence(p, end, code_point, after) ==
        nox::string::unicode::detail::Utf8Status::ok) {
        return after;
    }
    return p + 1;
}

Byte step_back(Byte p, Byte begin)
{
    std::ptrdiff_t const reach = std::min<std::ptrdiff_t>(4, p - begin);
    for (std::ptrdiff_t back = 1; back <= reach; ++back) {
        std::uint32_t code_point = 0;
        Byte after = p - back;
        if (nox::string::unicode::detail::decode_sequence(p - back, p, code_point, after) ==
                nox::string::unicode::detail::Utf8Status::ok &&
            after == p) {
            return p - back;
        }
    }
    return p - 1;
}

bool is_line_break(char c)
{
    return c == '\n' || c == '\r';
}

std::string message_for(Diagnostics const& table, std::string const& rule_name, std::string const& tag)
{
    if (char const* const message = table[tag.c_str()]) {
        return message;
    }
    if (char const* const message = table[rule_name.c_str()]) {
        return message;
    }
    return "Invalid syntax: expected " + tag + " in " + rule_name;
}

bool is_name_byte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A "+" that no property name follows. The table's message for it speaks of
// strict mode, which says nothing to a writer who meant a repetition: after
// a concept name ("Suite+") that "+" is read as the start of a property,
// since only a token's ">" or a group's ")" takes a repetition. `at` is just
// after the "+"; `floor` is where the walk back stops.
std::string message_for_lone_plus(Byte floor, Byte at, Byte end)
{
    if (at != end && (is_name_byte(*at) || *at == '-')) {
        return "";
    }
    Byte name_end = at - 1; // the "+"
    Byte name_begin = name_end;
    while (name_begin != floor && is_name_byte(*(name_begin - 1))) {
        --name_begin;
    }
    if (name_begin == name_end) {
        return "'+' is followed by no property name: a property is written '+name' ('+init-cap').";
    }
    std::string const name(name_begin, name_end);
    return "A repeated concept needs brackets: write '(" + name + ")+', not '" + name +
           "+' (a '+' right after a name is read as a property).";
}

// A literal that stops at a character of the pattern notation used as
// itself ("[", "(", "+", "$", ...): what it means there and how to write the
// character. Empty for any other character.
std::string message_for_literal_character(char c)
{
    std::string const head = c == '\'' ? std::string("Invalid character in token literal: the apostrophe ")
                                       : std::string("Invalid character in token literal: '") + c + "' ";
    std::string const tail = std::string("; write '\\") + c + "' for the character itself.";
    switch (c) {
    case '[':
        return head + "starts a character class ('[Dd]') that is not closed before the literal ends" + tail;
    case ']':
        return head + "closes no character class" + tail;
    case '(':
        return head + "starts a group ('(ab)?') that is not closed before the literal ends" + tail;
    case ')':
        return head + "closes no group" + tail;
    case '+':
    case '*':
    case '?':
    case '{':
        return head + "repeats a group only, right after its ')': '([0-9])+'" + tail;
    case '}':
    case '$':
    case '\'':
        return head + "is special between quotes" + tail;
    default:
        return "";
    }
}

// Columns count bytes from the start of the line (not before `begin`), a tab
// moving to the next tab stop (1, 5, 9, ...).
int column_of(Byte where, Byte begin)
{
    Byte line_start = where;
    while (line_start != begin && !is_line_break(*(line_start - 1))) {
        --line_start;
    }
    int column = 1;
    for (Byte p = line_start; p != where; ++p) {
        column += *p == '\t' ? tab_width - (column - 1) % tab_width : 1;
    }
    return column;
}

// The start of the current source when one is set and `begin` lies after
// it, else `begin`.
Byte line_floor(Byte begin)
{
    Byte const source = get_error_handler().base();
    return source != Byte() && source < begin ? source : begin;
}

} // namespace

void ErrorHandlerImpl::operator()(Diagnostics const& table, std::string const& rule_name, SourceIterator first,
                                  SourceIterator last, SourceIterator where, boost::spirit::info const& what) const
{
    Byte const begin = first.base();
    Byte const end = last.base();
    Byte const at = where.base();

    Byte context_begin = at;
    for (int i = 0; i < context_reach && context_begin != begin; ++i) {
        context_begin = step_back(context_begin, begin);
    }
    Byte context_end = at;
    for (int i = 0; i < context_reach && context_end != end; ++i) {
        char const c = *context_end;
        context_end = step_forward(context_end, end);
        if (is_line_break(c)) {
            break;
        }
    }

    std::string context = " ...";
    for (Byte p = context_begin; p != context_end; ++p) {
        context += *p == '\n' || *p == '\t' || *p == '\r' ? ' ' : *p;
    }
    context += " ...";

    // The reporting rule may start inside its line (a token, an assignment):
    // columns count from the line's start in the source.
    int const column = column_of(at, line_floor(begin));
    std::string caret(4 + static_cast<std::size_t>(at - context_begin), '-');
    caret += '^';

    std::string message;
    if (rule_name == "qr_property" && at != begin && *(at - 1) == '+') {
        message = message_for_lone_plus(line_floor(begin), at, end);
    }
    if (rule_name == "qr_literal" && at != end) {
        message = message_for_literal_character(*at);
    }
    if (message.empty()) {
        message = message_for(table, rule_name, what.tag);
    }
    compiler_error(std::move(message), static_cast<int>(where.position()), column, "", 0);
    compiler_error_marker(std::move(context), -1, column);
    compiler_error_marker(std::move(caret), -1, column);
}

} // namespace nox::compiler::parser
