#pragma once
// The lexicon entries of one input type, gathered from every lexicon
// statement of the compilation until the lexicon build turns them into one
// network.

#include "compiler/builder/json_tables.hpp"
#include "foundation/attribute_pairs.hpp"

#include <map>
#include <string>

namespace nox::compiler {

struct EntryCache {
    // Entry text to entry; equal texts in the order they were added.
    std::multimap<std::string, EntryInfo> entries;
    // The options of the last lexicon statement cached here.
    nox::AttributePairs options;
};

} // namespace nox::compiler
