/*
 * Builds word-to-analysis networks with the network maker and wraps them for lookup, either
 * directly from memory or after a round trip through a stream.
 */
#include "support/lexicon_network.hpp"

#include <sstream>
#include <stdexcept>

namespace velmor_test {

std::shared_ptr<nox::afst::AFst> NetworkMaker::loaded(bool minimise) const
{
    nox::afst::Network const network = minimise ? finish(false) : *this->network();
    std::stringstream file;
    network.Write(file, fst::FstWriteOptions("lexicon"));
    // Read returns a pointer the caller owns, or null on failure, so it goes straight into a
    // shared_ptr and is tested before use.
    std::shared_ptr<nox::afst::Network> read(nox::afst::Network::Read(file, fst::FstReadOptions("lexicon")));
    if (!read) {
        throw std::runtime_error("lexicon network could not be read back");
    }
    return std::make_shared<nox::afst::AFst>(read);
}

std::shared_ptr<nox::afst::Network> lexicon_network(LexiconEntries const& entries)
{
    NetworkMaker maker;
    for (auto const& [word, analysis] : entries) {
        maker.add_entry(word, analysis);
    }
    return maker.network();
}

std::shared_ptr<nox::afst::AFst> loaded_lexicon(LexiconEntries const& entries)
{
    return std::make_shared<nox::afst::AFst>(lexicon_network(entries));
}

} // namespace velmor_test
