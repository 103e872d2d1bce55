/*
 * Shuts down the registered plug-ins and passes document-wide news to them. The walks over a live
 * engine go through registered_plugins(), which copies the entries under the plug-in mutex, and
 * call the plug-ins from that copy once the lock is gone. A direct plug-in call gets a fresh error
 * record, which handle_exception() turns into an exception afterwards; the destructor logs it, the
 * other walks let it out to their caller.
 */
#include "functions/plugin_collection.hpp"

#include "document/blackboard.hpp"
#include "engine/engine_interface.hpp"
#include "engine/plugin_loader.hpp"
#include "foundation/logger.hpp"
#include "functions/plugin_calls.hpp"
#include "velmor_plugin.hpp"

#include <algorithm>

namespace nox::plugins {

namespace {

constexpr auto log_id = wlog::runtime_logger_id;

} // namespace

PluginCollection::~PluginCollection()
{
    // No structured binding: clang (C++17) cannot capture one in the log
    // statement's lambda.
    for (auto& item : plugins_) {
        auto const& name = item.first;
        auto& plugin = item.second;
        if (plugin == nullptr) {
            continue;
        }
        // The try sits inside the loop, so one failing plug-in does not keep the next from its
        // shutdown; an exception leaving a destructor would end the program.
        try {
            nox_exception error = cleared_error();
            plugin->shutdown(&error);
            velmor::common::handle_exception(error);
        } catch (std::exception const& failure) {
            NOX_LOG(log_id, wlog::error,
                    "[PLUGIN]:"
                        << "shutdown of " << name << " failed: " << failure.what());
        } catch (...) {
            NOX_LOG(log_id, wlog::error,
                    "[PLUGIN]:"
                        << "shutdown of " << name << " failed");
        }
        plugin.reset();
    }
    plugins_.clear();
}

std::vector<std::pair<std::string, PluginCollection::Plugin>> registered_plugins(EngineInterface* engine)
{
    std::lock_guard<std::mutex> const lock(global_plugin_mutex);
    PluginCollection const* collection = engine->get_plugins();
    // The vector is built before the lock is released, and its shared pointers keep the plug-ins
    // alive while a caller walks them.
    return {collection->begin(), collection->end()};
}

void release_document(EngineInterface* engine)
{
    for (auto const& [name, plugin] : registered_plugins(engine)) {
        if (name == "python" || plugin == nullptr) {
            continue;
        }
        nox_exception error = cleared_error();
        plugin->release_document(&error);
        velmor::common::handle_exception(error);
    }
}

void release_document(Blackboard& document)
{
    if (document.engine() != nullptr) {
        release_document(document.engine());
    }
}

void set_document_property(Blackboard& document, std::string const& key, std::string const& value)
{
    if (document.engine() == nullptr) {
        return;
    }
    auto const entries = registered_plugins(document.engine());
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        // A library registered under several names is told once, under its
        // first name.
        auto const same = [&](auto const& earlier) { return earlier.second == entry->second; };
        // The search stops before the current entry, so it cannot match itself: with a and c
        // holding one library and b another, a and b are called and c is skipped.
        if (entry->second == nullptr || std::any_of(entries.begin(), entry, same)) {
            continue;
        }
        nox_exception error = cleared_error();
        entry->second->set_document_property(key.c_str(), value.c_str(), &error);
        velmor::common::handle_exception(error);
    }
}

} // namespace nox::plugins

namespace nox {

void warm_up_plugin(EngineInterface* engine)
{
    plugins::call(engine, "::python::velmor.plugin::warmup");
}

} // namespace nox
