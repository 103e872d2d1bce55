#include "engine/network_files.hpp"

#include "core-afst/src/afst.hpp"
#include "engine/engine.hpp"
#include "foundation/clock.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "lookup/prepared_network.hpp"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace nox {

namespace {

constexpr auto log_id = wlog::runtime_logger_id;

// The network in the file, or null when it cannot be opened or is no network
// (bounds-checked: a damaged file is refused, not read past its end).
std::shared_ptr<afst::Network> read_network_file(std::string const& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return nullptr;
    }
    return afst::read_network(in, file);
}

std::shared_ptr<afst::AFst> wrap(std::shared_ptr<afst::Network> network, std::string const& file)
{
    if (network->InputSymbols() == nullptr || network->OutputSymbols() == nullptr) {
        raise("Invalid/Corrupt morph file:(get_fst)[" + file + "]");
    }
    return std::make_shared<afst::AFst>(std::move(network));
}

} // namespace

std::shared_ptr<afst::AFst> load_afst(std::string const& file)
{
    if (!fs::is_regular_file(file)) {
        raise("morph file not found :(get_afst)[" + file + "]");
    }
    NOX_LOG(log_id, wlog::trace, "[afst] load" << file);
    std::shared_ptr<afst::Network> network = read_network_file(file);
    if (network == nullptr) {
        // Nothing is cached for a file that is no network.
        raise("Invalid/Corrupt morph file:(get_fst)[" + file + "]");
    }
    auto loaded = wrap(std::move(network), file);
    loaded->reserved = file_time_seconds(file);
    return loaded;
}

std::shared_ptr<afst::AFst> read_afst(std::string const& file)
{
    std::shared_ptr<afst::Network> network = read_network_file(file);
    return network == nullptr ? nullptr : wrap(std::move(network), file);
}

std::shared_ptr<afst::AFst> Engine::get_afst(std::string const& file) const
{
    auto const found = afst_cache_.find(file);
    if (found == afst_cache_.end()) {
        return afst_cache_.emplace(file, load_afst(file)).first->second;
    }
    if (found->second->reserved < file_time_seconds(file)) {
        found->second = load_afst(file);
    }
    return found->second;
}

std::shared_ptr<afst::AFst> Engine::get_language_identifier_data()
{
    std::lock_guard<std::mutex> const lock(get_mutex());
    return language_identifier_data_no_lock();
}

std::shared_ptr<afst::PreparedNetwork const> Engine::get_language_identifier_network()
{
    std::lock_guard<std::mutex> const lock(get_mutex());
    std::shared_ptr<afst::AFst> network = language_identifier_data_no_lock();
    if (lid_network_ == nullptr || lid_network_->network() != network) {
        lid_network_ = afst::prepare_network(std::move(network));
    }
    return lid_network_;
}

std::shared_ptr<afst::AFst> Engine::language_identifier_data_no_lock()
{
    if (lid_data_ != nullptr) {
        return lid_data_;
    }
    std::vector<std::string> candidates = {(fs::path(root_folder_) / "zorvik" / "lid.fst").string()};
    for (std::string const& folder : data_paths_) {
        candidates.push_back((fs::path(folder) / "lid.fst").string());
    }
    for (std::string const& candidate : candidates) {
        NOX_LOG(log_id, wlog::debug, "get_language_identifier_data " << candidate);
        if (auto network = read_afst(candidate)) {
            lid_data_ = std::move(network);
            return lid_data_;
        }
    }
    NOX_LOG(
        log_id, wlog::debug, "Could not load language identification data. [lid.fst] in [" << [&] {
            std::string folders;
            for (std::string const& folder : data_paths_) {
                folders += folder + ":";
            }
            return folders;
        }() << "]");
    raise("Could not load language identification data. [lid.fst]");
}

} // namespace nox
