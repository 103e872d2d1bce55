#include "lookup/word_lookup.hpp"

#include "foundation/exception.hpp"

#include <stdexcept>

namespace nox::afst {

std::shared_ptr<NetworkLabels const> make_network_labels(AFst const& network)
{
    return std::make_shared<NetworkLabels const>(network.input_texts, network.output_texts, network.final_states);
}

WordLookup::WordLookup(std::shared_ptr<Network> network, std::shared_ptr<ILookupConverter> converter)
    : WordLookup(std::make_shared<AFst>(std::move(network)), std::move(converter))
{
}

WordLookup::WordLookup(std::shared_ptr<AFst> network, std::shared_ptr<ILookupConverter> converter)
    : network_(std::move(network)), converter_(std::move(converter))
{
    if (network_) {
        labels_ = make_network_labels(*network_);
    }
}

NetworkLabels const& WordLookup::labels() const
{
    if (!labels_) {
        std::ostringstream message;
        message << "word lookup: no lexicon network was loaded for this lookup";
        throw nox::Exception(message);
    }
    return *labels_;
}

std::vector<std::string> WordLookup::up(std::string const& word)
{
    NetworkLabels const& labels = this->labels();
    results_.clear();
    if (converter_) {
        std::string const converted = (*converter_)(word);
        walker_.run(*network_->network, AFSTDefauldSymbolTraits(labels),
                    Utf8Input{converted.data(), converted.data() + converted.size()}, results_);
    } else {
        walker_.run(*network_->network, AFSTDefauldSymbolTraits(labels),
                    Utf8Input{word.data(), word.data() + word.size()}, results_);
    }
    return results_.take();
}

WordLookup::RangeResults WordLookup::up(char const* begin, char const* end, end_on_space) const
{
    if (end < begin) {
        throw std::out_of_range("Invalid utf-8 iterator position");
    }
    NetworkLabels const& labels = this->labels();
    RangeWalk walk;
    EndOffsetResultCollector results;
    walk.run(*network_->network, DefauldSymbolTraits(labels), Utf8Input{begin, end}, results);
    return results.take();
}

std::int64_t WordLookup::print_results(std::string const& word) { return LookupInterface::print_results(word); }

} // namespace nox::afst
