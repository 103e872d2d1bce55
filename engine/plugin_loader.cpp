#include "engine/plugin_loader.hpp"

#include "engine/engine.hpp"
#include "foundation/logger.hpp"
#include "functions/plugin_collection.hpp"

#include <cstdlib>
#include <filesystem>

namespace nox {

std::mutex global_plugin_mutex;
std::shared_ptr<velmor::plugins::API> const empty_plugin;

namespace {
constexpr auto log_id = wlog::runtime_logger_id;
} // namespace

void Engine::check_plugin_folder(std::string const& candidate) const
{
    if (char const* folder = std::getenv("VELMOR_PLUGIN_DIR")) {
        plugin_folder_ = folder;
    }
    if (std::filesystem::exists(std::filesystem::status(candidate))) {
        plugin_folder_ = candidate;
        return;
    }
    NOX_LOG(log_id, wlog::trace,
            "[PLUGIN]:"
                << "cannot find plugin folder while loading: [" << candidate << "]");
}

std::shared_ptr<velmor::plugins::API> const& Engine::get_plugin(std::string const& name) const
{
    std::lock_guard<std::mutex> const lock(global_plugin_mutex);
    NOX_LOG(log_id, wlog::trace,
            "[PLUGIN]:"
                << "get_plugin :" << name);
    auto const found = plugins_->find(name);
    if (found != plugins_->end()) {
        NOX_LOG(log_id, wlog::trace,
                "[PLUGIN]:"
                    << "found !! plugin :" << name);
        return found->second;
    }
    // Libraries are not loaded yet: a name that is not registered has no
    // plug-in.
    return empty_plugin;
}

} // namespace nox
