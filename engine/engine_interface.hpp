#pragma once
// What analyzers, language modules, domains, language identification and rule
// functions ask of the engine. The declaration order is the slot order that
// every caller relies on.

#include "foundation/regex.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velmor::plugins {
class API;
} // namespace velmor::plugins

namespace nox::afst {
class AFst;
class PreparedNetwork;
} // namespace nox::afst

namespace nox::lid {
class LidWordTable;
} // namespace nox::lid

namespace nox::plugins {
class PluginCollection;
} // namespace nox::plugins

namespace nox {

class IOptions;
class LanguageModule;
class DomainFacade;

// The domain files one domain runs, dependencies first.
using DomainCollection = std::vector<std::pair<std::string, std::shared_ptr<DomainFacade>>>;

// Operations marked "held" expect the caller to hold get_mutex(); the mutex is
// not recursive, so code holding it calls only those.
class EngineInterface {
public:
    virtual std::shared_ptr<LanguageModule> get_language_module(std::shared_ptr<IOptions> const& options) = 0;
    virtual std::shared_ptr<LanguageModule> get_language_module(std::string const& language) = 0;
    virtual DomainCollection get_domains(std::string const& names, bool cache) = 0;
    virtual std::string get_domain_filename(std::string const& name) const = 0;
    virtual plugins::PluginCollection* get_plugins() = 0;
    virtual std::shared_ptr<plugins::PluginCollection> get_plugins_ptr() = 0;
    // Takes the process-wide plug-in mutex; never call it holding get_mutex().
    virtual std::shared_ptr<velmor::plugins::API> const& get_plugin(std::string const& name) const = 0;
    virtual void release_domains() = 0;
    virtual bool release_language(std::string const& name) = 0;
    virtual bool release_domain(std::string const& name) = 0;
    // Drops cached languages and domains by the JSON policy at once.
    virtual bool purge_domains(std::string const& policy) = 0;
    virtual void init_plugins() = 0;
    virtual void collect_volume_size(std::uint64_t size) = 0;
    // A non-empty option value; throws nox::Exception for an absent or empty
    // one.
    virtual std::string property(std::string const& key) const = 0;
    virtual std::string info() = 0;
    virtual std::string languages() = 0;
    virtual std::shared_ptr<afst::AFst> get_language_identifier_data() = 0;
    // The identification network made ready for its word walk once, shared
    // by every identifier of the engine.
    virtual std::shared_ptr<afst::PreparedNetwork const> get_language_identifier_network() = 0;
    // The identifier's word table of that network, made once and kept with
    // it, shared by every identifier of the engine.
    virtual std::shared_ptr<lid::LidWordTable const> get_language_identifier_table() = 0;
    virtual void check_language_purge() = 0;                      // held
    virtual void check_language_file(std::string const& key) = 0; // held
    virtual void check_domain_purge() = 0;                        // held
    // Compiled case-sensitively once per pattern. No lock: callers serialise.
    virtual Regex get_regex(std::string const& pattern) = 0;
    virtual ~EngineInterface() = default;
    virtual std::mutex& get_mutex() = 0;
    virtual bool release_language_no_lock(std::string const& key) = 0; // held
    virtual bool release_domain_no_lock(std::string const& name) = 0;  // held
};

} // namespace nox
