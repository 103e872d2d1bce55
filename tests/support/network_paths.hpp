#pragma once
// Reads a network's behaviour for tests: every accepted path as the pair
// (input text, output text), built from the labels' symbol texts. Labels 0
// ("eps") and 1 ("EPS") add nothing; a label the table lacks is written as
// "[" its 32-bit pattern in hexadecimal "]".

#include <cstddef>
#include <set>
#include <string>
#include <utility>

#include "core-afst/src/network.hpp"

namespace velmor_test {

using PathSet = std::set<std::pair<std::string, std::string>>;

// Paths of at most `max_arcs` arcs (epsilon arcs included) from the start
// to a final state.
PathSet network_paths(nox::afst::Network const& network, std::size_t max_arcs = 12);

// Input texts of those paths.
std::set<std::string> accepted_inputs(nox::afst::Network const& network, std::size_t max_arcs = 12);

} // namespace velmor_test
