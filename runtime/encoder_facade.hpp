#pragma once
// A domain's token-encoder network (the "token_encoder" row), loaded once
// with its label texts decoded, and borrowed by every encoding of a document
// while the domain is applied.

#include "core-afst/src/network_fwd.hpp"

#include <memory>
#include <string>

struct sqlite3;

namespace nox {

namespace idstrm {
class EncoderNetwork;
}

class EncoderFacade {
public:
    // The network of the row `name`; none (no error) when the row is missing
    // or holds no readable network. A network the encoder cannot walk
    // (see idstrm::EncoderNetwork) throws, naming the database file.
    EncoderFacade(std::shared_ptr<sqlite3> const& db, std::string const& name);
    // Over a network in memory (may be null).
    // `source` names the network in errors.
    explicit EncoderFacade(std::shared_ptr<afst::Network> network, std::string const& source = "a network in memory");
    ~EncoderFacade();
    EncoderFacade(EncoderFacade const&) = delete;
    EncoderFacade& operator=(EncoderFacade const&) = delete;

    // Null when the domain has no encoder network.
    std::shared_ptr<afst::Network> const& network() const { return network_; }
    // The network prepared for the encoder walk (arcs in one array, every
    // symbol decoded); null with the network.
    idstrm::EncoderNetwork const* prepared() const { return prepared_.get(); }

private:
    std::shared_ptr<afst::Network> network_;
    std::unique_ptr<idstrm::EncoderNetwork const> prepared_;
};

} // namespace nox
