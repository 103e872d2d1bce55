#include "engine/network_files.hpp"

#include "core-afst/src/afst.hpp"
#include "engine/engine.hpp"
#include "foundation/clock.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "foundation/shared_objects.hpp"
#include "lookup/prepared_network.hpp"
#include "segmentation/lid_word_table.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace nox {

namespace {

constexpr auto log_id = wlog::runtime_logger_id;

[[noreturn]] void refuse(std::string const& file)
{
    raise("Invalid/Corrupt morph file:(get_fst)[" + file + "]");
}

// The network in the file, or null when it is no network (bounds-checked: a
// damaged file is refused, not read past its end). A file that cannot be
// opened raises the system's reason.
std::shared_ptr<afst::Network> read_network_file(std::string const& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        int const reason = errno;
        raise("Cannot read morph file:(get_fst)[" + file + "]: " + std::generic_category().message(reason));
    }
    return afst::read_network(in, file);
}

// One past the table's highest key: the labels the walkers can read.
std::uint64_t label_bound(fst::SymbolTable const& table)
{
    std::int64_t last = -1;
    for (auto const& symbol : table) {
        last = std::max<std::int64_t>(last, symbol.Label());
    }
    return static_cast<std::uint64_t>(last + 1);
}

// Every arc's labels inside the symbol tables and its target a state: a
// damaged file is refused here, once, instead of failing every document
// whose words reach the damage. One pass over the arcs.
void check_arcs(afst::Network const& network, std::string const& file)
{
    std::uint64_t const inputs = label_bound(*network.InputSymbols());
    std::uint64_t const outputs = label_bound(*network.OutputSymbols());
    auto const states = network.NumStates();
    if (states != 0 && (network.Start() < 0 || network.Start() >= states)) {
        refuse(file);
    }
    for (afst::StateId state = 0; state < states; ++state) {
        for (fst::ArcIterator<afst::Network> arcs(network, state); !arcs.Done(); arcs.Next()) {
            fst::StdArc const& arc = arcs.Value();
            if (static_cast<std::uint32_t>(arc.ilabel) >= inputs || static_cast<std::uint32_t>(arc.olabel) >= outputs ||
                arc.nextstate < 0 || arc.nextstate >= states) {
                refuse(file);
            }
        }
    }
}

std::shared_ptr<afst::AFst> wrap(std::shared_ptr<afst::Network> network, std::string const& file)
{
    if (network->InputSymbols() == nullptr || network->OutputSymbols() == nullptr) {
        refuse(file);
    }
    check_arcs(*network, file);
    return std::make_shared<afst::AFst>(std::move(network));
}

// The network in `file` (null when it is no network), shared with every
// engine that reads the same version of the file: networks are never changed
// once read.
std::shared_ptr<afst::AFst> read_shared(std::string const& file)
{
    static SharedFiles<afst::AFst> networks;
    return networks.get(file, [&]() -> std::shared_ptr<afst::AFst> {
        std::int64_t const modified = file_time_seconds(file);
        std::shared_ptr<afst::Network> network = read_network_file(file);
        if (network == nullptr) {
            return nullptr;
        }
        auto loaded = wrap(std::move(network), file);
        loaded->reserved = modified;
        return loaded;
    });
}

} // namespace

std::shared_ptr<afst::AFst> load_afst(std::string const& file)
{
    if (!fs::is_regular_file(file)) {
        raise("morph file not found :(get_afst)[" + file + "]");
    }
    NOX_LOG(log_id, wlog::trace, "[afst] load" << file);
    std::shared_ptr<afst::AFst> loaded = read_shared(file);
    if (loaded == nullptr) {
        // Nothing is cached for a file that is no network.
        refuse(file);
    }
    return loaded;
}

std::shared_ptr<afst::AFst> read_afst(std::string const& file)
{
    std::ifstream probe(file, std::ios::binary);
    if (!probe) {
        return nullptr;
    }
    return read_shared(file);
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

std::shared_ptr<lid::LidWordTable const> Engine::get_language_identifier_table()
{
    std::shared_ptr<afst::PreparedNetwork const> network = get_language_identifier_network();
    std::lock_guard<std::mutex> const lock(get_mutex());
    if (lid_table_ == nullptr || lid_table_->network() != network) {
        lid_table_ = lid::shared_word_table(std::move(network));
    }
    return lid_table_;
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
