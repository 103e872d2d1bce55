/*
 * Finds the closest known name for a misspelt one by comparing edit distances, after first looking
 * for a match that differs only in case.
 */
#include "compiler/frontend/nearest_name.hpp"

#include "foundation/case_folding.hpp"
#include "foundation/string_utils.hpp"

#include <algorithm>
#include <cstdint>

namespace nox::compiler {

// Keeps a single row: before pass i, row[j] is the distance from the first i-1 bytes of a to the
// first j of b. "diagonal" saves the value that row[j-1] had before it was overwritten.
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
    // Candidates are not lowered below, so without this pass "FOO" could lose "Foo" to an earlier
    // "fob", both one edit from "foo".
    for (auto const candidate : known) {
        if (nox::string::iequals(candidate, name)) {
            return std::string(candidate);
        }
    }
    std::string const lower = nox::string::to_lower(name);
    std::string_view nearest;
    std::size_t best = SIZE_MAX;
    for (auto const candidate : known) {
        std::size_t const distance = edit_distance(lower, candidate);
        // Strictly less keeps the first of equals.
        if (distance < best) {
            best = distance;
            nearest = candidate;
        }
    }
    return std::string(nearest);
}

} // namespace nox::compiler
