#pragma once
// Small networks written arc by arc for tests of the walkers that read
// label texts or raw label numbers: the token encoder's patterns, rule and
// prefilter networks, corrupt rows. State 0 is the start; states are made as
// arcs name them. Input labels are given as texts (entered into the input
// symbol table, key 0 being "eps") or as raw 32-bit label numbers; every
// output label is "eps".

#include "core-afst/src/network.hpp"

#include <fst/symbol-table.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmor_test {

class TextNetwork {
public:
    TextNetwork();

    TextNetwork& arc(int from, int to, std::string const& input);
    TextNetwork& arc(int from, int to, std::uint32_t label);
    TextNetwork& final_state(int state);
    // A chain of new states from the start over the texts, its last state
    // final.
    TextNetwork& path(std::vector<std::string> const& inputs);
    // The key of an input text (entered when new).
    std::uint32_t symbol(std::string const& text);

    std::shared_ptr<nox::afst::Network> network() const;

private:
    void reach(int state);

    std::shared_ptr<nox::afst::Network> network_;
    fst::SymbolTable input_{"input"};
    fst::SymbolTable output_{"output"};
};

} // namespace velmor_test
