#pragma once
// The network type every part of the finite-state store works with, and the
// checks around OpenFst calls.

#include <cstdint>
#include <memory>
#include <string>

#include <fst/arc.h>
#include <fst/vector-fst.h>

namespace nox::afst {

// OpenFst's standard arc: tropical weight over float, 32-bit signed labels.
using Arc = fst::StdArc;
using Network = fst::VectorFst<Arc>;
using Label = Arc::Label;
using StateId = Arc::StateId;

// Label values are 32-bit patterns: the encoded kinds from 0x80000000 up are
// negative as OpenFst labels. Compare and index through this unsigned view.
inline std::uint32_t label_bits(Label label) {
    return static_cast<std::uint32_t>(label);
}

// The one 32-bit pattern no arc may carry: OpenFst's "no label" value.
constexpr std::uint32_t reserved_label_bits = 0xFFFFFFFFu;

// Converts a label given as a 64-bit number (either the unsigned 32-bit
// pattern or its signed reading) to an OpenFst label. Throws nox::Exception
// for numbers outside 32 bits and for 0xFFFFFFFF, which OpenFst reserves.
Label to_label(std::int64_t value);

// Raises AFSTException when OpenFst marked the network as failed.
void check_network(fst::Fst<Arc> const& network, std::string const& operation);

} // namespace nox::afst
