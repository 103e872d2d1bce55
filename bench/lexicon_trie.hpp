#pragma once
// Generated lexicons for the lookup benchmarks: invented stems and networks
// built path by path with prefix sharing, laid out as loaded lexicon files
// are.

#include "core-afst/src/afst.hpp"

#include <fst/encode.h>
#include <fst/minimize.h>
#include <fst/symbol-table.h>
#include <fst/vector-fst.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace velmor_bench {

// Syllables to invent stems from: each syllable an onset, a nucleus and a
// coda drawn in that order.
struct Syllables {
    std::vector<char const*> onsets;
    std::vector<char const*> nuclei;
    std::vector<char const*> codas;

    std::string invent(std::mt19937& random, int count) const
    {
        std::string stem;
        for (int i = 0; i < count; ++i) {
            stem += onsets[random() % onsets.size()];
            stem += nuclei[random() % nuclei.size()];
            stem += codas[random() % codas.size()];
        }
        return stem;
    }
};

// A network built path by path from the start state; a step reuses the arc
// its state already has with the same input and output, so paths share
// their prefixes. Symbol tables as the builder lays them out ("eps" 0,
// "EPS" 1).
class TrieMaker {
public:
    TrieMaker()
    {
        for (fst::SymbolTable* table : {&inputs_, &outputs_}) {
            table->AddSymbol("eps", 0);
            table->AddSymbol("EPS", 1);
        }
        network_.AddState();
        network_.SetStart(0);
    }

    int start() const { return 0; }

    // The state an arc input:output leads to from `state`.
    int step(int state, std::string const& input, std::string const& output)
    {
        auto const in = inputs_.AddSymbol(input);
        auto const out = outputs_.AddSymbol(output);
        auto const key = std::make_tuple(state, in, out);
        auto const found = edges_.find(key);
        if (found != edges_.end()) {
            return found->second;
        }
        int const next = network_.AddState();
        network_.AddArc(state,
                        fst::StdArc(static_cast<int>(in), static_cast<int>(out), fst::TropicalWeight::One(), next));
        edges_.emplace(key, next);
        return next;
    }

    void set_final(int state) { network_.SetFinal(state, fst::TropicalWeight::One()); }

    // The network with its symbol tables, minimised when asked (the builder
    // hands out minimal networks), written out and read back: a network read
    // from a file lays its states out in order, as the engine's loaded
    // lexicons have them.
    std::shared_ptr<nox::afst::AFst> finish(bool minimise)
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
        std::shared_ptr<nox::afst::Network> loaded(nox::afst::Network::Read(file, fst::FstReadOptions("lexicon")));
        if (!loaded) {
            throw std::runtime_error("lexicon network could not be read back");
        }
        return std::make_shared<nox::afst::AFst>(loaded);
    }

private:
    nox::afst::Network network_;
    fst::SymbolTable inputs_;
    fst::SymbolTable outputs_;
    std::map<std::tuple<int, std::int64_t, std::int64_t>, int> edges_;
};

} // namespace velmor_bench
