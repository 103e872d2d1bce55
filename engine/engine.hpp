#pragma once
// The process-level engine: the installation and language-data folders, the
// caches of languages, network files, identification data and domains, the
// plug-in collection and the purge policy. Building one loads nothing.

#include "engine/engine_interface.hpp"
#include "foundation/regex_cache.hpp"
#include "runtime/domain_loader.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace nox {

class DomainStore;
class LanguageModuleData;
class ResourceManagment;

// Languages without a configuration file of their own that the "generic"
// language serves.
extern std::set<std::string> const generic_languages;

// Option keys read by the engine.
extern char const* const resource_manager_config_option;
extern char const* const project_path_option;
extern char const* const language_option;

class Engine : public EngineInterface, public std::enable_shared_from_this<Engine> {
public:
    using LanguageCache = std::map<std::string, std::shared_ptr<LanguageModuleData>>;

    // Completes `options` in place (installation root, data folders) and keeps
    // the pointer. Throws when a folder does not exist or cannot be made
    // canonical, or when "resource_manager_config" is not a valid policy.
    explicit Engine(std::shared_ptr<IOptions> options);
    ~Engine() override;
    Engine(Engine const&) = delete;
    Engine& operator=(Engine const&) = delete;

    std::shared_ptr<LanguageModule> get_language_module(std::shared_ptr<IOptions> const& options) override;
    std::shared_ptr<LanguageModule> get_language_module(std::string const& language) override;
    DomainCollection get_domains(std::string const& names, bool cache) override;
    std::string get_domain_filename(std::string const& name) const override;
    plugins::PluginCollection* get_plugins() override;
    std::shared_ptr<plugins::PluginCollection> get_plugins_ptr() override;
    std::shared_ptr<velmor::plugins::API> const& get_plugin(std::string const& name) const override;
    void release_domains() override;
    bool release_language(std::string const& name) override;
    bool release_domain(std::string const& name) override;
    bool purge_domains(std::string const& policy) override;
    void init_plugins() override;
    void collect_volume_size(std::uint64_t size) override;
    std::string property(std::string const& key) const override;
    std::string info() override;
    std::string languages() override;
    std::shared_ptr<afst::AFst> get_language_identifier_data() override;
    std::shared_ptr<afst::PreparedNetwork const> get_language_identifier_network() override;
    std::shared_ptr<lid::LidWordTable const> get_language_identifier_table() override;
    void check_language_purge() override;
    void check_language_file(std::string const& key) override;
    void check_domain_purge() override;
    Regex get_regex(std::string const& pattern) override;
    std::mutex& get_mutex() override;
    bool release_language_no_lock(std::string const& key) override;
    bool release_domain_no_lock(std::string const& name) override;

    // Fills an empty collection with the domain `name` and its dependencies,
    // each dependency before the domains that need it (depth-first, in the
    // order "dependencies" lists them), every database file once. Takes the
    // engine mutex. See get_domains.
    void get_domain_collection(DomainCollection& collection, std::string const& name, bool cache);

    // Who may write the domain files (and dependencies) this engine loads
    // from now on; others unless set. No option or call of the C interface
    // sets it, so every host's loads wait for a copy in progress: only code
    // built with the library itself that owns its files (the domain fuzz
    // target) says that nobody does. Takes the engine mutex.
    void set_domain_file_writers(DomainFileWriters writers);

    // The language module of the request's "language" (and "project_path"):
    // the configuration file is found, loaded once per change of its file time
    // and cached under its path. The caller holds get_mutex().
    std::shared_ptr<LanguageModule> get_language_module_nolock(std::shared_ptr<IOptions> const& options);

    // The cached network of `file`, loaded on first request and again when the
    // file's time has grown; a vanished file keeps its network. The caller
    // holds get_mutex().
    std::shared_ptr<afst::AFst> get_afst(std::string const& file) const;

    // Chooses the plug-in folder: VELMOR_PLUGIN_DIR when set, replaced by
    // `candidate` when that exists.
    void check_plugin_folder(std::string const& candidate) const;

    std::string const& plugin_folder() const { return plugin_folder_; }
    std::string const& root_folder() const { return root_folder_; }
    // Canonical language-data folders, searched in this order.
    std::vector<std::string> const& data_paths() const { return data_paths_; }
    std::shared_ptr<IOptions> const& options() const { return options_; }
    // Guarded by get_mutex().
    LanguageCache& language_cache() { return language_cache_; }
    std::shared_ptr<DomainStore> const& domain_store() const { return domain_store_; }
    std::shared_ptr<ResourceManagment> const& resource_manager() const { return resource_manager_; }

private:
    // The database file of a domain name over `folders` (as
    // get_domain_filename does over the data folders).
    std::string resolve_domain_file(std::string const& name, std::vector<std::string> const& folders) const;
    // The database file or source folder of a dependency name: a relative
    // name over `folders` only (the depending domain's folder first), never
    // the working directory.
    std::string resolve_dependency_file(std::string const& name, std::vector<std::string> const& folders) const;
    // Appends the dependencies of `facade` (and theirs first) that are not in
    // `seen` to the collection. `lock` holds get_mutex(); it is let go while
    // a dependency loads (or compiles) and held again on return.
    void add_dependencies(DomainCollection& collection, std::shared_ptr<DomainFacade> const& facade,
                          std::set<std::string>& seen, int depth, std::unique_lock<std::mutex>& lock);
    // The stored facade of `name` when its database has not changed since;
    // null otherwise. The caller holds get_mutex().
    std::shared_ptr<DomainFacade> current_domain(std::string const& name);
    // The mutex of loads of `name`. The caller holds get_mutex().
    std::shared_ptr<std::mutex> domain_load_mutex(std::string const& name);

    // Loads the library at `library`, initialises it with the options and
    // registers it under `name` (and, when another, `requested`), unless
    // `name` is registered already. Takes the engine mutex; called by
    // get_plugin under the plug-in mutex. Raises what loading and init raise.
    void load_plugin(std::string const& library, std::string const& name, std::string const& requested) const;

    // The identification network, loaded on first use; the engine mutex is
    // held.
    std::shared_ptr<afst::AFst> language_identifier_data_no_lock();

    mutable std::string plugin_folder_;
    std::string root_folder_;
    std::vector<std::string> data_paths_;
    std::shared_ptr<IOptions> options_;
    LanguageCache language_cache_;
    std::shared_ptr<DomainStore> domain_store_;
    mutable std::mutex engine_mutex_; // taken by the const plug-in loading too
    // One mutex per domain name being loaded: a load (and the compilation of
    // a source folder) runs without the engine mutex, one at a time per name.
    // Guarded by get_mutex().
    std::map<std::string, std::weak_ptr<std::mutex>> domain_loads_;
    // Guarded by get_mutex().
    DomainFileWriters domain_file_writers_ = DomainFileWriters::others;
    std::shared_ptr<plugins::PluginCollection> plugins_;
    mutable std::map<std::string, std::shared_ptr<afst::AFst>> afst_cache_;
    std::shared_ptr<afst::AFst> lid_data_;
    std::shared_ptr<afst::PreparedNetwork const> lid_network_;
    std::shared_ptr<lid::LidWordTable const> lid_table_;
    RegexFactory regex_cache_;
    std::shared_ptr<ResourceManagment> resource_manager_;
    // The configuration file, module name and language that a language name
    // resolved to, by language and project folder, with the change times of
    // the folders searched and of the file's own folder then; emptied whenever
    // a language is released. Guarded by get_mutex().
    struct ResolvedLanguage {
        std::string config_path;
        std::string name;
        std::string language;
        std::vector<std::int64_t> stamps;
    };
    std::map<std::string, ResolvedLanguage> resolved_languages_;
};

// The support entry of the language configuration `file` for the language
// listing: unchanged (null) when nothing is there or the file holds none of
// "tokenizer", "tokenizer_locale" and "morph_chain"; {"support": [...]} or
// {"error": "Invalid json language file."}. A read failure propagates.
void add_support_level(nlohmann::json& entry, std::string const& file);

// True when an entry of `collection` has exactly the name `name`.
bool is_already_loaded(std::string const& name, DomainCollection const& collection);

} // namespace nox
