#pragma once
// The test plug-ins (tests/test_plugins) in the tests' plug-in folders, and
// what a loaded one has recorded.

#include <filesystem>
#include <string>

namespace velmor_test {

// Copies the built plug-in `variant` ("plain", "refusing", "init_code3",
// "init_code7", "unexported", "null_answers", "full_message",
// "failing_teardown", "quiet", "callbacks") into `folder` (made when missing) as
// `file_name` and returns the copy's path.
std::filesystem::path install_plugin(std::filesystem::path const& folder, std::string const& variant,
                                     std::string const& file_name);

// Whether the library at `path` is loaded in this process.
bool plugin_loaded(std::filesystem::path const& path);

// The call log of the loaded library at `path`, entries joined by ';'
// ("init;set_context;trigger m::f;free_string"); "<not loaded>" when it is
// not loaded.
std::string plugin_calls(std::filesystem::path const& path);

} // namespace velmor_test
