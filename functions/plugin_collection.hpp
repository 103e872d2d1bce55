#pragma once
// The engine's registry of loaded plug-ins by registration name, and the
// engine-wide calls into them.

#include <map>
#include <memory>
#include <string>

namespace velmor::plugins {
class API;
} // namespace velmor::plugins

namespace nox {
class Blackboard;
class EngineInterface;
} // namespace nox

namespace nox::plugins {

// Ordered by name, so every walk calls the plug-ins in the same order.
class PluginCollection {
public:
    using Plugin = std::shared_ptr<velmor::plugins::API>;
    using Map = std::map<std::string, Plugin>;

    Map::const_iterator find(std::string const& name) const { return plugins_.find(name); }
    // Throws std::out_of_range for a name that is not registered.
    Plugin const& at(std::string const& name) const { return plugins_.at(name); }
    // Keeps an entry already registered under `name`.
    void insert(std::string const& name, Plugin plugin) { plugins_.emplace(name, std::move(plugin)); }

    Map::const_iterator begin() const { return plugins_.begin(); }
    Map::const_iterator end() const { return plugins_.end(); }
    std::size_t size() const { return plugins_.size(); }
    bool empty() const { return plugins_.empty(); }

private:
    Map plugins_;
};

// Has every registered plug-in except the "python" entry drop the state it
// keeps for the engine's documents. Until plug-ins can be loaded the
// collection is always empty and there is nothing to call.
void release_document(EngineInterface* engine);
// The same for one document, through its engine; nothing while the document
// has none. A plug-in's error is thrown.
void release_document(Blackboard& document);

} // namespace nox::plugins

namespace nox {

// Calls "::python::velmor.plugin::warmup" when that plug-in can be had; a
// no-op while no plug-in can be loaded.
void warm_up_plugin(EngineInterface* engine);

} // namespace nox
