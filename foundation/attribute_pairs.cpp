/*
 * Turns attribute text into ordered pairs through the shared parse_pairs, finds a key by scanning
 * from the front, and writes pairs back in the same form, the vector inserter relying on the one
 * for a single pair.
 */
#include "foundation/attribute_pairs.hpp"

#include "foundation/string_utils.hpp"

#include <string_view>

namespace nox {

namespace {

AttributePairs parse_pairs(std::string_view text)
{
    AttributePairs pairs;
    if (text.empty()) {
        return pairs;
    }
    std::vector<std::string> pieces;
    nox::string::split_vector(pieces, text, ';', false);
    for (std::string const& piece : pieces) {
        // Searching for the first '=' leaves later ones in the value: "a=1;b;c=x=y" gives (a, 1)
        // and (c, x=y).
        std::size_t const equals = piece.find('=');
        if (equals != std::string::npos) {
            pairs.emplace_back(piece.substr(0, equals), piece.substr(equals + 1));
        }
    }
    return pairs;
}

} // namespace

AttributePairs string2attributes(std::string const& text)
{
    return parse_pairs(text);
}

AttributePairs string2attributes(char const* text, int length)
{
    // Tested before the cast, because a negative length would become a huge size_t.
    if (length <= 0 || text == nullptr) {
        return {};
    }
    return parse_pairs(std::string_view(text, static_cast<std::size_t>(length)));
}

// A match is returned as a reference into `pairs`, valid only while that vector lives unchanged.
std::string const& get_attribute(AttributePairs const& pairs, std::string const& key)
{
    static std::string const empty;
    for (auto const& pair : pairs) {
        if (pair.first == key) {
            return pair.second;
        }
    }
    return empty;
}

} // namespace nox

namespace std {

ostream& operator<<(ostream& out, pair<string, string> const& pair)
{
    return out << pair.first << '=' << pair.second;
}

ostream& operator<<(ostream& out, vector<pair<string, string>> const& pairs)
{
    char const* separator = "";
    for (auto const& pair : pairs) {
        out << separator << pair;
        separator = ";";
    }
    return out;
}

} // namespace std
