#pragma once
// Small networks for lookup tests, made with the language-data tools'
// network maker (symbol tables laid out as the network builder lays them
// out: "eps" 0, "EPS" 1, then every other text in the order first used).

#include "core-afst/src/afst.hpp"
#include "tools/lexicon_table.hpp"
#include "tools/network_maker.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmor_test {

using tools::code_points;

class NetworkMaker : public tools::NetworkMaker {
public:
    // The network with its symbol tables, minimised when asked (the builder
    // hands out minimal networks), written out and read back: a network read
    // from a file lays its states out in order, as the engine's loaded
    // lexicons have them.
    std::shared_ptr<nox::afst::AFst> loaded(bool minimise) const;
};

// A lexicon word -> analysis per entry, each added with add_entry.
using LexiconEntries = std::vector<std::pair<std::string, std::string>>;
std::shared_ptr<nox::afst::Network> lexicon_network(LexiconEntries const& entries);
// The same, loaded as the lookups take it.
std::shared_ptr<nox::afst::AFst> loaded_lexicon(LexiconEntries const& entries);

} // namespace velmor_test
