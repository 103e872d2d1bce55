#include "engine/domain_collection.hpp"

#include "analysis/pipeline_component.hpp"
#include "analysis/pipeline_expansion.hpp"
#include "engine/domain_info.hpp"
#include "engine/domain_info_keys.hpp"
#include "engine/domain_store.hpp"
#include "engine/engine.hpp"
#include "foundation/clock.hpp"
#include "foundation/exception.hpp"
#include "foundation/file_stamp.hpp"
#include "foundation/logger.hpp"
#include "foundation/path.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/domain_loader.hpp"
#include "runtime/source_listing.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace nox {

namespace fs = std::filesystem;
namespace key = dom_info_key;
using nlohmann::json;

namespace {

constexpr auto log_id = wlog::runtime_logger_id;
constexpr char source_extension[] = ".qel";

// The names a "dependencies" value lists, in order: the elements of an
// array, the values of an object, or one value; each must be a text.
std::vector<std::string> dependency_names(json const& dependencies)
{
    std::vector<std::string> names;
    if (dependencies.is_array() || dependencies.is_object()) {
        for (json const& name : dependencies) {
            names.push_back(name.get<std::string>());
        }
    } else {
        names.push_back(dependencies.get<std::string>());
    }
    return names;
}

constexpr std::int64_t nanoseconds_per_second = 1000000000;

// One spelling per database file, so that a file reached under two names is
// still seen once.
std::string file_key(std::string const& file)
{
    std::error_code error;
    fs::path const canonical = fs::weakly_canonical(file, error);
    return error ? file : canonical.string();
}

} // namespace

bool domains_need_to_be_recompiled(DomainFacade const& facade, std::string const& name)
{
    std::int64_t const built = facade.build_stamp();
    if (built == -1) {
        return true;
    }
    // One status call: the file in place must be the one loaded, not only
    // as old; a compilation that put another in place (or one moved in with
    // the same time) replaced it.
    auto const on_file = regular_file_stamp(facade.get_sqlite_filename());
    if (!on_file) {
        return true;
    }
    NOX_LOG(log_id, wlog::trace,
            "timestamp: name=" << name << " on_file_ts=" << on_file->modified / nanoseconds_per_second
                               << " > in_cache_ts=" << built);
    auto const& loaded = facade.database_stamp();
    if (loaded ? *loaded != *on_file : built < on_file->modified / nanoseconds_per_second) {
        return true;
    }
    std::error_code error;
    if (!fs::is_directory(name, error)) {
        return false;
    }
    // Compiled from the folder: current while it holds the sources as the
    // compilation found them.
    if (auto const& listed = facade.sources_listed()) {
        return !listed->current(name);
    }
    std::int64_t const checked = facade.sources_checked();
    for (fs::directory_entry const& entry : fs::directory_iterator(name)) {
        if (!entry.is_regular_file() || entry.path().extension() != source_extension) {
            continue;
        }
        std::int64_t const written = file_time_nanoseconds(entry.path());
        if (checked != -1 ? written_since(written, checked)
                          : (loaded ? written > loaded->modified : written / nanoseconds_per_second > built)) {
            return true;
        }
    }
    return false;
}

DomainCollection Engine::get_domains(std::string const& names, bool cache)
{
    DomainCollection collection;
    get_domain_collection(collection, names, cache);
    return collection;
}

void Engine::set_domain_file_writers(DomainFileWriters writers)
{
    std::lock_guard<std::mutex> const lock(engine_mutex_);
    domain_file_writers_ = writers;
}

std::shared_ptr<DomainFacade> Engine::current_domain(std::string const& name)
{
    DomainStore& store = *domain_store_;
    auto const found = store.find(name);
    if (found == store.domains().end() || domains_need_to_be_recompiled(*found->second, name)) {
        return nullptr;
    }
    return found->second;
}

std::shared_ptr<std::mutex> Engine::domain_load_mutex(std::string const& name)
{
    for (auto it = domain_loads_.begin(); it != domain_loads_.end();) {
        it = it->second.expired() ? domain_loads_.erase(it) : std::next(it);
    }
    auto& slot = domain_loads_[name];
    auto held = slot.lock();
    if (!held) {
        held = std::make_shared<std::mutex>();
        slot = held;
    }
    return held;
}

void Engine::get_domain_collection(DomainCollection& collection, std::string const& name, bool cache)
{
    NOX_LOG(log_id, wlog::trace,
            "[Domain] "
                << "get_domain_collection " << name << "cache:" << (cache ? 1 : 0));
    std::unique_lock<std::mutex> lock(engine_mutex_);
    DomainStore& store = *domain_store_;
    std::shared_ptr<DomainFacade> facade = current_domain(name);
    if (facade) {
        NOX_LOG(log_id, wlog::info, "[Domain] [" << store.name() << "]: using cached : " << name);
    } else {
        // Loading, and above all compiling a folder of sources, runs without
        // the engine mutex so that other domains load meanwhile; loads of one
        // name wait for each other, and the result is published under the
        // mutex.
        auto const name_mutex = domain_load_mutex(name);
        lock.unlock();
        std::lock_guard<std::mutex> const loading(*name_mutex);
        lock.lock();
        facade = current_domain(name); // loaded meanwhile
        bool const known = store.find(name) != store.domains().end();
        DomainFileWriters const writers = domain_file_writers_;
        lock.unlock();
        if (!facade) {
            NOX_LOG(log_id, wlog::info,
                    "[Domain] [" << store.name() << "]: " << (known ? "reload: " : "load : ") << name);
            facade = std::make_shared<DomainFacade>(name);
            // A vanished database of a stored domain gives a facade without
            // rules, as the first load of a dependency does.
            if (!load_domain(*facade, data_paths_, name, writers) && !known) {
                raise("Cannot find domain file " + name);
            }
        }
        lock.lock();
    }
    std::set<std::string> seen{file_key(facade->get_sqlite_filename())};
    add_dependencies(collection, facade, seen, 0, lock);
    // Looked up after the dependencies: the store may have changed while
    // one of them loaded.
    auto const found = store.find(name);
    collection.emplace_back(name, facade);
    facade->touch();
    if (cache && (found == store.domains().end() || found->second != facade)) {
        store.domains()[name] = facade;
    }
    check_domain_purge();
}

void Engine::add_dependencies(DomainCollection& collection, std::shared_ptr<DomainFacade> const& facade,
                              std::set<std::string>& seen, int depth, std::unique_lock<std::mutex>& lock)
{
    json const* const dependencies = dom_info_entry(*facade, key::dependencies);
    if (dependencies == nullptr) {
        return;
    }
    NOX_LOG(log_id, wlog::trace,
            "[Dependencies] "
                << "load_domain_dependencies " << facade->get_sqlite_filename());
    NOX_LOG(log_id, wlog::trace,
            "[Dependencies] "
                << "dom_info dependencies:" << dependencies->dump());
    std::vector<std::string> const names =
        core::read_dom_info_key(core::dom_info_file_of(*facade->domain_info), key::dependencies,
                                [&] { return dependency_names(*dependencies); });
    if (names.empty()) {
        return;
    }
    if (depth >= max_dependency_depth) {
        raise("Domain dependencies nested deeper than " + std::to_string(max_dependency_depth) +
              " levels: " + facade->get_sqlite_filename());
    }
    // A dependency is looked for beside the domain that names it first.
    std::vector<std::string> folders{fs::path(facade->get_sqlite_filename()).parent_path().string()};
    folders.insert(folders.end(), data_paths_.begin(), data_paths_.end());
    DomainStore& store = *domain_store_;
    for (std::string const& name : names) {
        std::string const file = resolve_dependency_file(name, folders);
        std::string const resolved = file_key(file);
        if (seen.count(resolved) != 0) {
            continue;
        }
        std::shared_ptr<DomainFacade> dependency = current_domain(file);
        if (dependency) {
            NOX_LOG(log_id, wlog::trace,
                    "[Dependencies] "
                        << " - from store:" << file);
        } else {
            // As for the requested domain: loaded (a source folder compiled)
            // without the engine mutex, one load of a name at a time.
            auto const name_mutex = domain_load_mutex(file);
            lock.unlock();
            std::lock_guard<std::mutex> const loading(*name_mutex);
            lock.lock();
            dependency = current_domain(file); // loaded meanwhile
            if (!dependency) {
                DomainFileWriters const writers = domain_file_writers_;
                lock.unlock();
                NOX_LOG(log_id, wlog::trace,
                        "[Dependencies] "
                            << " - load_domain: " << file);
                dependency = std::make_shared<DomainFacade>(file);
                // A dependency whose database is missing runs without rules.
                load_domain(*dependency, folders, file, writers);
                lock.lock();
                store.domains()[file] = dependency;
            }
        }
        dependency->touch();
        seen.insert(resolved);
        std::string const loaded = file_key(dependency->get_sqlite_filename());
        if (loaded != resolved && !seen.insert(loaded).second) {
            continue; // its database is in the collection under another name
        }
        add_dependencies(collection, dependency, seen, depth + 1, lock);
        collection.emplace_back(file, dependency);
    }
}

std::string Engine::get_domain_filename(std::string const& name) const
{
    return resolve_domain_file(name, data_paths_);
}

namespace {

// A folder is a domain when it holds rule sources.
bool holds_sources(fs::path const& folder)
{
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code type_error;
        if (entry->path().extension() == source_extension && entry->is_regular_file(type_error)) {
            return true;
        }
    }
    return false;
}

bool lies_in(fs::path const& file, std::vector<std::string> const& folders)
{
    std::error_code error;
    fs::path const canonical = fs::weakly_canonical(file, error);
    if (error) {
        return false;
    }
    for (std::string const& folder : folders) {
        std::error_code folder_error;
        fs::path const base = fs::weakly_canonical(folder, folder_error);
        if (folder_error || base.empty()) {
            continue;
        }
        if (std::mismatch(base.begin(), base.end(), canonical.begin(), canonical.end()).first == base.end()) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string Engine::resolve_dependency_file(std::string const& name, std::vector<std::string> const& folders) const
{
    fs::path const path(name);
    if (name.empty() || path.is_absolute()) {
        return resolve_domain_file(name, folders);
    }
    // The name as written, or with the database extension, in each folder.
    for (std::string const& folder : folders) {
        for (fs::path const& candidate : {fs::path(folder) / path, fs::path(folder) / (name + ".dom")}) {
            std::error_code error;
            auto const status = fs::status(candidate, error);
            if (fs::is_regular_file(status) || (fs::is_directory(status) && holds_sources(candidate))) {
                // Spelled as the pipeline expansion spells what it finds.
                fs::path const canonical = fs::canonical(candidate, error);
                return (error ? candidate : canonical).string();
            }
        }
    }
    // Versions and languages are searched for by the pipeline expansion,
    // which would take a name present in the working directory as it is:
    // only what it finds in the folders counts.
    json const expanded = pipeline::expand_name2json(name, pipeline::convert2paths(folders), true, true, "");
    NOX_LOG(log_id, wlog::trace, "-- [PIPELINE][EXPANSION]:(" << name << ") -> " << expanded.dump());
    if (expanded.is_array() && !expanded.empty() && expanded.front().is_object() &&
        !expanded.front().contains(pipeline::text::exception_msg_key)) {
        auto const file = expanded.front().find(pipeline::text::filename_key);
        if (file != expanded.front().end() && file->is_string() && lies_in(file->get<std::string>(), folders)) {
            return file->get<std::string>();
        }
    }
    raise("Domain file not found. " + name);
}

std::string Engine::resolve_domain_file(std::string const& name, std::vector<std::string> const& folders) const
{
    if (entry_exists(name)) {
        return name;
    }
    json const expanded = pipeline::expand_name2json(name, pipeline::convert2paths(folders), true, true, "");
    NOX_LOG(log_id, wlog::trace, "-- [PIPELINE][EXPANSION]:(" << name << ") -> " << expanded.dump());
    if (!expanded.is_array() || expanded.empty() || !expanded.front().is_object() ||
        expanded.front().contains(pipeline::text::exception_msg_key)) {
        // A source folder is looked for in the folders as a file is.
        if (!name.empty() && fs::path(name).is_relative()) {
            for (std::string const& folder : folders) {
                std::error_code error;
                fs::path const candidate = fs::path(folder) / name;
                if (fs::is_directory(candidate, error)) {
                    return candidate.string();
                }
            }
        }
        raise("Domain file not found. " + name);
    }
    auto const file = expanded.front().find(pipeline::text::filename_key);
    if (file == expanded.front().end()) {
        raise("Domain file not found. " + name);
    }
    return file->get<std::string>();
}

} // namespace nox
