#pragma once
// Process-wide state of plug-in loading and the search for a plug-in's
// library file.
//
// The plug-in folder (VELMOR_PLUGIN_DIR, or "lib" under the installation root)
// decides which native code the engine loads and runs with the process's
// rights: both must be trusted like the library itself.

#include "velmor_export.h"

#include <memory>
#include <mutex>
#include <string>

namespace velmor::plugins {
class API;
} // namespace velmor::plugins

namespace nox {

// Serialises every plug-in request of every engine. Taken before an engine's
// mutex, never while holding one. Exported, so plug-ins and hosts sharing
// the process can serialise with the loader.
VELMOR_API extern std::mutex global_plugin_mutex;

// The answer of get_plugin when no plug-in of the asked name can be had; never
// set.
extern std::shared_ptr<velmor::plugins::API> const empty_plugin;

// The library file for plug-in `name` in `folder`: name.so, else the last
// regular file "name_plugin*.so" of the folder's listing (not descending);
// "python" is looked for as "_velmor". Empty when there is none. Throws
// std::filesystem::filesystem_error when the folder cannot be listed.
std::string generate_plugin_filename(std::string const& folder, std::string const& name);

// Overwrites `result` with every entry of `folder` that is a regular file
// (links followed) whose extension is exactly `extension` and whose file name
// starts with `prefix`; the last one in listing order stays.
void find_plugin_file(std::string const& folder, std::string const& extension, std::string const& prefix,
                      std::string& result);

// Refuses, before the system loader maps it, a file that is no 64-bit
// little-endian ELF shared library or whose program headers or loaded segments do not lie
// inside it (a truncated copy would fault inside the loader): throws
// std::system_error naming the path and the fault.
void check_library_file(std::string const& path);

// The name a library registers under: its file name up to its first '.'.
std::string plugin_registration_name(std::string const& library_path);

} // namespace nox
