#include "support/lexicon_network.hpp"

#include "foundation/unicode.hpp"

#include <fst/encode.h>
#include <fst/minimize.h>

#include <sstream>
#include <stdexcept>

namespace velmor_test {

NetworkMaker::NetworkMaker()
{
    for (fst::SymbolTable* table : {&inputs_, &outputs_}) {
        table->AddSymbol("eps", 0);
        table->AddSymbol("EPS", 1);
    }
    network_.AddState();
    network_.SetStart(0);
}

int NetworkMaker::add_state()
{
    return network_.AddState();
}

void NetworkMaker::add_arc(int from, std::string const& input, std::string const& output, int to)
{
    auto const in = inputs_.AddSymbol(input);
    auto const out = outputs_.AddSymbol(output);
    network_.AddArc(from, fst::StdArc(static_cast<int>(in), static_cast<int>(out), fst::TropicalWeight::One(), to));
    first_arcs_.emplace(std::make_tuple(from, in, out), to);
}

void NetworkMaker::set_final(int state, float weight)
{
    network_.SetFinal(state, fst::TropicalWeight(weight));
}

int NetworkMaker::add_path(std::vector<std::string> const& inputs, std::vector<std::string> const& outputs)
{
    int state = start();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::string const& output = i < outputs.size() ? outputs[i] : std::string("eps");
        auto const found = first_arcs_.find(std::make_tuple(state, inputs_.Find(inputs[i]), outputs_.Find(output)));
        int next = found == first_arcs_.end() ? -1 : found->second;
        if (next < 0) {
            next = add_state();
            add_arc(state, inputs[i], output, next);
        }
        state = next;
    }
    set_final(state);
    return state;
}

void NetworkMaker::add_word(std::string const& word, std::string const& analysis)
{
    std::size_t const plus = analysis.find('+');
    std::string const stem = analysis.substr(0, plus);
    std::vector<std::string> const letters = characters(word);
    std::vector<std::string> const stem_letters = characters(stem);
    std::vector<std::string> outputs;
    std::size_t agree = 0;
    while (agree < letters.size() && agree < stem_letters.size() && letters[agree] == stem_letters[agree]) {
        outputs.push_back(letters[agree]);
        ++agree;
    }
    std::string tail;
    for (std::size_t i = agree; i < stem_letters.size(); ++i) {
        tail += stem_letters[i];
    }
    if (plus != std::string::npos) {
        tail += analysis.substr(plus);
    }
    outputs.resize(letters.size(), "eps");
    std::vector<std::string> inputs = letters;
    inputs.push_back("EPS");
    outputs.push_back(tail.empty() ? "eps" : tail);
    add_path(inputs, outputs);
}

std::shared_ptr<fst::StdVectorFst> NetworkMaker::network() const
{
    auto copy = std::make_shared<fst::StdVectorFst>(network_);
    copy->SetInputSymbols(&inputs_);
    copy->SetOutputSymbols(&outputs_);
    return copy;
}

std::shared_ptr<nox::afst::AFst> NetworkMaker::loaded(bool minimise) const
{
    nox::afst::Network network = network_;
    if (minimise) {
        fst::EncodeMapper<fst::StdArc> encoder(fst::kEncodeLabels, fst::ENCODE);
        fst::Encode(&network, &encoder);
        fst::Minimize(&network);
        fst::Decode(&network, encoder);
    }
    network.SetInputSymbols(&inputs_);
    network.SetOutputSymbols(&outputs_);
    std::stringstream file;
    network.Write(file, fst::FstWriteOptions("lexicon"));
    std::shared_ptr<nox::afst::Network> read(nox::afst::Network::Read(file, fst::FstReadOptions("lexicon")));
    if (!read) {
        throw std::runtime_error("lexicon network could not be read back");
    }
    return std::make_shared<nox::afst::AFst>(read);
}

std::vector<std::string> characters(std::string const& word)
{
    std::vector<std::string> out;
    char const* it = word.data();
    char const* const end = it + word.size();
    while (it != end) {
        char const* const from = it;
        nox::string::unicode::next(it, end);
        out.emplace_back(from, it);
    }
    return out;
}

std::shared_ptr<fst::StdVectorFst> lexicon_network(LexiconEntries const& entries)
{
    NetworkMaker maker;
    for (auto const& [word, analysis] : entries) {
        maker.add_word(word, analysis);
    }
    return maker.network();
}

std::shared_ptr<nox::afst::AFst> loaded_lexicon(LexiconEntries const& entries)
{
    return std::make_shared<nox::afst::AFst>(lexicon_network(entries));
}

} // namespace velmor_test
