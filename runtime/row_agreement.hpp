#pragma once
// Whether the rows of a compiled domain agree with one another. A file whose
// rows each read well may still have lost some (a map emptied, a lexicon or
// the rule rows deleted); loaded as it is, it would run without those rules
// or lexicon entries and say nothing. The rows that tell:
//   - each rule names the concept ids it matches and captures: the concept
//     map must name them all, and the capture map every captured name;
//   - "lexicon_info" counts the entries of each lexicon: a lexicon it counts
//     must have its row;
//   - each rule row has its candidate-filter ("bitset_") row: a filter row
//     must have its rule row.

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace nox {

class DomainFacade;

// A row that disagrees with the others, and how.
struct RowDisagreement {
    std::string row;
    std::string reason;
};

// The first disagreement between the rows read into `facade` (its rules,
// lexicons, concept map and the lexicon information under "dom" /
// "lexicons"), the capture names of the capture map, and the rows of `db`;
// nothing when they agree. A domain without rules or lexicons agrees.
std::optional<RowDisagreement> find_row_disagreement(DomainFacade const& facade, std::shared_ptr<sqlite3> const& db,
                                                     std::set<std::string> const& capture_names);

} // namespace nox
