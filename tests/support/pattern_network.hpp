#pragma once
// Fixture factory for lexicon tests: networks built from text with the
// builder and the pattern parser, as the library itself builds them.
//
//   auto net = velmor_test::network_from_lines({"walks:walk[+V+3sg]", "walk:walk[+V]"});
//
// Each line (or compact pattern) becomes one rule; the rules are united and
// the network is built with optimisation. The network carries the builder's
// symbol tables "lower" and "upper".

#include "core-afst/src/afst.hpp"
#include "core-afst/src/network.hpp"

#include <memory>
#include <string>
#include <vector>

namespace velmor_test {

// Pattern lines as push_arcs_line reads them ("input:output", "regex:..."),
// one rule each. Throws std::runtime_error naming the line when a line is
// empty or malformed.
std::shared_ptr<nox::afst::Network> network_from_lines(std::vector<std::string> const& lines, bool optimise = true);

// Compact patterns as add_formatted_string reads them (output side "eps").
std::shared_ptr<nox::afst::Network> network_from_patterns(std::vector<std::string> const& patterns,
                                                          bool optimise = true);

// The same, wrapped read-only for the walkers.
std::shared_ptr<nox::afst::AFst> afst_from_lines(std::vector<std::string> const& lines, bool optimise = true);

} // namespace velmor_test
