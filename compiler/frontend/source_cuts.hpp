#pragma once
// Where a large source can be cut so that its pieces parse on threads of
// their own: at the start of a line that follows a statement's closing ";"
// at the top level (outside comments, quotes and brackets). The scan only
// proposes; the parse of the pieces confirms (each piece must read to its
// end without an error), so a scan misled by an odd text costs time, never
// a different result.

#include "compiler/driver/source_range.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace nox::compiler {

struct SourceCuts {
    // Where the pieces after the first start, in text order; each knows its
    // line as a walk from the start would.
    std::vector<SourceIterator> cuts;
    // Per piece, the entry room (entry_room) of each lexicon statement body
    // the scan met in it, in text order.
    std::vector<std::vector<std::size_t>> rooms;
};

// Up to `parts` - 1 cuts in `source`, about source.size() / parts bytes
// apart. No cut when `parts` < 2 or no line qualifies.
SourceCuts cut_source(std::string const& source, std::size_t parts);

// The room to reserve for the entries of a lexicon statement body that
// starts at `first`: its commas up to the first "}" (or `last`), plus one.
// Only a guide (an escaped "}" ends the count early); a body of bare commas
// gets at most one entry per two bytes.
std::size_t entry_room(std::string::const_iterator first, std::string::const_iterator last);

} // namespace nox::compiler
