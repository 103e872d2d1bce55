/*
 * Checks names and numeric bounds that the grammar has already matched as text. Part-of-speech
 * names are looked up in a shared table, and the variants differ in how they report an unknown
 * one. Closures and lengths are trimmed, stripped of their brackets, split at the commas and
 * handed to check_range, which converts and compares the bounds. A bad bound leaves through
 * detail::end_parse, while a wrong number of bounds is recorded and answered with false.
 */
#include "compiler/frontend/token_checks.hpp"

#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/frontend/action_support.hpp"
#include "compiler/frontend/parser_messages.hpp"
#include "foundation/pos_table.hpp"
#include "foundation/string_utils.hpp"

#include <boost/lexical_cast/try_lexical_convert.hpp>

#include <algorithm>
#include <cstdint>

namespace nox::compiler::parser::action {

namespace {

using detail::line_of;
using detail::trimmed;

bool known_pos(std::string const& name)
{
    // The table is keyed by the whole text: a name with a zero byte must not
    // be looked up as its prefix.
    auto const& table = nox::language::pos_table::data();
    return table.find(name) != table.end();
}

std::string closure_message(char const* what, std::string const& text)
{
    return std::string("Invalid closure value: ") + what + " [" + text + "]";
}

// Converts one bound, or ends the parse. Failed text made of digits alone can only be out of
// range, so "99999999999" is called too large, while "x" and the empty text are not numbers. A
// sign is accepted: "-5" returns -5, and check_range has to test for it.
std::int32_t bound_or_end_parse(std::string const& bound, std::string const& text, int line)
{
    std::int32_t value = 0;
    if (!boost::conversion::try_lexical_convert(bound, value)) {
        bool const digits = !bound.empty() && bound.find_first_not_of("0123456789") == std::string::npos;
        detail::end_parse(closure_message(digits ? "the count is too large." : "not an unsigned int.", text), line);
    }
    return value;
}

// The bounds between the first `skip_front` bytes and the last byte.
std::vector<std::string> inner_bounds(std::string const& text, std::size_t skip_front)
{
    // Without this guard the unsigned subtraction below would wrap on a short text. With it,
    // "{2,5}" and skip_front 1 give "2,5", and "length(5,10)" with 7 gives "5,10".
    if (text.size() < skip_front + 1) {
        return {};
    }
    return nox::string::split_vector(text.substr(skip_front, text.size() - skip_front - 1), ",", false);
}

} // namespace

bool is_valid_pos(std::string const& name)
{
    return known_pos(name);
}

bool is_valid_pos_iter(SourceRange const& range)
{
    std::string const name(detail::text_of(range));
    if (known_pos(name)) {
        return true;
    }
    auto const& table = nox::language::pos_table::data();
    std::vector<std::string const*> names;
    names.reserve(table.size());
    for (auto const& entry : table) {
        names.push_back(&entry.first);
    }
    // Sorting pointers gives the message a fixed order without copying the names or depending on
    // the table's own order.
    std::sort(names.begin(), names.end(), [](auto const* a, auto const* b) { return *a < *b; });
    std::string message = "Invalid POS : [" + name + "] List of valid POS's:[";
    for (auto const* known : names) {
        message += *known;
        message += ',';
    }
    message += ']';
    // At the name itself: the token's own message follows at its "<".
    auto const [line, column] = get_location(range);
    compiler_error(std::move(message), line, column, "", 0);
    return false;
}

std::string check_pos(std::string const& name)
{
    if (known_pos(name)) {
        return name;
    }
    std::string message = "Invalid POS : " + name + "\nlist of valid POS's\n";
    for (auto const& entry : nox::language::pos_table::data()) {
        message += "  ";
        message += entry.first;
        message += '\n';
    }
    compiler_error(std::move(message), -1, 0, "", 0);
    return {};
}

bool is_valid_property(std::string const& name)
{
    // The empty name must leave here, because front() below needs at least one character.
    if (!get_parser_strict() || name.empty()) {
        return true;
    }
    return !(name.front() >= 'A' && name.front() <= 'Z');
}

std::string check_closure_value(std::string& closure)
{
    closure = std::string(trimmed(closure));
    return closure;
}

bool check_closure_value_location(SourceRange const& range)
{
    // Trimming comes first because inner_bounds cuts by position: the brackets must be the first
    // and last bytes.
    std::string const text(trimmed(detail::text_of(range)));
    if (text == "+" || text == "*" || text == "?") {
        return true;
    }
    check_range(inner_bounds(text, 1), text, range, true);
    return true;
}

bool check_length_closure_value_location(SourceRange const& range)
{
    // The 7 below is the number of bytes in "length(".
    std::string const text(trimmed(detail::text_of(range)));
    return check_range(inner_bounds(text, 7), text, range, false);
}

// Tells group closures (allow_zero true) from token lengths (false). A single length bound may be
// zero but not the lower one of two: "length(0)" passes, "length(0,3)" ends the parse, and "{0,3}"
// passes. The lower bound is judged before the upper one is read, so it is the one reported when
// both are bad.
bool check_range(std::vector<std::string> const& bounds, std::string const& text, SourceRange const& range,
                 bool allow_zero)
{
    int const line = line_of(range);
    if (bounds.size() == 1) {
        std::int32_t const only = bound_or_end_parse(bounds.front(), text, line);
        // A length below zero would reach the token encoder as a code unit
        // of its own; a closure's single bound stays unchecked ({0} is fine).
        if (!allow_zero && only < 0) {
            detail::end_parse(closure_message("left must be >= 0.", text), line);
        }
        return true;
    }
    if (bounds.size() == 2) {
        std::int32_t const lower = bound_or_end_parse(bounds.front(), text, line);
        if (allow_zero && lower < 0) {
            detail::end_parse(closure_message("left must be >= 0.", text), line);
        }
        if (!allow_zero && lower <= 0) {
            detail::end_parse(closure_message("left must be > 0.", text), line);
        }
        // An open upper bound has to be accepted before conversion, since bound_or_end_parse
        // rejects empty text.
        if (bounds.back().empty()) {
            return true;
        }
        std::int32_t const upper = bound_or_end_parse(bounds.back(), text, line);
        // Equal bounds pass, so "{3,3}" is valid.
        if (upper < lower) {
            detail::end_parse(closure_message("left is bigger than the right value.", text), line);
        }
        return true;
    }
    // Reached with no bounds or more than two, as for "length(1,2,3)".
    compiler_error("Invalid iterator type or range.", line, 0, "", 0);
    return false;
}

} // namespace nox::compiler::parser::action
