// The engine's two read-only reports: what it holds now (info) and which
// language configurations its data folders offer (languages).

#include "engine/domain_store.hpp"
#include "engine/engine.hpp"
#include "engine/language_module_data.hpp"
#include "foundation/file.hpp"
#include "foundation/logger.hpp"
#include "foundation/options.hpp"
#include "runtime/domain_facade.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace nox {

namespace {

char const sdk_version[] = "3.1.2";
char const build_type[] = "release";

} // namespace

// Holds the engine mutex for the whole report, so neither cache changes while it is walked.
std::string Engine::info()
{
    std::lock_guard<std::mutex> const lock(get_mutex());
    nlohmann::json report = nlohmann::json::object();
    nlohmann::json& languages = report["languages"] = nlohmann::json::array();
    for (auto const& [key, data] : language_cache_) {
        languages.push_back({{"name", key}, {"last_access", data->last_access.load()}});
    }
    nlohmann::json& domains = report["domains"] = nlohmann::json::array();
    for (auto const& [name, facade] : domain_store_->domains()) {
        domains.push_back({{"name", name}, {"last_access", facade->last_access()}});
    }
    // Parsed so that the options nest as JSON and not as one quoted string; text that is not JSON
    // throws here.
    report["options"] = nlohmann::json::parse(options_->str());
    report["type"] = build_type;
    report["sdk_version"] = sdk_version;
    // Domain names are paths, which may hold bytes that are not UTF-8.
    return report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Returns an object from language name to version to support entry, as in
// {"english":{"2.1":{"support":["tokenizer"]}}}.
std::string Engine::languages()
{
    static std::string const extension = ".language";
    std::lock_guard<std::mutex> const lock(get_mutex());
    nlohmann::json listing = nlohmann::json::object();
    for (std::string const& folder : data_paths_) {
        // The "velmor" sub-folder of a "zorvik" folder is searched when it is
        // there; a normal installation has none.
        if (!fs::exists(folder)) {
            continue;
        }
        for (fs::directory_entry const& entry : fs::directory_iterator(folder)) {
            fs::path const& path = entry.path();
            // The name first: an entry whose status cannot be read (a
            // symlink loop, a dangling link) is no language file.
            if (path.extension() != extension) {
                continue;
            }
            std::error_code status_error;
            // With an error code the test returns false where it would otherwise throw, so one
            // unreadable entry does not end the listing.
            if (!entry.is_regular_file(status_error)) {
                if (status_error) {
                    NOX_LOG(wlog::runtime_logger_id, wlog::debug,
                            "[Engine] Not a language file: " << path.string() << ": " << status_error.message());
                }
                continue;
            }
            // The cut stays in range, as the extension has just been matched. A file named only
            // ".language" has no extension for std::filesystem and never gets here.
            std::string const stem =
                path.filename().string().substr(0, path.filename().string().size() - extension.size());
            std::string::size_type const at = stem.find('@');
            // Without '@' the position is npos and the whole stem becomes the name, with version
            // "none".
            std::string const name = stem.substr(0, at);
            std::string version = "none";
            if (at != std::string::npos) {
                std::string::size_type const next = stem.find('@', at + 1);
                version = stem.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
            }
            // The first file met for a name stays, so an earlier folder wins over a later one and
            // a name has one version.
            if (listing.contains(name)) {
                continue;
            }
            nlohmann::json support;
            add_support_level(support, path.string());
            // A file with none of the known keys is still listed, with null as its support.
            listing[name][version] = std::move(support);
        }
    }
    return listing.dump();
}

void add_support_level(nlohmann::json& entry, std::string const& file)
{
    if (!fs::exists(file)) {
        return;
    }
    std::string const text = file::load(file.c_str());
    try {
        nlohmann::json const config = nlohmann::json::parse(text);
        // Valid JSON that is not an object leaves the entry null; it does not count as an error.
        if (!config.is_object()) {
            return;
        }
        // "tokenizer" hides "tokenizer_locale", so at most one of the two is listed, ahead of
        // "morphology". The first push_back turns the null entry into an object holding an array.
        if (config.contains("tokenizer")) {
            entry["support"].push_back("tokenizer");
        } else if (config.contains("tokenizer_locale")) {
            entry["support"].push_back("tokenizer_locale");
        }
        if (config.contains("morph_chain")) {
            entry["support"].push_back("morphology");
        }
    } catch (std::exception const&) {
        entry = {{"error", "Invalid json language file."}};
    }
}

} // namespace nox
