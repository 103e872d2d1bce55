/*
 * Counts the variables in a formatted value and refuses malformed or forbidden ones.
 * check_fstring_pattern finds each single-brace pair with a regular expression, passes it to the
 * hand-written scanner check_fstring_variable, and then searches it for forbidden words. The first
 * variable that fails decides the answer. Both expressions live in one static object that is built
 * once and afterwards only read.
 */
#include "compiler/frontend/fstring_check.hpp"

#include "foundation/regex_cache.hpp"
#include "foundation/regex_patterns.hpp"

#include <boost/regex.hpp>

#include <cstring>
#include <string_view>

namespace nox::compiler {

namespace {

// A brace pair around at least one byte that is no brace, not itself part of
// a doubled brace.
constexpr char variable_finder_pattern[] = R"((?<!\{)\{([^{}]+)\}(?!\}))";

struct Expressions {
    Regex variable_finder = qel_regex(variable_finder_pattern);
    Regex forbidden_words = qel_regex(script_word_pattern);
};

// The language guarantees that a local static is initialised once even when threads race, and it
// is ready for a caller that runs during static initialisation.
Expressions const& expressions()
{
    static Expressions const compiled;
    return compiled;
}

// Compiled while the library loads, so analysis threads never compile.
[[maybe_unused]] bool const expressions_compiled = (expressions(), true);

constexpr std::string_view variable_names[] = {"capture",   "rule",     "this",        "sentence",
                                               "normalize", "camelize", "initial_caps"};

constexpr bool is_delimiter(char c)
{
    return c == '(' || c == '.' || c == '[';
}

// [a-zA-Z0-9_]+ over the whole text.
bool is_identifier(std::string_view word)
{
    if (word.empty()) {
        return false;
    }
    for (char const c : word) {
        bool const ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Closing brackets are no delimiters, so a stray one stays in the word and is_identifier refuses
// it.
std::size_t find_delimiter(std::string_view text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        if (is_delimiter(text[i])) {
            return i;
        }
    }
    return std::string_view::npos;
}

} // namespace

bool is_fstring_variable_name(std::string_view name)
{
    for (auto const known : variable_names) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

bool check_fstring_variable(std::string const& variable)
{
    // The shortest names have four letters, so no valid variable is under five bytes. The test
    // also keeps the size() - 2 below from wrapping.
    if (variable.size() < 5 || variable.front() != '{' || variable.back() != '}') {
        return false;
    }
    // Positions are into `body`; its end is the closing brace.
    std::string_view const body(variable.data() + 1, variable.size() - 2);
    std::size_t const close = body.size();
    std::size_t const first = find_delimiter(body, 0);
    if (first == std::string_view::npos || !is_fstring_variable_name(body.substr(0, first))) {
        return false;
    }
    std::size_t position = first + 1;
    // Each turn takes one path element and moves `position` forward. For "{rule.meta[0].id}" the
    // name ends at 4, "meta" is read up to the "[" at 9, the "]" at 11 is followed by ".", and
    // "id" from 13 ends the path.
    while (true) {
        if (position >= close) {
            return true;
        }
        std::size_t const delimiter = find_delimiter(body, position);
        if (delimiter == std::string_view::npos) {
            return is_identifier(body.substr(position));
        }
        std::string_view const word = body.substr(position, delimiter - position);
        // An empty word is allowed because a second index, as in "a[0][1]", starts directly on its
        // "[".
        if (!word.empty() && !is_identifier(word)) {
            return false;
        }
        char const c = body[delimiter];
        if (c == '.') {
            position = delimiter + 1;
            if (position == close) {
                return false;
            }
            continue;
        }
        // "(" ... ")" or "[" ... "]", contents not examined.
        char const closing = c == '(' ? ')' : ']';
        std::size_t const end = body.find(closing, delimiter + 1);
        if (end == std::string_view::npos) {
            return false;
        }
        std::size_t const after = end + 1;
        if (after == close) {
            return true;
        }
        // A ")" here closes the bracket opened by an earlier delimiter, as in "{normalize(x[0])}".
        char const next = body[after];
        if (next == ')' || next == '.') {
            position = after + 1;
        } else if (next == '[') {
            position = after;
        } else {
            return false;
        }
    }
}

int check_fstring_pattern(std::string const& value)
{
    if (std::memchr(value.data(), '{', value.size()) == nullptr) {
        return 0;
    }
    try {
        auto const& compiled = expressions();
        boost::regex const& finder = compiled.variable_finder.native();
        boost::regex const& forbidden = compiled.forbidden_words.native();
        int count = 0;
        boost::smatch match;
        auto position = value.cbegin();
        std::string variable;
        // After the first match a byte exists before `position`, and the flag lets the look-behind
        // read it. A match is at least three bytes long, so the loop always advances.
        // "{{rule.id}}" has no match and counts 0.
        while (boost::regex_search(position, value.cend(), match, finder,
                                   position == value.cbegin() ? boost::match_default : boost::match_prev_avail)) {
            variable.assign(match[0].first, match[0].second);
            if (!check_fstring_variable(variable)) {
                return -2;
            }
            // The scanner skips what stands between brackets, so this search is what examines that
            // text.
            if (boost::regex_search(variable, forbidden)) {
                return -1;
            }
            ++count;
            position = match[0].second;
        }
        return count;
    } catch (std::exception const&) {
        return -2;
    }
}

} // namespace nox::compiler
