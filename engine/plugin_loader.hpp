#pragma once
// Process-wide state of plug-in loading.

#include <memory>
#include <mutex>

namespace velmor::plugins {
class API;
} // namespace velmor::plugins

namespace nox {

// Serialises every plug-in request of every engine. Taken before an engine's
// mutex, never while holding one.
extern std::mutex global_plugin_mutex;

// The answer of get_plugin when no plug-in of the asked name can be had; never
// set.
extern std::shared_ptr<velmor::plugins::API> const empty_plugin;

} // namespace nox
