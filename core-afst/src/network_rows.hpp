#pragma once
// Network rows: a FILES row whose DATA is one network in OpenFst's binary
// format (header, input and output symbol tables, states and arcs; no framing
// of our own) and whose ATTRIBUTES is the network's attribute pair text. The
// compiler writes lexicon, rule and candidate-filter networks this way; the
// domain runtime reads them back.
//
// Keys are matched exactly (see files_store.hpp). A row that is missing, empty
// or not a readable network reads back as a null network, never an exception.

#include "core-afst/src/files_store.hpp"
#include "core-afst/src/network.hpp"
#include "foundation/attribute_pairs.hpp"

#include <memory>
#include <string>
#include <utility>

namespace nox::afst {
class Builder;
}

namespace nox::afst::serialization {

using StoredNetwork = nox::afst::Network;

// Builds the builder's network with optimisation and stores it with both
// symbol tables. A network that cannot be written throws std::runtime_error
// "Could not save to stream." and nothing is stored; the insert's failures
// (files_store.hpp) pass through.
void store_fsm(std::shared_ptr<nox::afst::Builder> builder, std::shared_ptr<sqlite3> db, std::string const& key,
               std::string const& attributes);
// The same with the attributes given as pairs (written "k=v;k=v").
void store_fsm(std::shared_ptr<nox::afst::Builder> builder, std::shared_ptr<sqlite3> db, std::string const& key,
               nox::AttributePairs const& attributes);
// Stores a ready network as it is (no build, no optimisation), with whatever
// symbol tables it carries. A network marked as failed by OpenFst, or a failed
// write, throws "Could not save to stream." and nothing is stored.
void store_fsm(StoredNetwork const& network, std::shared_ptr<sqlite3> db, std::string const& key,
               std::string const& attributes);

// The stored network of a key; null when there is no row, the row's DATA is
// empty, or the data is no consistent network of the standard arc type
// (wrong magic or type, truncated, counts or arc targets out of range).
std::shared_ptr<StoredNetwork> get_fsm(std::shared_ptr<sqlite3> const& db, std::string const& key);
// The row's attribute text beside the network (null as for get_fsm; a row
// with empty DATA still gives its attribute text).
std::pair<std::string, std::shared_ptr<StoredNetwork>> get_fsm_attr(std::shared_ptr<sqlite3> const& db,
                                                                    std::string const& key);

} // namespace nox::afst::serialization
