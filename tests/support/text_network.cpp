/*
 * Builds a small network in memory: arc and final_state first create the states up to the ones
 * they name, path chains arcs through new ones, and network returns a copy carrying both symbol
 * tables.
 */
#include "support/text_network.hpp"

namespace velmor_test {

TextNetwork::TextNetwork() : network_(std::make_shared<nox::afst::Network>())
{
    input_.AddSymbol("eps", 0);
    output_.AddSymbol("eps", 0);
    network_->AddState();
    network_->SetStart(0);
}

void TextNetwork::reach(int state)
{
    while (network_->NumStates() <= state) {
        network_->AddState();
    }
}

std::uint32_t TextNetwork::symbol(std::string const& text)
{
    return static_cast<std::uint32_t>(input_.AddSymbol(text));
}

TextNetwork& TextNetwork::arc(int from, int to, std::string const& input)
{
    return arc(from, to, symbol(input));
}

TextNetwork& TextNetwork::arc(int from, int to, std::uint32_t label)
{
    reach(std::max(from, to));
    network_->AddArc(from, fst::StdArc(static_cast<fst::StdArc::Label>(label), 0, fst::StdArc::Weight::One(), to));
    return *this;
}

TextNetwork& TextNetwork::final_state(int state)
{
    reach(state);
    network_->SetFinal(state, fst::StdArc::Weight::One());
    return *this;
}

TextNetwork& TextNetwork::path(std::vector<std::string> const& inputs)
{
    int from = 0;
    for (std::string const& text : inputs) {
        // NumStates is the index the next new state gets, so the chain never runs into states made
        // before: on a fresh object two texts give arcs 0 to 1 and 1 to 2, and an empty list makes
        // state 0 final.
        int const to = network_->NumStates();
        arc(from, to, text);
        from = to;
    }
    return final_state(from);
}

std::shared_ptr<nox::afst::Network> TextNetwork::network() const
{
    auto copy = std::make_shared<nox::afst::Network>(*network_);
    copy->SetInputSymbols(&input_);
    copy->SetOutputSymbols(&output_);
    return copy;
}

} // namespace velmor_test
