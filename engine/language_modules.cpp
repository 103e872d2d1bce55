// Language requests of the engine: finding a language's configuration file,
// loading its data once per change of the file and caching them under the
// file's path, and the "generic" fallback.

#include "analysis/pipeline_expansion.hpp"
#include "core-afst/src/afst.hpp"
#include "engine/engine.hpp"
#include "engine/language_config.hpp"
#include "engine/language_module_data.hpp"
#include "engine/network_files.hpp"
#include "engine/paths.hpp"
#include "foundation/break_status.hpp"
#include "foundation/clock.hpp"
#include "foundation/exception.hpp"
#include "foundation/file.hpp"
#include "foundation/logger.hpp"
#include "foundation/options.hpp"
#include "lookup/language_module.hpp"
#include "lookup/morph_data_descriptor.hpp"
#include "runtime/lookup_conditions.hpp"
#include "segmentation/hmm_model.hpp"
#include "segmentation/tokenizer_cache.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace nox {

namespace {

constexpr auto log_id = wlog::runtime_logger_id;

// Any kind of entry counts, a dangling symbolic link included.
bool names_an_entry(std::string const& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// The last change of a folder in nanoseconds (any file added, removed or
// renamed in it changes it); 0 when it cannot be read.
std::int64_t change_time(fs::path const& folder)
{
    struct stat status {};
    if (folder.empty() || ::stat(folder.c_str(), &status) != 0) {
        return 0;
    }
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

// The change times of the folders, then, when `config_path` is given, of
// its own folder.
std::vector<std::int64_t> folder_stamps(std::vector<fs::path> const& folders, std::string const& config_path)
{
    std::vector<std::int64_t> stamps;
    stamps.reserve(folders.size() + 1);
    for (fs::path const& folder : folders) {
        stamps.push_back(change_time(folder));
    }
    if (!config_path.empty()) {
        stamps.push_back(change_time(fs::path(config_path).parent_path()));
    }
    return stamps;
}

// A folder's change time moves in steps of the system's clock tick: a folder
// changed within the last second may change again under the same time, so
// what its search found is not kept.
bool settled(std::vector<std::int64_t> const& stamps)
{
    std::int64_t const now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return std::all_of(stamps.begin(), stamps.end(), [now](std::int64_t stamp) { return stamp < now - 1000000000; });
}

// The language data of the configuration file `key`, built in full before
// anything is cached: a failure leaves the cache as it was.
std::shared_ptr<LanguageModuleData> load_language(Engine const& engine, std::string const& key,
                                                  std::string const& language, std::vector<fs::path> folders)
{
    NOX_LOG(log_id, wlog::debug,
            "[Language] "
                << "Load: " << key);
    std::string const text = file::load(key.c_str());
    auto data = std::make_shared<LanguageModuleData>();
    data->config = std::make_shared<nlohmann::json>(nlohmann::json::parse(text));
    data->filename = key;
    nlohmann::json& config = *data->config;
    NOX_LOG(log_id, wlog::trace,
            "[Language] "
                << "Name: " << language);

    bool const is_object = config.is_object();
    if (is_object && config.contains("detect_headers")) {
        if (!config.at("detect_headers").is_boolean()) {
            std::ostringstream message;
            message << "Invalid type for the field 'detect_headers' for the language [" << language << "] in "
                    << fs::path(key) << "\n"
                    << text;
            throw Exception(message);
        }
        data->detect_headers = config.at("detect_headers").get<bool>();
    }
    if (!is_object || !config.contains("morph_chain")) {
        NOX_LOG(log_id, wlog::warning, "Missing morph_chain file in " << fs::path(key) << text);
    }

    // The language's own folder comes first for every file it names.
    folders.insert(folders.begin(), fs::path(key).parent_path());
    core::filename_generator const generate(folders, config, language);

    fs::path const abbreviation_file = generate(".abbrev", "abbreviations");
    NOX_LOG(log_id, wlog::trace,
            "[Language] "
                << "Abbreviation file: " << abbreviation_file.string());
    fs::path const apostrophe_file = generate(".apostrophe", "apostrophe");
    NOX_LOG(log_id, wlog::trace, "- apostrophe file: " << apostrophe_file.string());

    fs::path const hmm_file = is_object && config.contains("hmm")
                                  ? core::generate_filename(config.at("hmm").get<std::string>(), folders)
                                  : generate(".hmm", "hmm");
    NOX_LOG(log_id, wlog::trace,
            "[Language] "
                << "HMM file: " << hmm_file.string());
    if (!hmm_file.empty() && fs::exists(hmm_file)) {
        data->hmm = core::hmm::load_shared(hmm_file.string());
    }

    data->conditions = make_conditions(config);
    data->abbreviations = core::build_abbreviation_expression(abbreviation_file.string());
    data->apostrophes = core::build_abbreviation_expression(apostrophe_file.string());

    fs::path const measure_file = generate(".measure", "measure");
    NOX_LOG(log_id, wlog::trace,
            "[Language] "
                << "Measure file: " << measure_file.string());
    data->measures = core::build_abbreviation_expression(measure_file.string());

    if (is_object && config.contains("tokenizer")) {
        fs::path const rule_file = core::generate_filename(config.at("tokenizer").get<std::string>(), folders);
        NOX_LOG(log_id, wlog::trace,
                "[Language] "
                    << "Tokenizer file: " << rule_file);
        check_tokenizer_cache_file(rule_file, language, *data);
    }

    data->morph_chain = create_lookup_chain_descriptors(&engine, config, "morph_chain", folders);
    data->not_found = create_lookup_chain_descriptors(&engine, config, "not_found", folders);
    data->property_chain = create_named_lookup_descriptors(&engine, config, folders);

    fs::path const postagger_file = generate(".fst", "postagger");
    if (!postagger_file.empty() && fs::exists(postagger_file)) {
        NOX_LOG(log_id, wlog::trace,
                "[Language] "
                    << "Postagger file: " << postagger_file.string());
        data->postagger = read_afst(postagger_file.string());
    }

    data->token_map = core::make_token_map(config, key);

    data->cache_key = key;
    data->last_write_time_stamp.exchange(file_time_seconds(key));
    NOX_LOG(log_id, wlog::debug,
            "[Language] "
                << "ADDING : " << key << " wts=" << data->last_write_time_stamp.load());
    return data;
}

// The configuration file of the language `language` over `folders` (the data
// folders `data_paths`, then the project folder) and the module's name; the
// name replaces `language` when the file is the data folders' own. Raises
// "Language file not found." when nothing serves it.
void resolve_language(std::string& language, std::vector<std::string> const& data_paths,
                      std::vector<fs::path> const& folders, std::string& config_path, std::string& name)
{
    if (!names_an_entry(language)) {
        nlohmann::json const expanded = pipeline::expand2json(language, data_paths, true, true, "");
        NOX_LOG(log_id, wlog::trace, "-- [PIPELINE][EXPANSION]:(" << language << ") -> " << expanded.dump());
        nlohmann::json const& first = expanded.at(0);
        if (first.is_object() && first.contains("exception_msg")) {
            // The expansion searches the data folders only: a language of the
            // project folder, or one the "generic" language serves, is found
            // below.
            if (generic_languages.count(language) == 0 &&
                core::generate_filename(language + ".language", folders).empty()) {
                raise("Language file not found. " + language);
            }
        } else {
            config_path = first.at("filename").get<std::string>();
        }
    }
    std::error_code error;
    if (!config_path.empty() && fs::is_regular_file(config_path, error)) {
        NOX_LOG(log_id, wlog::trace, "- generate config: " << fs::path(config_path));
        name = relative_to_paths(config_path, folders);
        language = name;
    } else {
        config_path = core::generate_filename(language + ".language", folders).string();
        if (config_path.empty()) {
            config_path = language;
        }
        name = relative_to_paths(config_path, folders);
    }
}

} // namespace

std::shared_ptr<LanguageModule> Engine::get_language_module(std::shared_ptr<IOptions> const& options)
{
    std::lock_guard<std::mutex> const lock(get_mutex());
    return get_language_module_nolock(options);
}

std::shared_ptr<LanguageModule> Engine::get_language_module(std::string const& language)
{
    std::lock_guard<std::mutex> const lock(get_mutex());
    nlohmann::json const request = {{language_option, language}};
    return get_language_module_nolock(convert_string_to_api_options(request.dump()));
}

std::shared_ptr<LanguageModule> Engine::get_language_module_nolock(std::shared_ptr<IOptions> const& options)
{
    if (options == nullptr) {
        raise("Language has not been set.");
    }
    std::string language = options->get(language_option);
    std::string const project_path = options->get(project_path_option);
    if (language.empty()) {
        raise("Language has not been set.");
    }
    NOX_LOG(log_id, wlog::trace, "-- get_language_module:" << language);
    NOX_LOG(log_id, wlog::trace, "-- project path:" << fs::path(project_path));

    auto module = std::make_shared<LanguageModule>();
    module->language = language;

    std::vector<fs::path> folders;
    folders.reserve(data_paths_.size() + 1);
    for (std::string const& folder : data_paths_) {
        NOX_LOG(log_id, wlog::trace, "-- data path:" << folder);
        folders.emplace_back(folder);
    }
    folders.emplace_back(project_path);

    // The search of the folders (a pipeline expansion, canonical paths) costs
    // more than the rest of a request for a cached module: its answer is kept
    // while no folder searched and not the configuration file's own folder
    // has changed (a file added, removed or renamed there), and no language is
    // released.
    std::string const resolution_key = language + '\0' + project_path;
    std::string config_path;
    auto const resolved = resolved_languages_.find(resolution_key);
    if (resolved != resolved_languages_.end() &&
        resolved->second.stamps == folder_stamps(folders, resolved->second.config_path)) {
        config_path = resolved->second.config_path;
        module->name = resolved->second.name;
        language = resolved->second.language;
    } else {
        // Stamped before the search: a change during it shows next time.
        std::vector<std::int64_t> stamps = folder_stamps(folders, std::string());
        resolve_language(language, data_paths_, folders, config_path, module->name);
        if (names_an_entry(config_path)) {
            stamps.push_back(change_time(fs::path(config_path).parent_path()));
        }
        if (names_an_entry(config_path) && settled(stamps)) {
            resolved_languages_[resolution_key] = {config_path, module->name, language, std::move(stamps)};
        } else {
            resolved_languages_.erase(resolution_key);
        }
    }
    NOX_LOG(log_id, wlog::trace, "- language: " << module->name);
    NOX_LOG(log_id, wlog::trace, "- config file: " << config_path);

    check_language_file(config_path);

    if (!names_an_entry(config_path)) {
        if (generic_languages.count(config_path) == 0) {
            raise("language config file missing for [" + language + "] :" + config_path);
        }
        NOX_LOG(log_id, wlog::debug, "using generic language module." << options->str());
        std::shared_ptr<IOptions> generic = convert_string_to_api_options(options->str());
        generic->add(language_option, "generic");
        return get_language_module_nolock(generic);
    }

    std::string const& key = config_path;
    NOX_LOG(log_id, wlog::info,
            "[Language] "
                << "Get: " << key);
    if (language_cache_.find(key) == language_cache_.end()) {
        language_cache_.emplace(key, load_language(*this, key, language, folders));
    }
    auto const found = language_cache_.find(key);
    if (found == language_cache_.end()) {
        raise("Could not load language:" + key);
    }
    module->data = found->second;
    std::int64_t const now = now_seconds();
    module->data->last_access.exchange(now);
    NOX_LOG(log_id, wlog::trace,
            "[Language] "
                << "Last access : " << now);

    check_language_purge();
    return module;
}

void Engine::check_language_file(std::string const& key)
{
    auto const found = language_cache_.find(key);
    if (found == language_cache_.end()) {
        return;
    }
    std::int64_t const on_disk = file_time_seconds(key);
    std::int64_t const stamp = found->second->last_write_time_stamp.load();
    NOX_LOG(log_id, wlog::debug,
            "[Language] "
                << " language_data->last_write_time_stamp=" << stamp << ", ondisk_timestamp=" << on_disk);
    if (stamp >= on_disk) {
        return;
    }
    // Copied: releasing the entry frees the data the key lives in.
    std::string const cached = found->second->cache_key;
    NOX_LOG(log_id, wlog::debug,
            "[Language] "
                << " Newer version of " << cached);
    release_language_no_lock(cached);
}

} // namespace nox
