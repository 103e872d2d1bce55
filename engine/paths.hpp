#pragma once
// Where the installation and the language data are: path completion of the
// engine options, the folders of the library and of the running program, and
// the naming of language configuration files relative to their data folder.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace nox {

class IOptions;

// Option keys of the installation root and of the language-data folders
// (separated by ':').
extern char const* const root_path_option;
extern char const* const zorvik_option;

// Completes "root_path" and "zorvik" in place from the environment
// (VELMOR_ROOT, VELMOR_ZORVIK), the library's and the program's location and
// the default folder name "zorvik". Throws nox::Exception when the root or a
// data folder does not exist; the folders are left as found.
void fill_in_sdk_paths(std::shared_ptr<IOptions> const& options);

// The "zorvik" value that path completion settles on for empty options.
std::string get_default_zorvik();

// Replaces every folder by its canonical absolute path; a folder that cannot
// be resolved raises the file system's error.
void normalize_paths(std::vector<std::string>& folders);

// `name` (the path of a ".language" file) relative to the first folder whose
// text starts it, without ".language"; `name` itself when none qualifies.
std::string relative_to_paths(std::string const& name, std::vector<std::filesystem::path> const& folders);

} // namespace nox

namespace nox::system::path {

// The folder of the loaded "libvelmor.so" (with its trailing separator), found
// in the loader's list from the object holding this function onwards; the
// empty path when the library is not loaded under that name.
std::filesystem::path this_function();

// The installation folder above the running program: the parent of the
// program's folder, one level higher when that parent's name begins with
// "debug" or "release". When the program cannot be found, the parent of the
// canonical folder of `relative` instead.
std::filesystem::path sdk(char const* relative);

} // namespace nox::system::path
