/*
 * Classifies and trims the text of lexicon entries. One switch decides which bytes make an entry a
 * pattern, and both has_wildcards forms loop over it, so they differ just in where they stop. The
 * raw-entry functions share one marker of three double quotes, and strip_raw_lexicon_entry leaves
 * the cutting to unquoted_lexicon_entry.
 */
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

std::string_view unquoted_lexicon_entry(std::string_view entry)
{
    auto const n = raw_quotes.size();
    if (entry.size() < n || entry.substr(0, n) != raw_quotes || entry.substr(entry.size() - n) != raw_quotes) {
        return entry;
    }
    // An entry of three to five quotes: the closing quotes overlap the opening ones.
    return entry.size() < 2 * n ? entry.substr(n) : entry.substr(n, entry.size() - 2 * n);
}

void strip_raw_lexicon_entry(std::string& entry)
{
    auto const text = unquoted_lexicon_entry(entry);
    // Unquoting removes at least three bytes, so equal sizes mean the entry was not raw.
    if (text.size() != entry.size()) {
        // The view points into entry's own buffer, so a separate string is built before entry is
        // overwritten.
        entry = std::string(text);
    }
}

} // namespace nox::compiler
