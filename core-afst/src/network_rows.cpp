/*
 * Stores networks as rows of serialised bytes and reads them back. Both store paths write the
 * whole network into a string first and hand it to store_binary_data in one call, so a throw while
 * serialising comes before the database is touched. Reading fetches attributes and bytes together
 * and leaves the checking of the bytes to read_network.
 */
#include "core-afst/src/network_rows.hpp"

#include "core-afst/src/builder.hpp"

#include <fst/fst.h>

#include <sstream>

namespace nox::afst::serialization {

void store_fsm(std::shared_ptr<nox::afst::Builder> builder, std::shared_ptr<sqlite3> db, std::string const& key,
               std::string const& attributes)
{
    if (!builder) {
        throw std::runtime_error("Could not save to stream.");
    }
    std::ostringstream out;
    builder->write(out);
    std::string const bytes = out.str();
    store_binary_data(db.get(), key, attributes, bytes.data(), bytes.size());
}

void store_fsm(std::shared_ptr<nox::afst::Builder> builder, std::shared_ptr<sqlite3> db, std::string const& key,
               nox::AttributePairs const& attributes)
{
    std::ostringstream text;
    text << attributes;
    store_fsm(std::move(builder), std::move(db), key, text.str());
}

void store_fsm(StoredNetwork const& network, std::shared_ptr<sqlite3> db, std::string const& key,
               std::string const& attributes)
{
    // A network OpenFst marked as failed is no network to keep.
    std::ostringstream out;
    // Properties with false only looks at the error bit already recorded and computes nothing. The
    // stream is tested as well as the answer of Write, so a failure seen at either level throws
    // before a row is stored.
    if (network.Properties(fst::kError, false) != 0 || !network.Write(out, fst::FstWriteOptions()) || !out) {
        throw std::runtime_error("Could not save to stream.");
    }
    std::string const bytes = out.str();
    store_binary_data(db.get(), key, attributes, bytes.data(), bytes.size());
}

std::shared_ptr<StoredNetwork> get_fsm(std::shared_ptr<sqlite3> const& db, std::string const& key)
{
    return get_fsm_attr(db, key).second;
}

std::pair<std::string, std::shared_ptr<StoredNetwork>> get_fsm_attr(std::shared_ptr<sqlite3> const& db,
                                                                    std::string const& key)
{
    auto row = get_binary_data(db.get(), key);
    auto network = nox::afst::read_network(row.second.data(), row.second.size(), "string input");
    return {std::move(row.first), std::move(network)};
}

} // namespace nox::afst::serialization
