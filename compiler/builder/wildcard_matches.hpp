#pragma once
// How many lexicon keys each of many wildcard patterns matches, in one pass
// over the keys. Testing every pattern against every key costs patterns x
// keys regular-expression matches; most patterns hold a literal text that
// every match contains, so one Aho-Corasick walk of each key over those
// texts leaves only the keys that hold a pattern's text to be tested against
// that pattern.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nox::compiler {

// A literal text every whole match of the lexicon entry pattern `pattern`
// contains: its longest run of plain bytes outside groups and classes whose
// last byte no quantifier follows. Empty when there is none, or when the
// pattern has alternatives anywhere.
std::string required_factor(std::string const& pattern);

// For pattern i (with the non-empty required factor factors[i]), how many of
// `keys` satisfy matches(i, key), testing only the keys that contain the
// factor. Keys are taken in order; each occurrence counts. With `parts` > 1
// ranges of keys are counted on threads of their own (`matches` must be
// safe to call from several threads) and the counts added up.
std::vector<std::int64_t> count_factor_matches(std::vector<std::string> const& factors,
                                               std::vector<std::string const*> const& keys,
                                               std::function<bool(std::size_t, std::string const&)> const& matches,
                                               std::size_t parts = 1);

} // namespace nox::compiler
