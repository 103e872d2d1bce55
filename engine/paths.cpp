/*
 * Works out where the installation root and the language data lie, and writes both into the engine
 * options. fill_in_sdk_paths settles the root first, because the default data folder is derived
 * from it, and checks each result before going on. A value already in the options comes before the
 * environment, which comes before locations deduced from the loaded library or the running
 * program. The remaining functions canonicalise folder lists and turn configuration file paths
 * into short names relative to those folders.
 */
#include "engine/paths.hpp"

#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "foundation/options.hpp"
#include "foundation/path.hpp"
#include "foundation/string_utils.hpp"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace nox {

char const* const root_path_option = "root_path";
char const* const zorvik_option = "zorvik";

namespace {

constexpr auto log_id = wlog::runtime_logger_id;

// Steps 2 and 3: the root from VELMOR_ROOT, the library's location or the
// program's location, in that order.
void complete_root(IOptions& options)
{
    // The root is judged by its content, so an option that is present but empty is still
    // completed.
    if (!options.get(root_path_option).empty()) {
        return;
    }
    NOX_LOG(log_id, wlog::trace, "No root_path option, looking for VELMOR_ROOT ... ");
    if (char const* root = std::getenv("VELMOR_ROOT")) {
        options.add(root_path_option, root);
    } else {
        fs::path candidate;
        fs::path const library_folder = system::path::this_function();
        if (!library_folder.empty()) {
            // canonical drops the trailing separator that this_function leaves, so parent_path
            // really climbs one level: "/opt/x/lib/" becomes "/opt/x/lib" and the candidate is
            // "/opt/x".
            candidate = fs::canonical(fs::absolute(library_folder)).parent_path();
        }
        NOX_LOG(log_id, wlog::debug, "Using:" << candidate.string());
        NOX_LOG(log_id, wlog::debug, "Engine options" << options.str());
        if (!candidate.empty() && entry_exists(candidate)) {
            options.add(root_path_option, candidate.string());
        }
    }
    // Reached with an empty root when the library was not found, its parent folder does not exist,
    // or VELMOR_ROOT is set to an empty string.
    if (options.get(root_path_option).empty()) {
        NOX_LOG(log_id, wlog::trace, "Still no root_path option, looking for ./qel... ");
        options.add(root_path_option, system::path::sdk("./qel").string());
    }
}

// Step 6: VELMOR_ZORVIK, else "zorvik" under the root, else beside it.
void complete_zorvik(IOptions& options, fs::path const& root)
{
    // Tested by presence, unlike the root, which is tested by content.
    if (options.has(zorvik_option)) {
        return;
    }
    if (char const* zorvik = std::getenv("VELMOR_ZORVIK")) {
        options.add(zorvik_option, zorvik);
    } else {
        fs::path const under_root = root / zorvik_option;
        if (entry_exists(under_root)) {
            options.add(zorvik_option, under_root.string());
        } else {
            NOX_LOG(log_id, wlog::warning, "Could not find zorvik in default location [" << under_root.string() << "]");
            // When this folder is missing too, the option stays unset and no error is raised here;
            // the caller validates whatever value results.
            fs::path const beside_root = root / ".." / zorvik_option;
            if (entry_exists(beside_root)) {
                options.add(zorvik_option, beside_root.string());
            }
        }
    }
    NOX_LOG(log_id, wlog::trace,
            "The '" << zorvik_option << "' option not set/found using default [" << options.get(zorvik_option) << "]");
}

} // namespace

void fill_in_sdk_paths(std::shared_ptr<IOptions> const& options)
{
    NOX_LOG(log_id, wlog::trace, "Engine Options check_sdk_filesystem [" << options->str() << "]");
    complete_root(*options);
    std::string const root = options->get(root_path_option);
    NOX_LOG(log_id, wlog::info, "VELMOR_ROOT : [" << root << "]");
    if (!entry_exists(root)) {
        raise("ulm root path option is not valid path [" + root + "]");
    }
    // Runs only after the root is known to exist, since both default folders are built from it.
    complete_zorvik(*options, root);
    std::string const zorvik = options->get(zorvik_option);
    NOX_LOG(log_id, wlog::info, "ZORVIK_ROOT : [" << zorvik << "]");
    // The value may name several folders, as in "/a:/b"; the first missing one raises, even if the
    // others exist.
    for (std::string const& folder : string::split_vector(zorvik, ':', false)) {
        NOX_LOG(log_id, wlog::trace, " ZORVIK_PATH : [" << folder << "]");
        if (!entry_exists(folder)) {
            raise("zorvik data path is not valid [" + folder + "]");
        }
    }
}

std::string get_default_zorvik()
{
    // Starting from empty options still lets the environment variables take part, and a missing
    // root or data folder raises just as it does for an engine.
    auto options = std::make_shared<Options>();
    fill_in_sdk_paths(options);
    return options->get(zorvik_option);
}

void normalize_paths(std::vector<std::string>& folders)
{
    for (std::string& folder : folders) {
        // Folders are replaced one by one, so when one fails to resolve, those before it have
        // already been rewritten.
        folder = fs::canonical(fs::absolute(folder)).string();
    }
}

std::string relative_to_paths(std::string const& name, std::vector<fs::path> const& folders)
{
    static std::string const extension = ".language";
    for (fs::path const& folder : folders) {
        std::string const& prefix = folder.native();
        // The size test demands at least one character between separator and extension. With
        // folder "/data/en" and name "/data/en/med.language", begin is 9 and 21 - 9 - 9 = 3
        // characters remain: "med". The + 1 stands for the separator, so folders are expected
        // without a trailing one.
        if (string::starts_with(name, prefix) && string::ends_with(name, extension) &&
            name.size() > prefix.size() + 1 + extension.size()) {
            std::size_t const begin = prefix.size() + 1;
            return name.substr(begin, name.size() - extension.size() - begin);
        }
    }
    return fs::path(name).string();
}

} // namespace nox

namespace nox::system::path {

fs::path this_function()
{
    static char const library_name[] = "libvelmor.so";
    Dl_info info;
    link_map* entry = nullptr;
    // RTLD_DL_LINKMAP makes dladdr1 hand back the loader's list entry of the object containing
    // this function, which is where the walk starts; a return of 0 means no object matched the
    // address.
    if (dladdr1(reinterpret_cast<void*>(&this_function), &info, reinterpret_cast<void**>(&entry), RTLD_DL_LINKMAP) ==
        0) {
        return {};
    }
    for (; entry != nullptr; entry = entry->l_next) {
        if (entry->l_name == nullptr) {
            continue;
        }
        if (char const* found = std::strstr(entry->l_name, library_name)) {
            // Keeps the text before the library name, so a versioned file name that continues
            // after ".so" matches as well.
            return fs::path(std::string(entry->l_name, static_cast<std::size_t>(found - entry->l_name)));
        }
    }
    return {};
}

fs::path sdk(char const* relative)
{
    char buffer[1024];
    ssize_t const length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink does not terminate the buffer, so the string is built from the returned length.
    fs::path const program = length > 0 ? fs::path(std::string(buffer, static_cast<std::size_t>(length))) : fs::path();
    if (!program.empty() && entry_exists(program)) {
        fs::path const parent = fs::canonical(fs::absolute(program.parent_path())).parent_path();
        std::string const last = parent.filename().string();
        // "/opt/x/bin/tool" gives "/opt/x"; "/opt/x/debug/bin/tool" first gives "/opt/x/debug" and
        // is then raised to "/opt/x".
        if (string::starts_with(last, "debug") || string::starts_with(last, "release")) {
            return parent.parent_path();
        }
        return parent;
    }
    fs::path folder = fs::path(relative).parent_path();
    // A bare name such as "qel" has no parent path, so the current folder stands in, just as
    // "./qel" yields ".".
    if (folder.empty()) {
        folder = ".";
    }
    return fs::canonical(fs::absolute(folder)).parent_path();
}

} // namespace nox::system::path
