#pragma once
// A finished network in the read-only form the walkers use: the network plus
// the text of every input and output label and the finality of every state,
// copied once so that the inner loops only index vectors.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core-afst/src/network.hpp"

namespace nox::afst {

class AFst {
public:
    // Takes a share of the network and copies its label texts and final
    // states. Throws nox::Exception for a null network and for a network
    // without an input or an output symbol table, AFSTException for a
    // network OpenFst marked as failed.
    explicit AFst(std::shared_ptr<Network> network);

    // The text of an input (output) label; the empty text for a label the
    // table does not cover (encoded labels from 0x80000000 up included).
    std::string const& input_text(Label label) const
    {
        auto const index = label_bits(label);
        return index < input_texts.size() ? input_texts[index] : empty_text();
    }
    std::string const& output_text(Label label) const
    {
        auto const index = label_bits(label);
        return index < output_texts.size() ? output_texts[index] : empty_text();
    }
    bool is_final(StateId state) const
    {
        auto const index = static_cast<std::uint32_t>(state);
        return index < final_states.size() && final_states[index];
    }

    // Never changed through this object.
    std::shared_ptr<Network> const network;
    // Entry k: the input (output) table's text for key k, empty when the key
    // has no symbol. One entry per key up to the table's highest key (for a
    // table whose keys are spread far wider than its symbols: one entry per
    // symbol).
    std::vector<std::string> input_texts;
    std::vector<std::string> output_texts;
    // Entry s: state s has a final weight other than the tropical zero.
    std::vector<bool> final_states;
    // Set to -1; free for the users of the network.
    std::int64_t reserved = -1;

private:
    static std::string const& empty_text();
};

} // namespace nox::afst
