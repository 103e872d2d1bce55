/*
 * Reads a domain's encoder network from its database row and prepares it for walking, both
 * constructors ending in the one that takes a network.
 */
#include "runtime/encoder_facade.hpp"

#include "core-afst/src/network_rows.hpp"
#include "runtime/token_encoder.hpp"

#include <sqlite3.h>

#include <utility>

namespace nox {

namespace {

std::string row_source(std::shared_ptr<sqlite3> const& db, std::string const& name)
{
    // SQLite gives a null or empty name for an in-memory or temporary database.
    char const* const file = db != nullptr ? sqlite3_db_filename(db.get(), "main") : nullptr;
    return "row \"" + name + "\" of " + (file != nullptr && *file != '\0' ? file : "an unnamed database");
}

} // namespace

EncoderFacade::EncoderFacade(std::shared_ptr<sqlite3> const& db, std::string const& name)
    : EncoderFacade(afst::serialization::get_fsm(db, name), row_source(db, name))
{}

EncoderFacade::EncoderFacade(std::shared_ptr<afst::Network> network, std::string const& source)
    : network_(std::move(network))
{
    if (network_ != nullptr) {
        // Uses the member, since the parameter was moved from.
        prepared_ = std::make_unique<idstrm::EncoderNetwork const>(*network_, source);
    }
}

// Defined here, where EncoderNetwork is complete, as unique_ptr's deleter requires.
EncoderFacade::~EncoderFacade() = default;

} // namespace nox
