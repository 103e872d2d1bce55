#include "foundation/attribute_pairs.hpp"

#include <string_view>

namespace nox {

namespace {

AttributePairs parse_pairs(std::string_view text)
{
    AttributePairs pairs;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view const piece = text.substr(start, end - start);
        std::size_t const equals = piece.find('=');
        if (equals != std::string_view::npos) {
            pairs.emplace_back(std::string(piece.substr(0, equals)), std::string(piece.substr(equals + 1)));
        }
        start = end + 1;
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
    if (length <= 0 || text == nullptr) {
        return {};
    }
    return parse_pairs(std::string_view(text, static_cast<std::size_t>(length)));
}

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
