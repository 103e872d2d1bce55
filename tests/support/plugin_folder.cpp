/*
 * Copies test plug-ins into place and inspects the ones this process has already loaded. The
 * queries look a library up by path without loading it, so asking does not change the answer.
 */
#include "support/plugin_folder.hpp"

#include <dlfcn.h>

namespace velmor_test {

std::filesystem::path install_plugin(std::filesystem::path const& folder, std::string const& variant,
                                     std::string const& file_name)
{
    std::filesystem::create_directories(folder);
    std::filesystem::path const target = folder / file_name;
    std::filesystem::copy_file(std::filesystem::path(VELMOR_TEST_PLUGIN_DIR) / (variant + ".so"), target,
                               std::filesystem::copy_options::overwrite_existing);
    return target;
}

bool plugin_loaded(std::filesystem::path const& path)
{
    // RTLD_NOLOAD gives a handle only for a library already loaded, but still adds a reference,
    // which the dlclose below gives back.
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    ::dlclose(handle);
    return true;
}

std::string plugin_calls(std::filesystem::path const& path)
{
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        return "<not loaded>";
    }
    using Reader = char const* (*)();
    auto const read = reinterpret_cast<Reader>(::dlsym(handle, "velmor_test_plugin_calls"));
    // Copied into a string before dlclose, while the handle still keeps the library loaded.
    std::string calls = read != nullptr ? read() : "<no call log>";
    ::dlclose(handle);
    return calls;
}

} // namespace velmor_test
