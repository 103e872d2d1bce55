#include "compiler/driver/lexicon_entry_text.hpp"

#include "foundation/string_utils.hpp"

namespace nox::compiler {

namespace {

constexpr std::string_view raw_quotes = R"(""")";

constexpr bool is_wildcard(char c) noexcept
{
    switch (c) {
    case '(':
    case '*':
    case '+':
    case '.':
    case '?':
    case '[':
    case '\\':
    case '{':
    case '|':
        return true;
    default:
        return false;
    }
}

} // namespace

bool has_wildcards(char const* text)
{
    if (text == nullptr) {
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (is_wildcard(*text)) {
            return true;
        }
    }
    return false;
}

bool has_wildcards(std::string_view text)
{
    for (char const c : text) {
        if (is_wildcard(c)) {
            return true;
        }
    }
    return false;
}

bool is_raw_lexicon_entry(std::string const& entry)
{
    return nox::string::starts_with(entry, raw_quotes) && nox::string::ends_with(entry, raw_quotes);
}

void strip_raw_lexicon_entry(std::string& entry)
{
    if (!is_raw_lexicon_entry(entry)) {
        return;
    }
    auto const n = raw_quotes.size();
    // An entry of three to five quotes: the closing quotes overlap the opening ones.
    entry = entry.size() < 2 * n ? entry.substr(n) : entry.substr(n, entry.size() - 2 * n);
}

} // namespace nox::compiler
