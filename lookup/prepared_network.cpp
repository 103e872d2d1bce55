#include "lookup/prepared_network.hpp"

#include "foundation/exception.hpp"
#include "foundation/shared_objects.hpp"

namespace nox::afst {

namespace {

std::shared_ptr<AFst> checked(std::shared_ptr<AFst> network)
{
    if (!network) {
        std::ostringstream message;
        message << "a lookup cannot be prepared without a loaded network";
        throw nox::Exception(message);
    }
    return network;
}

} // namespace

PreparedNetwork::PreparedNetwork(std::shared_ptr<AFst> network, bool compact_arcs)
    : network_(checked(std::move(network))),
      labels_(network_->input_texts, network_->output_texts, network_->final_states)
{
    if (compact_arcs) {
        compact_ = std::make_unique<CompactNetwork const>(*network_->network);
        indexed_ = std::make_unique<LabelIndexedNetwork const>(*network_->network, labels_);
    }
}

std::shared_ptr<PreparedNetwork const> prepare_network(std::shared_ptr<AFst> network)
{
    // Every holder of one loaded network (the engines that share it, the
    // descriptors of one language that name one file twice) shares its
    // arrays, which are as large as the network. A live entry holds its
    // network, so its address names no other network meanwhile.
    static WeakRegistry<AFst const*, PreparedNetwork const> prepared;
    AFst const* const key = network.get();
    if (key != nullptr) {
        if (auto live = prepared.find(key)) {
            return live;
        }
    }
    auto made = std::make_shared<PreparedNetwork const>(std::move(network), true);
    return prepared.keep(key, std::move(made));
}

std::shared_ptr<PreparedNetwork const> prepare_in_place(std::shared_ptr<AFst> network)
{
    return network ? std::make_shared<PreparedNetwork const>(std::move(network), false) : nullptr;
}

} // namespace nox::afst
