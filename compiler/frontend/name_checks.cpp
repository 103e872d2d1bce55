/*
 * Decides whether names and formatted values read by the grammars may stand, and records what is
 * wrong with them. The return value only tells the parser whether the construct matches, so
 * several checks record an error or a warning and still return true to let the parse go on.
 * Concept names are sorted by exact match and by prefix, with one table of built-in functions
 * serving the lookup, the suggestion and the listing. Formatted values go through a single brace
 * scan and then through check_fstring_pattern. The plug-in check reads the grammar context, which
 * has to be set up for the compilation beforehand.
 */
#include "compiler/frontend/name_checks.hpp"

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/frontend/action_support.hpp"
#include "compiler/frontend/fstring_check.hpp"
#include "compiler/frontend/nearest_name.hpp"
#include "compiler/frontend/parser_messages.hpp"
#include "compiler/frontend/variables.hpp"
#include "foundation/string_utils.hpp"

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace nox::compiler::parser::action {

namespace {

constexpr std::string_view keyword_names[] = {"lexicon", "namespace", "define", "rule"};

// The order shows in the error message and settles ties in nearest_name, which keeps the first of
// equally close names. Entries stay in lower case because nearest_name lowers only the name it is
// given.
constexpr std::string_view builtin_function_names[] = {
    "qel::anaphora",     "qel::filter",      "qel::delete",
    "qel::push_att",     "qel::inherit",     "qel::set_document_date",
    "qel::resolve_date", "qel::set_memento", "qel::has_memento",
    "qel::set_metadata", "qel::rewrite"};

// Names every built-in function, in the order of builtin_function_names.
std::string const unknown_function_message = [] {
    // The first sentence is 27 bytes long with its trailing space, and check_concept_names cuts
    // exactly that much off to reuse the list; a change of wording has to change that number too.
    std::string message = "Unknown internal function. Possibilities are [";
    char const* separator = "";
    for (auto const name : builtin_function_names) {
        message += separator;
        message += name;
        separator = ",";
    }
    return message + "]";
}();

// Bounds the scan in names_variable; a longer variable name has to raise it, or that name would go
// unrecognised when its delimiter lies past the limit.
constexpr std::size_t longest_variable_name = 12; // "initial_caps"

constexpr long variable_name_code = 16384;

// Compares whole names byte for byte, so case counts. N comes from the array, so a table can grow
// without touching its callers.
template <std::size_t N>
bool is_one_of(std::string_view name, std::string_view const (&names)[N])
{
    for (auto const known : names) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

std::string const no_variable_message =
    "Invalid fstring, no capture section in value, missing '{...}' section to be resolved. ";
std::string const missing_variable_message = "Invalid fstring, missing variable ex: f\"{capture}.\"";

// The name after the "{" at `open`: up to the first delimiter, or to the end
// of the value. Only names of a known variable's length matter, so the search
// stops early: the walk stays linear in the value.
bool names_variable(std::string_view value, std::size_t open)
{
    std::size_t const start = open + 1;
    // One byte more than the longest name leaves room for the delimiter after it. In "{capture.x}"
    // the "." is found 7 bytes after the start, and "capture" is looked up.
    std::size_t const limit = std::min(value.size(), start + longest_variable_name + 1);
    for (std::size_t i = start; i < limit; ++i) {
        char const c = value[i];
        if (c == '(' || c == '.' || c == '[') {
            return is_fstring_variable_name(value.substr(start, i - start));
        }
    }
    // Without a delimiter the rest counts as the name only if the scan reached the end of the
    // value; stopping at the limit means the name is too long.
    return limit == value.size() && is_fstring_variable_name(value.substr(start));
}

} // namespace

bool check_concept_names(SourceRange const& range)
{
    std::string const name(detail::text_of(range));
    int const line = detail::line_of(range);
    // Only the whole name counts: "rule" is refused, while "Rule" and "my_rule" pass.
    if (is_one_of(name, keyword_names)) {
        compiler_error("Invalid concept name: [" + name + "] cannot use keywords as concept names.", line, 0, "", 0);
        return false;
    }
    if (name.size() == 1) {
        compiler_error("Invalid concept name: [" + name + "] concept names should be bigger than 1.", line, 0, "", 0);
        return false;
    }
    if (nox::string::starts_with(name, "qel::")) {
        if (is_one_of(name, builtin_function_names)) {
            return true;
        }
        // At the name, with the function it most likely meant. The name is
        // then taken as written: the error fails the compilation, and the
        // statement around it reports nothing more (a refused name would
        // make it report its own syntax as wrong).
        std::vector<std::string_view> const known(std::begin(builtin_function_names), std::end(builtin_function_names));
        // Unlike the other errors here, this one carries a column, so it points at the name
        // itself.
        auto const [at_line, column] = get_location(range);
        compiler_error("Unknown internal function. '" + name + "' is no built-in function; did you mean '" +
                           nearest_name(name, known) + "'? " + unknown_function_message.substr(27),
                       at_line, column, "", 0);
        return true;
    }
    // Only a leading "::" marks a plug-in name; geo::City falls through to the plain acceptance
    // below.
    if (nox::string::starts_with(name, "::")) {
        Blackboard const* const blackboard = get_ctx().blackboard();
        if (blackboard == nullptr) {
            // Recording needs a compilation too, so this stays unseen; the
            // name is accepted like any refused plug-in call.
            compiler_error(
                "The option disable_plugin_calls is set to False or context not set., cannot use this uri [" + name +
                    "]",
                line, 0, "", 0);
        } else if (blackboard->disable_plugin_calls) {
            compiler_error("The option disable_plugin_calls is set to False, cannot use this uri [" + name + "]", line,
                           0, "", 0);
        }
        return true;
    }
    return true;
}

// Outside strict mode the key is not even read. In strict mode digits are refused as well as
// capitals, so "key1" is an error.
bool check_attribute_key_names(SourceRange const& range)
{
    if (!get_parser_strict()) {
        return true;
    }
    std::string_view const key = detail::text_of(range);
    for (char const c : key) {
        if (c != '_' && !(c >= 'a' && c <= 'z')) {
            compiler_error("Invalid strict syntax attribute key name: [" + std::string(key) +
                               "] attribute key should be in lowercase.",
                           detail::line_of(range), 0, "", 0);
            // One error per key is enough, however many of its bytes are wrong.
            break;
        }
    }
    return true;
}

bool check_variable_name(SourceRange const& range)
{
    std::string const name(detail::text_of(range));
    if (is_reference_name(name)) {
        return true;
    }
    // The reason is worked out from the length alone: "A" is too short, and "_ab" is blamed on its
    // first character. A new ground for refusal in is_reference_name would need its own text here.
    std::string const why = name.size() < 2 ? "needs at least two characters" : "must start with a letter or a digit";
    auto const [line, column] = get_location(range);
    compiler_warning("The variable name '" + name + "' " + why + ": ${" + name + "} is no reference to it.", line,
                     column, variable_name_code);
    return true;
}

// A plain function that a semantic action can bind without naming a template argument; the work is
// done in detail::check_formatted_value.
bool check_formated_attributes_fn(SourceRange const& range)
{
    return check_formated_attributes_template(range);
}

namespace detail {

// Scans the braces once from left to right. "seen" records that a variable was opened, "inside"
// that one is open now, and "closed" that at least one was closed. In f"{capture.x}" the "{" at
// index 2 opens a variable and the "}" at index 12 closes it. Only a value with balanced braces
// reaches the pattern check.
bool check_formatted_value(SourceRange const& range)
{
    std::string_view const value = text_of(range);
    if (value.empty()) {
        return invalid_statement(range, no_variable_message);
    }
    bool seen = false;
    bool inside = false;
    bool closed = false;
    std::size_t const last = value.size() - 1;
    std::size_t i = 0;
    while (i < value.size()) {
        char const c = value[i];
        if (c == '{') {
            // A brace in the last byte has no successor to compare with, so the scan stops before
            // reading past the end. This refusal records no message of its own.
            if (i == last) {
                return false;
            }
            // The escape is tested before "inside", so a doubled brace never opens a variable,
            // even within another one.
            if (value[i + 1] == '{') {
                i += 2;
            } else if (inside) {
                return invalid_statement(range,
                                         "Open '{' inside variable is not allowed and needs to be escaped as '{{' . ");
            } else if (!names_variable(value, i)) {
                // The first bad name gets the list of valid ones; after a good variable the
                // message shows the expected form instead.
                return invalid_statement(range, seen ? missing_variable_message
                                                     : "Valid variables in fstring are (capture, rule, self, this) ");
            } else {
                seen = true;
                inside = true;
                // Steps over the brace and the byte after it, which is known not to be "{".
                i += 2;
            }
        } else if (c == '}') {
            if (i == last) {
                return false;
            }
            // A doubled "}" is text even while a variable is open: f"{capture.x}}" leaves it open
            // and is refused after the loop.
            if (value[i + 1] == '}') {
                i += 2;
            } else if (!inside) {
                return invalid_statement(range,
                                         "Invalid fstring, missing '}' bracket of needs to be escaped as '}}'. ");
            } else {
                closed = true;
                inside = false;
                ++i;
            }
        } else {
            ++i;
        }
    }
    if (!seen) {
        return invalid_statement(range, no_variable_message);
    }
    // "closed" stays set after the first variable, so "inside" is what catches a later one left
    // open.
    if (!closed || inside) {
        return invalid_statement(range, missing_variable_message);
    }
    // Zero and the two negative codes are refusals; any other result accepts the value.
    switch (check_fstring_pattern(std::string(value))) {
    case -2:
        return invalid_statement(range, "Invalid fstring, invalid keywords:");
    case -1:
        return invalid_statement(range, "Invalid fstring, has invalid keyword:");
    case 0:
        return invalid_statement(range, "Invalid fstring, No variables found: ");
    default:
        return true;
    }
}

} // namespace detail

} // namespace nox::compiler::parser::action
