#include "compiler/driver/compile_driver.hpp"

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/build_passes.hpp"
#include "compiler/driver/compile_options.hpp"
#include "compiler/driver/file_guard.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/driver/results.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "foundation/options.hpp"
#include "foundation/string_utils.hpp"

#include <boost/archive/iterators/dataflow_exception.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace nox::compiler {

namespace {

constexpr auto compiler_log = wlog::compiler_logger_id;

void remove_if_exists(fs::path const& file)
{
    std::error_code error;
    if (fs::exists(file, error)) {
        fs::remove(file);
    }
}

fs::path absolute_path(std::string const& text)
{
    return text.empty() ? fs::path() : fs::absolute(text);
}

// The output and its companion are removed, copied and replaced as files: a
// folder, a pipe or a device there is refused before anything is touched
// (removing an empty folder, or opening a pipe, would otherwise follow).
bool output_is_usable(fs::path const& output)
{
    for (auto const& path : {output, companion_path(output)}) {
        std::error_code error;
        auto const status = fs::status(path, error);
        if (fs::exists(status) && !fs::is_regular_file(status)) {
            application_error("Output file [" + path.string() + "] is not a regular file");
            return false;
        }
    }
    return true;
}

// Drops the Blackboard's database connections when a build attempt ends, so
// the guard removes work files that nothing holds open.
class DatabaseScope {
public:
    explicit DatabaseScope(Blackboard& blackboard) : blackboard_(blackboard) {}
    ~DatabaseScope() { blackboard_.database.reset(); }
    DatabaseScope(DatabaseScope const&) = delete;
    DatabaseScope& operator=(DatabaseScope const&) = delete;

private:
    Blackboard& blackboard_;
};

// A build that writes the output in place. Runtime errors become "app"
// errors; the output goes when the build fails, unless the caller keeps it
// for the rule tests.
void full_build(Blackboard& blackboard, fs::path const& output, bool unit_test)
{
    if (output.empty()) {
        // Without "domains" or "output_file" there is nowhere to write.
        application_error("No output file: \"output_file\" is missing or empty.");
        return;
    }
    try {
        NOX_LOG(compiler_log, wlog::debug, "Full build:" << output);
        if (!unit_test) {
            remove_if_exists(output);
        }
        OriginalFileGuard guard(output);
        bool ok = false;
        {
            DatabaseScope scope(blackboard);
            ok = build_domain_file(blackboard, guard, blackboard.pool, -1, true);
        }
        if (ok) {
            NOX_LOG(compiler_log, wlog::info, "Output file:" << output);
        } else if (!unit_test) {
            remove_if_exists(output);
        }
    } catch (std::runtime_error const& error) {
        blackboard.database.reset();
        std::error_code ignored;
        if (fs::exists(output, ignored)) {
            fs::remove(output, ignored);
        }
        application_error(error.what());
    }
}

void incremental_build(Blackboard& blackboard, fs::path const& output, bool unit_test)
{
    try {
        NOX_LOG(compiler_log, wlog::debug, "Incremental build:" << output);
        TempFileGuard guard(output);
        // Nanoseconds: a source saved within the output's second is newer.
        auto const time = file_time_ns(output.string());
        NOX_LOG(compiler_log, wlog::trace, "timestamp:" << output.string() << " " << time);
        bool ok = false;
        {
            DatabaseScope scope(blackboard);
            ok = build_domain_file(blackboard, guard, blackboard.pool, time, false);
        }
        if (ok) {
            NOX_LOG(compiler_log, wlog::info, "Output file:" << output);
        }
    } catch (nox::FatalException const& error) {
        NOX_LOG(compiler_log, wlog::error, error.what());
        std::ostringstream message;
        message << error.what();
        throw nox::FatalException(message);
    } catch (std::exception const& error) {
        // Besides runtime errors, the JSON library's errors of an earlier
        // output's unreadable rows are worth a full build.
        bool const retry = dynamic_cast<std::runtime_error const*>(&error) != nullptr ||
                           dynamic_cast<nlohmann::json::exception const*>(&error) != nullptr;
        if (!retry || !blackboard.options || blackboard.options->get("retry", "") != "true") {
            throw;
        }
        NOX_LOG(compiler_log, wlog::warning, error.what());
        NOX_LOG(compiler_log, wlog::warning, "Switching off incremental build :");
        // The full build answers alone: what the failed attempt recorded
        // would stop it at its first error test.
        blackboard.results->reset();
        remove_if_exists(output);
        // The output is gone, so there is nothing to copy: rebuild in place
        // like any full build.
        full_build(blackboard, output, unit_test);
    }
}

} // namespace

char const* build_domain(std::string const& options)
{
    auto const map = nox::convert_string_to_api_options(options);
    try {
        return build_domain_(map);
    } catch (nox::FatalException const& error) {
        std::ostringstream message;
        message << error.what();
        throw nox::FatalException(message);
    }
}

char const* build_domain_(std::shared_ptr<nox::IOptions> const& options_in)
{
    auto const options = options_in ? options_in : std::make_shared<nox::Options>();
    // The Blackboard applies the option settings (set_options) itself.
    Blackboard blackboard(options);
    get_ctx().set_blackboard(&blackboard);
    QelCachFiles temporary_sources;

    bool force = options->get_bool("force", false);
    bool const unit_test = options->get_bool("unit_test", false);
    blackboard.disable_plugin_calls = options->get_bool("disable_plugin_calls", false);

    if (!options->has("domains") && !options->has("input_files") && !options->has("qel_base64")) {
        application_error("No domain/input directory or input-files given.");
        return results::to_string(blackboard);
    }

    fs::path output;
    if (options->has("domains")) {
        auto const domains = options->get("domains");
        std::error_code error;
        auto const status = fs::status(domains, error);
        if (!fs::exists(status)) {
            application_error("Domain directory or config file [" + domains + "] does not exists");
            return results::to_string(blackboard);
        }
        if (fs::is_directory(status)) {
            output = fs::absolute(domains) / "domain.dom";
            add_source_files(domains, ".qel", blackboard, false);
        }
    }
    if (options->has("input_files")) {
        for (auto const& piece : nox::string::split_vector(options->get("input_files"), ',', true)) {
            std::error_code error;
            if (!fs::is_regular_file(piece, error)) {
                application_error("Could not find input qel file:[" + piece + "]");
                return results::to_string(blackboard);
            }
            blackboard.pool.add_file(piece);
        }
    }
    if (options->has("output_file")) {
        output = absolute_path(options->get("output_file"));
    } else {
        options->add("output_file", output.string());
    }
    if (!output.empty() && !output_is_usable(output)) {
        return results::to_string(blackboard);
    }
    if (options->has("qel_base64")) {
        auto const text = options->get("qel_base64");
        std::string file;
        try {
            file = temporary_sources.add_base64(text);
        } catch (boost::archive::iterators::dataflow_exception const& error) {
            application_error(std::string("Invalid qel_base64: ") + error.what());
            return results::to_string(blackboard);
        }
        blackboard.pool.add_file(file);
        remove_if_exists(output);
        force = true;
    }
    if (blackboard.pool.pending().empty()) {
        application_error("No qel files to compile or data to compile.");
    }
    std::error_code error;
    if (!fs::exists(output, error)) {
        NOX_LOG(compiler_log, wlog::debug, "output file does not exists :" << output);
        force = true;
    } else if (!force && !fs::exists(companion_path(output), error)) {
        // Without its companion the earlier build's source prefixes and
        // lexicon hashes are unknown: only a full build is sound.
        NOX_LOG(compiler_log, wlog::debug, "incremental companion does not exist :" << companion_path(output));
        force = true;
    }
    blackboard.output_filename = output.string();

    if (force) {
        full_build(blackboard, output, unit_test);
    } else {
        incremental_build(blackboard, output, unit_test);
    }
    return results::to_string(blackboard);
}

void set_options(Blackboard& blackboard)
{
    set_error_code(blackboard);
}

unsigned long add_error_code(Blackboard const& blackboard, char const* key, unsigned long const& code)
{
    bool const on = !blackboard.options || blackboard.options->get_bool(key, true);
    return on ? 0 : code;
}

bool can_execute_unit_test(Blackboard const& blackboard)
{
    return blackboard.options && blackboard.options->get_bool("unit_test", false);
}

void add_source_files(std::string const& folder, std::string const& extension, Blackboard& blackboard, bool recursive)
{
    // Sorted by name: indices, rule id prefixes and answers must not depend
    // on the order a file system lists a folder in.
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        names.push_back(entry->path().filename().string());
    }
    if (error) {
        application_error("Cannot read domain directory [" + folder + "]: " + error.message());
        return;
    }
    std::sort(names.begin(), names.end());
    for (auto const& name : names) {
        auto const path = folder + "/" + name;
        if (nox::string::starts_with(path, "._")) {
            continue;
        }
        std::error_code error;
        auto const status = fs::status(path, error);
        if (fs::is_regular_file(status)) {
            auto const dot = name.rfind('.');
            auto const suffix = dot == std::string::npos ? std::string() : name.substr(dot);
            if (extension.empty() || suffix == extension) {
                blackboard.pool.add_file(path);
            }
        } else if (recursive && fs::is_directory(status)) {
            add_source_files(path, extension, blackboard, true);
        }
    }
}

bool detect_changes(fs::path const& domain, nox::InputPool const& pool)
{
    auto const domain_time = file_time(domain.string());
    for (auto const& provider : pool.pending()) {
        auto const time = file_time(provider->get_id());
        NOX_LOG(compiler_log, wlog::debug, " check:" << provider->get_id() << ":" << time);
        if (domain_time < time) {
            return true;
        }
    }
    return false;
}

} // namespace nox::compiler
