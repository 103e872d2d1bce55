/*
 * Builds the engine and carries out its release and purge calls. The constructor completes the
 * options first and then takes the root folder, the data folders and the purge policy from them,
 * so its steps depend on their order. release_language and release_domain lock the engine mutex
 * and pass on to their no_lock forms; code that already holds the mutex must call those forms
 * directly, since the mutex is not recursive.
 */
#include "engine/engine.hpp"

#include "engine/domain_store.hpp"
#include "engine/language_module_data.hpp"
#include "engine/paths.hpp"
#include "engine/resource_manager.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "foundation/options.hpp"
#include "foundation/string_utils.hpp"
#include "functions/plugin_collection.hpp"
#include "runtime/domain_facade.hpp"

#include <filesystem>

namespace nox {

std::set<std::string> const generic_languages = {
    "albanian",   "arabic",    "basque",     "bengali", "bosnian", "bulgarian", "burmese",   "catalan", "chinese",
    "croatian",   "czech",     "estonian",   "farsi",   "finnish", "georgian",  "greek",     "hebrew",  "hindi",
    "hungarian",  "icelandic", "indonesian", "irish",   "italian", "japanese",  "korean",    "lao",     "latvian",
    "lithuanian", "malayalam", "norwegian",  "pashto",  "polish",  "romanian",  "serbian",   "slovac",  "slovene",
    "somali",     "tamil",     "telugu",     "thai",    "tibetan", "turkish",   "ukrainian", "urdu",    "vietnamese"};

char const* const resource_manager_config_option = "resource_manager_config";
char const* const project_path_option = "project_path";
char const* const language_option = "language";

namespace {

constexpr auto log_id = wlog::runtime_logger_id;

// Called from the initialiser list, so null options raise before the constructor body reads
// through the pointer.
std::shared_ptr<IOptions> checked(std::shared_ptr<IOptions> options)
{
    if (options == nullptr) {
        raise("Engine options are not set.");
    }
    return options;
}

// The canonical folders of the "zorvik" option, each folder whose text ends
// with "zorvik" also giving its "velmor" sub-folder (appended, not checked).
std::vector<std::string> make_data_paths(std::string const& zorvik)
{
    std::vector<std::string> folders = string::split_vector(zorvik, ':', false);
    normalize_paths(folders);
    // Sub-folders go behind all the listed folders, not behind their own parent: "/a/zorvik:/b"
    // gives "/a/zorvik", "/b", "/a/zorvik/velmor". As the folders are searched in this order, "/b"
    // comes before the sub-folder.
    std::vector<std::string> paths = folders;
    for (std::string const& folder : folders) {
        if (string::ends_with(folder, zorvik_option)) {
            paths.push_back((std::filesystem::path(folder) / "velmor").string());
        }
    }
    return paths;
}

} // namespace

Engine::Engine(std::shared_ptr<IOptions> options)
    : options_(checked(std::move(options))), domain_store_(std::make_shared<DomainStore>("Engine")),
      plugins_(std::make_shared<plugins::PluginCollection>())
{
    wlog::set_environment_logger();
    // Must precede the reads below: it completes the root and data folder options in place.
    fill_in_sdk_paths(options_);
    root_folder_ = options_->get(root_path_option);
    data_paths_ = make_data_paths(options_->get(zorvik_option));
    for (std::string const& folder : data_paths_) {
        NOX_LOG(log_id, wlog::info, "ZORVIK_PATH:[" << folder << "]");
    }
    options_->add(zorvik_option, string::join(data_paths_, ":"));
    // Without the option the policy is the empty JSON object. The manager gets a plain pointer to
    // an engine that is still being built.
    resource_manager_ = std::make_shared<ResourceManagment>(this, options_->get(resource_manager_config_option, "{}"));
    NOX_LOG(log_id, wlog::trace,
            "[PLUGIN]:"
                << "NOX root : [" << options_->get(root_path_option) << "]");
    check_plugin_folder((std::filesystem::path(options_->get(root_path_option)) / "lib").string());
}

Engine::~Engine()
{
    // A plug-in that fails to release its state must not stop the teardown.
    try {
        plugins::release_document(this);
    } catch (std::exception const& error) {
        NOX_LOG(log_id, wlog::error,
                "[PLUGIN]:"
                    << "release_document failed: " << error.what());
    }
}

plugins::PluginCollection* Engine::get_plugins()
{
    return plugins_.get();
}

std::shared_ptr<plugins::PluginCollection> Engine::get_plugins_ptr()
{
    return plugins_;
}

void Engine::release_domains()
{
    std::lock_guard<std::mutex> const lock(engine_mutex_);
    // Drops only the cache's references: a facade that a DomainCollection still holds lives on
    // until that collection goes.
    domain_store_->domains().clear();
}

bool Engine::release_language(std::string const& name)
{
    std::lock_guard<std::mutex> const lock(engine_mutex_);
    return release_language_no_lock(name);
}

bool Engine::release_domain(std::string const& name)
{
    std::lock_guard<std::mutex> const lock(engine_mutex_);
    return release_domain_no_lock(name);
}

bool Engine::purge_domains(std::string const& policy)
{
    // A manager for this call alone; the engine's own policy stays as it was. It is built before
    // anything is dropped, so a policy it rejects leaves both caches untouched.
    ResourceManagment manager(this, policy);
    // The warm-up may load a plug-in, which takes the plug-in mutex: never
    // while holding the engine mutex.
    warm_up_plugin(this);
    std::lock_guard<std::mutex> const lock(engine_mutex_);
    // False asks for a purge at once, where check_language_purge and check_domain_purge pass true.
    manager.purge_languages(false);
    manager.purge_domains(false);
    return true;
}

void Engine::init_plugins()
{
    warm_up_plugin(this);
}

void Engine::collect_volume_size(std::uint64_t) {}

std::string Engine::property(std::string const& key) const
{
    std::string value = options_->get(key.c_str());
    if (value.empty()) {
        raise("Unkown attribute. [" + key + "] ");
    }
    return value;
}

void Engine::check_language_purge()
{
    if (resource_manager_ != nullptr) {
        resource_manager_->purge_languages(true);
    }
}

void Engine::check_domain_purge()
{
    if (resource_manager_ != nullptr) {
        resource_manager_->purge_domains(true);
    }
}

Regex Engine::get_regex(std::string const& pattern)
{
    return regex_cache_.make_regex(pattern, false);
}

std::mutex& Engine::get_mutex()
{
    return engine_mutex_;
}

// Takes a key of language_cache_, which is the path of a configuration file, not a language name.
// The resolved names are emptied before the lookup, so even a call that returns false makes later
// requests search the folders again.
bool Engine::release_language_no_lock(std::string const& key)
{
    // A released language is searched for afresh: its file, or one that
    // now comes before it in the folders, may have changed.
    resolved_languages_.clear();
    auto const found = language_cache_.find(key);
    if (found == language_cache_.end()) {
        return false;
    }
    // Logged before the erase: the key may be a reference to the entry's own key, which dies with
    // the entry.
    NOX_LOG(log_id, wlog::debug,
            "[Language] "
                << "Release language: " << key);
    language_cache_.erase(found);
    return true;
}

bool Engine::release_domain_no_lock(std::string const& name)
{
    // find() reports a miss anywhere in the chain as this store's own end(), so one comparison is
    // enough.
    if (domain_store_->find(name) == domain_store_->domains().end()) {
        return false;
    }
    NOX_LOG(log_id, wlog::debug,
            "[Domain] "
                << "Purge domain" << name);
    return domain_store_->erase(name);
}

// Walks the whole vector, which is kept in dependency order and not sorted by name.
bool is_already_loaded(std::string const& name, DomainCollection const& collection)
{
    for (auto const& entry : collection) {
        if (entry.first == name) {
            return true;
        }
    }
    return false;
}

} // namespace nox
