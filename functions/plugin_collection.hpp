#pragma once
// The engine's registry of loaded plug-ins by registration name, and the
// calls that walk it.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

    PluginCollection() = default;
    // Calls every entry's shutdown in name order (an alias registered under
    // two names is called twice) and drops the pointers; a plug-in's error is
    // logged and the walk goes on.
    ~PluginCollection();
    PluginCollection(PluginCollection const&) = delete;
    PluginCollection& operator=(PluginCollection const&) = delete;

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

// The entries of the engine's collection, copied under the plug-in mutex: the
// walks call the plug-ins outside it, so a registration on another thread
// cannot race with them and a plug-in may request plug-ins itself.
std::vector<std::pair<std::string, PluginCollection::Plugin>> registered_plugins(EngineInterface* engine);

// Has every registered plug-in except the "python" entry drop the state it
// keeps for the engine's documents, in name order. A plug-in's error code
// ends the walk with its exception.
void release_document(EngineInterface* engine);
// The same for one document, through its engine; nothing while the document
// has none. A plug-in's error is thrown.
void release_document(Blackboard& document);

// Hands the pair to every plug-in of the document's engine in name order, the
// "python" entry included; a plug-in registered under several names is
// called once, under the first of them. A
// plug-in's error code ends the walk with its exception; nothing without an
// engine.
void set_document_property(Blackboard& document, std::string const& key, std::string const& value);

} // namespace nox::plugins

namespace nox {

// Calls "::python::velmor.plugin::warmup" (no arguments, answer dropped)
// when a "python" plug-in can be had. A plug-in's error propagates.
void warm_up_plugin(EngineInterface* engine);

} // namespace nox
