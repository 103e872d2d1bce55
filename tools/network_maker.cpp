/*
 * Grows a trie of labelled paths and turns it into a finished network. Texts become numbers
 * through the two symbol tables, and step looks each pair up in arcs_ to reuse an existing arc or
 * grow a new one; add_path and add_entry are chains of such steps. The working network carries no
 * symbol tables, so network and finish attach them to the copies they return, and building can go
 * on afterwards.
 */
#include "tools/network_maker.hpp"

#include "tools/lexicon_table.hpp"

#include <fst/encode.h>

#include "core-afst/src/network_algorithms.hpp"

#include <vector>

namespace tools {

NetworkMaker::NetworkMaker()
{
    // Adding a known text returns its existing number, so "eps" passed later still means 0, the
    // epsilon label.
    for (fst::SymbolTable* table : {&inputs_, &outputs_}) {
        table->AddSymbol("eps", 0);
        table->AddSymbol("EPS", 1);
    }
    // The first state gets number 0, which start() relies on.
    network_.AddState();
    network_.SetStart(0);
}

void NetworkMaker::add_arc(int from, std::string const& input, std::string const& output, int to)
{
    auto const in = inputs_.AddSymbol(input);
    auto const out = outputs_.AddSymbol(output);
    network_.AddArc(from, fst::StdArc(static_cast<int>(in), static_cast<int>(out), fst::TropicalWeight::One(), to));
    // emplace keeps an earlier target for the same key, so a parallel arc enters the network but
    // step goes on following the first.
    arcs_.emplace(std::make_tuple(from, in, out), to);
}

int NetworkMaker::step(int from, std::string const& input, std::string const& output)
{
    auto const key = std::make_tuple(from, inputs_.AddSymbol(input), outputs_.AddSymbol(output));
    auto const found = arcs_.find(key);
    if (found != arcs_.end()) {
        return found->second;
    }
    int const to = add_state();
    add_arc(from, input, output, to);
    return to;
}

int NetworkMaker::add_path(std::vector<std::string> const& inputs, std::vector<std::string> const& outputs)
{
    int state = start();
    // Outputs beyond the last input are dropped.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        state = step(state, inputs[i], i < outputs.size() ? outputs[i] : std::string("eps"));
    }
    set_final(state);
    return state;
}

void NetworkMaker::add_entry(std::string const& form, std::string const& analysis)
{
    std::size_t const plus = analysis.find('+');
    std::string const stem = analysis.substr(0, plus);
    std::vector<std::string> const letters = code_points(form);
    std::vector<std::string> const stem_letters = code_points(stem);
    // Copying stops at the first difference: "went" with "go+V-Past" agrees on 0 letters, so the
    // EPS arc writes "go+V-Past" as one symbol.
    std::size_t agree = 0;
    while (agree < letters.size() && agree < stem_letters.size() && letters[agree] == stem_letters[agree]) {
        ++agree;
    }
    std::string tail;
    for (std::size_t i = agree; i < stem_letters.size(); ++i) {
        tail += stem_letters[i];
    }
    if (plus != std::string::npos) {
        tail += analysis.substr(plus);
    }
    int state = start();
    for (std::size_t i = 0; i < letters.size(); ++i) {
        state = step(state, letters[i], i < agree ? letters[i] : std::string("eps"));
    }
    set_final(step(state, "EPS", tail.empty() ? std::string("eps") : tail));
}

std::shared_ptr<nox::afst::Network> NetworkMaker::network() const
{
    auto copy = std::make_shared<nox::afst::Network>(network_);
    copy->SetInputSymbols(&inputs_);
    copy->SetOutputSymbols(&outputs_);
    return copy;
}

nox::afst::Network NetworkMaker::finish(bool determinise) const
{
    nox::afst::Network network = network_;
    fst::EncodeMapper<fst::StdArc> encoder(fst::kEncodeLabels, fst::ENCODE);
    fst::Encode(&network, &encoder);
    if (determinise) {
        nox::afst::Network deterministic;
        fst::Determinize(network, &deterministic);
        network = deterministic;
    }
    // Minimize needs deterministic input, so arcs that repeat a label pair from one state call for
    // determinise.
    fst::Minimize(&network);
    // The same encoder must decode, as it holds the table of pairs.
    fst::Decode(&network, encoder);
    network.SetInputSymbols(&inputs_);
    network.SetOutputSymbols(&outputs_);
    return network;
}

} // namespace tools
