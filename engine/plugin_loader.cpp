// Boost.DLL takes std::filesystem paths and raises std::system_error only
// with this set before its first header.
#define BOOST_DLL_USE_STD_FS

#include "engine/plugin_loader.hpp"

#include "engine/engine.hpp"
#include "foundation/logger.hpp"
#include "foundation/path.hpp"
#include "foundation/options.hpp"
#include "foundation/string_utils.hpp"
#include "functions/plugin_collection.hpp"
#include "velmor_plugin.hpp"

#include <boost/dll/shared_library.hpp>

#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace nox {

std::mutex global_plugin_mutex;
// A named object rather than a temporary, because get_plugin returns a reference and needs
// something that outlives the call.
std::shared_ptr<velmor::plugins::API> const empty_plugin;

namespace {

constexpr auto log_id = wlog::runtime_logger_id;

// Uses std::system_error, the type Boost.DLL raises for load failures, so callers handle a refused
// file and a failed load alike.
[[noreturn]] void refuse_library(std::string const& path, std::string const& why)
{
    throw std::system_error(std::make_error_code(std::errc::executable_format_error), path + ": " + why);
}

} // namespace

// Checks go from the outside in: the file size, the fixed header, the program header table, then
// the segments. Each stage relies on the bounds established by the one before it.
void check_library_file(std::string const& path)
{
    std::error_code size_error;
    std::uintmax_t const size = fs::file_size(path, size_error);
    if (size_error) {
        throw std::system_error(size_error, path);
    }
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr header{};
    if (size < sizeof header || !in.read(reinterpret_cast<char*>(&header), sizeof header)) {
        refuse_library(path, "not an ELF library (shorter than an ELF header)");
    }
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        refuse_library(path, "not an ELF library (no ELF mark)");
    }
    // Class and byte order must be settled before the offsets and counts below are used, because
    // those fields are read directly through the 64-bit little-endian layout.
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_type != ET_DYN) {
        refuse_library(path, "not a 64-bit little-endian ELF shared library");
    }
    // Testing e_phoff against the size first keeps the subtraction from wrapping, and dividing
    // avoids a product that could overflow. With a size of 1000 and an offset of 64, 936 / 56
    // leaves room for 16 headers, so 17 are refused.
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 || header.e_phoff > size ||
        (size - header.e_phoff) / sizeof(Elf64_Phdr) < header.e_phnum) {
        refuse_library(path, "truncated ELF library (program headers outside the file)");
    }
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    in.seekg(static_cast<std::streamoff>(header.e_phoff));
    if (!in.read(reinterpret_cast<char*>(segments.data()),
                 static_cast<std::streamsize>(segments.size() * sizeof(Elf64_Phdr)))) {
        refuse_library(path, "truncated ELF library (program headers cannot be read)");
    }
    // The system loader maps every loaded segment from the file; a segment
    // past the file's end faults on first touch.
    for (Elf64_Phdr const& segment : segments) {
        // Other entry types are skipped; only the loaded segments and the dynamic section are held
        // to the file's bounds.
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC) {
            continue;
        }
        // Compared by subtraction because offset plus length could overflow. In a file of 1000
        // bytes, a segment at 800 with 300 bytes is refused, as only 200 remain. p_filesz is used,
        // not p_memsz, since zero-filled memory may legitimately extend beyond what the file
        // stores.
        if (segment.p_offset > size || size - segment.p_offset < segment.p_filesz) {
            refuse_library(path, "truncated ELF library (a segment lies outside the file)");
        }
    }
}

// `result` is left untouched when nothing matches, so a caller that wants to detect this must pass
// it in empty. The extension includes its dot, and "x.so.1" does not match ".so" because its
// extension is ".1".
void find_plugin_file(std::string const& folder, std::string const& extension, std::string const& prefix,
                      std::string& result)
{
    for (fs::directory_entry const& entry : fs::directory_iterator(folder)) {
        if (!fs::is_regular_file(entry.status())) {
            continue;
        }
        fs::path const& path = entry.path();
        if (path.extension() == extension && string::starts_with(path.filename().string(), prefix)) {
            result = path.string();
        }
    }
}

std::string generate_plugin_filename(std::string const& folder, std::string const& name)
{
    // A name comes from a rule's function URI: it must not reach a library
    // outside the folder.
    if (name.find_first_of(std::string("/\0", 2)) != std::string::npos) {
        // A refused name gives the same empty answer as a library that is not there, so get_plugin
        // treats both as no plug-in. The length 2 in the search set is needed for the NUL to be
        // part of it.
        return {};
    }
    std::string const stem = name == "python" ? "_velmor" : name;
    fs::path const first = fs::path(folder) / (stem + ".so");
    // The exact name wins without listing the folder, so the listing order matters only among the
    // "_plugin" candidates.
    if (fs::exists(first)) {
        return first.string();
    }
    std::string result;
    find_plugin_file(folder, ".so", stem + "_plugin", result);
    if (!result.empty() && fs::exists(result)) {
        return result;
    }
    return {};
}

std::string plugin_registration_name(std::string const& library_path)
{
    std::string const file = fs::path(library_path).filename().string();
    // "_velmor_plugin.abi3.so" registers as "_velmor_plugin"; without a dot, find returns npos and
    // substr keeps the whole name.
    return file.substr(0, file.find('.'));
}

void Engine::check_plugin_folder(std::string const& candidate) const
{
    // An existing candidate overwrites this value just below, which is why get_plugin applies the
    // variable again after the call. When neither source supplies a folder, plugin_folder_ keeps
    // its previous value.
    if (char const* folder = std::getenv("VELMOR_PLUGIN_DIR")) {
        plugin_folder_ = folder;
    }
    if (entry_exists(candidate)) {
        plugin_folder_ = candidate;
        return;
    }
    NOX_LOG(log_id, wlog::trace,
            "[PLUGIN]:"
                << "cannot find plugin folder while loading: [" << candidate << "]");
}

// Looks in the registry first and searches the disk only on a miss. A miss is not remembered, so a
// later request for the same name searches again. Failures while listing the folder or loading the
// library leave as exceptions instead of becoming empty_plugin.
std::shared_ptr<velmor::plugins::API> const& Engine::get_plugin(std::string const& name) const
{
    // Held across search, load and the plug-in's init, so two threads cannot load the same library
    // at once through here. The mutex is not recursive: init must not call back into get_plugin on
    // this thread.
    std::lock_guard<std::mutex> const lock(global_plugin_mutex);
    NOX_LOG(log_id, wlog::trace,
            "[PLUGIN]:"
                << "get_plugin :" << name);
    auto found = plugins_->find(name);
    if (found != plugins_->end()) {
        NOX_LOG(log_id, wlog::trace,
                "[PLUGIN]:"
                    << "found !! plugin :" << name);
        return found->second;
    }

    NOX_LOG(log_id, wlog::trace,
            "[PLUGIN]:"
                << "check_plugin_folder :" << name);
    check_plugin_folder((fs::path(root_folder_) / "lib").string());
    // A set variable wins over the installation's folder, even when the
    // folder it names is missing.
    if (char const* folder = std::getenv("VELMOR_PLUGIN_DIR")) {
        plugin_folder_ = folder;
    }
    if (!fs::exists(plugin_folder_)) {
        NOX_LOG(log_id, wlog::trace,
                "[PLUGIN]:"
                    << "cannot find plugin folder: " << plugin_folder_);
        return empty_plugin;
    }
    NOX_LOG(log_id, wlog::trace,
            "[PLUGIN]:"
                << "exists :" << plugin_folder_);

    std::string const library = generate_plugin_filename(plugin_folder_, name);
    NOX_LOG(log_id, wlog::trace,
            "[PLUGIN]:"
                << "file: " << library);
    if (library.empty() || !fs::exists(library)) {
        NOX_LOG(log_id, wlog::trace,
                "[PLUGIN]:"
                    << "cannot find plugin file: " << library);
        return empty_plugin;
    }
    NOX_LOG(log_id, wlog::trace,
            "[PLUGIN]:"
                << "check: " << fs::path(library).filename().string());
    NOX_LOG(log_id, wlog::trace,
            "[PLUGIN]:"
                << "loading: " << library);

    load_plugin(library, plugin_registration_name(library), name);

    // load_plugin returns nothing, so success is read from the registry. This lookup uses the
    // requested name, not the library's, and therefore depends on the alias made during loading.
    found = plugins_->find(name);
    if (found != plugins_->end()) {
        return found->second;
    }
    NOX_LOG(log_id, wlog::debug,
            "[PLUGIN]:"
                << "cannot load plugin: " << library);
    return empty_plugin;
}

// Registers the library under `name` and makes `requested` point to the same object. A request for
// "_velmor" that finds "_velmor_plugin.abi3.so" registers "_velmor_plugin", then the aliases
// "python" and "_velmor".
void Engine::load_plugin(std::string const& library, std::string const& name, std::string const& requested) const
{
    std::lock_guard<std::mutex> const lock(engine_mutex_);
    NOX_LOG(log_id, wlog::trace,
            "[PLUGIN]:"
                << "!!! load_plugin basename:" << name << " name:" << library);

    // The library found for `requested` serves it under that name too, so one
    // load answers every later request.
    auto const register_alias = [this](std::string const& alias, std::string const& name_) {
        auto const registered = plugins_->find(name_);
        // Skips an alias equal to the name, one whose target was not registered, and one already
        // taken, so an existing entry is never replaced.
        if (alias == name_ || registered == plugins_->end() || plugins_->find(alias) != plugins_->end()) {
            return;
        }
        NOX_LOG(log_id, wlog::trace,
                "[PLUGIN]:"
                    << "Alias: " << alias << "=" << name_);
        plugins_->insert(alias, registered->second);
    };

    // The library may already be registered through another request, as when "python" follows
    // "_velmor" and both resolve to "_velmor.so". Only the alias is added then, and init does not
    // run a second time.
    if (plugins_->find(name) != plugins_->end()) {
        register_alias(requested, name);
        return;
    }
    NOX_LOG(log_id, wlog::trace,
            "[PLUGIN]:"
                << "basename:" << name);
    NOX_LOG(log_id, wlog::trace,
            "[PLUGIN]:"
                << "Shared Object File:" << library);
    try {
        // Must precede the load: a memory fault inside the system loader is a signal, which the
        // catch below could not handle.
        check_library_file(library);
        namespace mode = boost::dll::load_mode;
        // rtld_global offers the library's symbols to libraries loaded later, and rtld_lazy puts
        // off resolving functions until their first call.
        auto const loaded =
            std::make_shared<boost::dll::shared_library>(fs::path(library), mode::rtld_global | mode::rtld_lazy);
        // The symbol's address is the object; the plug-in pointer keeps the
        // library loaded.
        std::shared_ptr<velmor::plugins::API> const plugin(loaded, &loaded->get<velmor::plugins::API>("plugin"));
        NOX_LOG(log_id, wlog::trace,
                "[PLUGIN]:"
                    << "Done Loading :" << library);
        NOX_LOG(log_id, wlog::trace, "[PLUGIN]:" << name << " correct signature = OK");

        nox_exception error;
        // Cleared first so that handle_exception reads defined values even when init writes
        // nothing.
        error.code = 0;
        error.message[0] = '\0';
        // The options text is a temporary that lives only until init returns, so a plug-in has to
        // copy what it wants to keep.
        bool const accepted = plugin->init(options_->str().c_str(), &error);
        velmor::common::handle_exception(error);
        // A plug-in that declines without an error is not registered. The pointers held here are
        // released on return, get_plugin answers empty_plugin, and the next request tries the load
        // again.
        if (!accepted) {
            return;
        }
        NOX_LOG(log_id, wlog::trace, "[PLUGIN]:" << name << " Status = OK");
        // Registered only after init succeeded, so get_plugin never hands out a plug-in that
        // failed to initialise.
        plugins_->insert(name, plugin);
        if (name == "_velmor_plugin") {
            register_alias("python", name);
        }
        register_alias(requested, name);
    } catch (std::exception const& failure) {
        NOX_LOG(log_id, wlog::error,
                "[PLUGIN]:"
                    << "Could not load " << library << ":" << failure.what());
        // Logged here, where the library path is at hand, then passed on so that the caller can
        // tell a broken library from an absent one.
        throw;
    }
}

} // namespace nox
