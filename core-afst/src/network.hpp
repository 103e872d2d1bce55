#pragma once
// The network type every part of the finite-state store works with, and the
// checks around OpenFst calls.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "core-afst/src/network_fwd.hpp"

#include <fst/arc.h>
#include <fst/vector-fst.h>

namespace nox::afst {

// OpenFst's standard arc: tropical weight over float, 32-bit signed labels.
using Arc = fst::StdArc;
using Label = Arc::Label;
using StateId = Arc::StateId;

// Label values are 32-bit patterns: the encoded kinds from 0x80000000 up are
// negative as OpenFst labels. Compare and index through this unsigned view.
inline std::uint32_t label_bits(Label label)
{
    return static_cast<std::uint32_t>(label);
}

// The one 32-bit pattern no arc may carry: OpenFst's "no label" value.
constexpr std::uint32_t reserved_label_bits = 0xFFFFFFFFu;

// Converts a label given as a 64-bit number (either the unsigned 32-bit
// pattern or its signed reading) to an OpenFst label. Throws nox::Exception
// for numbers outside 32 bits and for 0xFFFFFFFF, which OpenFst reserves.
Label to_label(std::int64_t value);

// Reads a network in OpenFst's binary format (header and symbol tables from
// the data) with OpenFst's reader, after checking that every length and
// count in the data fits into the bytes there are. Null, with nothing logged,
// when the data are no vector network of the standard arc, are cut short or
// damaged (counts, lengths, arc targets or the start state out of range), or
// OpenFst marks the result as failed. Network files and network rows are
// both read this way.
std::shared_ptr<Network> read_network(char const* data, std::size_t size, std::string const& source);
// The same for the whole rest of a stream.
std::shared_ptr<Network> read_network(std::istream& in, std::string const& source);

// The texts of the output symbol table of the network in the rest of `in`,
// in the table's order, read from the header and the symbol tables alone:
// the states and arcs are neither read nor checked. Empty when the network
// has no output table. False, `texts` untouched, when the data are no vector
// network of the standard arc or a length or count in the part read runs
// past their end.
bool read_output_texts(std::istream& in, std::vector<std::string>& texts);

// Raises AFSTException when OpenFst marked the network as failed.
void check_network(fst::Fst<Arc> const& network, std::string const& operation);

} // namespace nox::afst
