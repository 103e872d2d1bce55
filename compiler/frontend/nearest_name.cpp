#include "compiler/frontend/nearest_name.hpp"

#include <algorithm>
#include <cstdint>

namespace nox::compiler {

namespace {

std::string lower_ascii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

} // namespace

std::size_t edit_distance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t const above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string nearest_name(std::string_view name, std::vector<std::string_view> const& known)
{
    std::string const lower = lower_ascii(name);
    for (auto const candidate : known) {
        if (lower_ascii(candidate) == lower) {
            return std::string(candidate);
        }
    }
    std::string_view nearest;
    std::size_t best = SIZE_MAX;
    for (auto const candidate : known) {
        std::size_t const distance = edit_distance(lower, candidate);
        if (distance < best) {
            best = distance;
            nearest = candidate;
        }
    }
    return std::string(nearest);
}

} // namespace nox::compiler
