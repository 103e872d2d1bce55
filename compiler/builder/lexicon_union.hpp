#pragma once
// The plain buckets of one lexicon and the network of its other entries
// united into the one stored network of the lexicon.

#include "compiler/builder/lexicon_dawg.hpp"
#include "compiler/builder/mapped_allocator.hpp"
#include "core-afst/src/network.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nox::compiler {

// A lexicon network in OpenFst's binary vector form with the symbol tables,
// as network rows hold it (read back as a nox::afst::Network), and its size.
struct StoredNetwork {
    std::vector<char, MappedAllocator<char, true>> bytes;
    std::uint64_t states = 0;
    std::uint64_t arcs = 0;
};

// Unites the buckets (in any order; their paths may share prefixes; their
// states in `states`) and the network of the other entries (may be null; its
// symbols are mapped by text, its weights must be One as the builder makes
// them). The plain entries' part is minimal, its arcs sorted by label and
// its states numbered in the order a walk in label order finishes them, and
// the labels follow the symbols' byte order (`symbols` is renumbered): the
// result is the same, byte for byte, however the entries were cut into
// buckets. Empties the buckets and `states`. Up to `threads` threads make
// the result's pages present.
StoredNetwork unite_lexicon_networks(std::vector<PlainBucket>& buckets, PlainStates& states,
                                     std::shared_ptr<nox::afst::Network> const& others, LexiconSymbols& symbols,
                                     std::size_t threads = 1);

} // namespace nox::compiler
