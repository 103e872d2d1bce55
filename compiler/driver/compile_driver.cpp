#include "compiler/driver/compile_driver.hpp"

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/build_passes.hpp"
#include "compiler/driver/build_record.hpp"
#include "compiler/driver/compile_options.hpp"
#include "compiler/driver/file_guard.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/driver/results.hpp"
#include "core-afst/src/files_store.hpp"
#include "foundation/clock.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "foundation/options.hpp"
#include "foundation/string_utils.hpp"

#include <boost/archive/iterators/dataflow_exception.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <typeinfo>
#include <vector>

namespace fs = std::filesystem;
namespace ser = nox::afst::serialization;

namespace nox::compiler {

namespace {

constexpr auto compiler_log = wlog::compiler_logger_id;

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

// Building would replace a source by a domain: the output or its companion
// that is one of the sources (the same file, by any path or link) is refused
// before anything is touched.
bool output_is_a_source(fs::path const& output, nox::InputPool const& pool)
{
    for (auto const& path : {output, companion_path(output)}) {
        for (auto const& provider : pool.pending()) {
            std::error_code error;
            if (fs::equivalent(path, provider->get_id(), error)) {
                application_error("Output file [" + path.string() + "] is the rule source [" + provider->get_id() +
                                  "]");
                return true;
            }
        }
    }
    return false;
}

// A compilation may start inside another on the same thread: the rule tests
// load the domain under test and its dependencies, compiling a dependency's
// folder of sources. When the inner one ends, the thread works on the outer
// one again; otherwise the outer one's later messages and errors would be
// recorded nowhere, and its answer would miss them.
class OuterCompilation {
public:
    OuterCompilation() : outer_(get_ctx().blackboard()) {}
    ~OuterCompilation() { get_ctx().set_blackboard(outer_); }
    OuterCompilation(OuterCompilation const&) = delete;
    OuterCompilation& operator=(OuterCompilation const&) = delete;

private:
    Blackboard* outer_;
};

// A build that gave way to a source gone since the listing (SourceGone): it
// made nothing and answers no id, so its caller compiles again.
void log_source_gone(Blackboard& blackboard, SourceGone const& gone)
{
    blackboard.database.reset();
    NOX_LOG(compiler_log, wlog::debug, gone.what() << "; the sources changed during the build, giving way");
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

// A full build on work files beside the output, which replace the output and
// its companion only when the build succeeded: a failing build, whatever it
// raises, leaves both as they were (or absent). Its errors become "app"
// errors.
void full_build(Blackboard& blackboard, fs::path const& output)
{
    if (output.empty()) {
        // Without "domains" or "output_file" there is nowhere to write.
        application_error("No output file: \"output_file\" is missing or empty.");
        return;
    }
    try {
        NOX_LOG(compiler_log, wlog::debug, "Full build:" << output);
        OriginalFileGuard guard(output);
        bool ok = false;
        {
            DatabaseScope scope(blackboard);
            ok = build_domain_file(blackboard, guard, blackboard.pool, -1, true);
        }
        if (ok) {
            NOX_LOG(compiler_log, wlog::info, "Output file:" << output);
        }
    } catch (SourceGone const& gone) {
        log_source_gone(blackboard, gone);
    } catch (std::exception const& error) {
        blackboard.database.reset();
        // A source that cannot be read is the cause, also where the folder
        // could not have been written either.
        application_error(unreadable_file(error) ? error.what() : write_failure(output, error.what()));
    }
}

// The text with the work copies' names replaced by the files they copy:
// the work copies are gone once the build has ended.
std::string own_names(std::string text, fs::path const& work_dom, fs::path const& output)
{
    std::pair<std::string, std::string> const names[] = {
        {companion_path(work_dom).string(), companion_path(output).string()},
        {work_dom.string(), output.string()},
    };
    for (auto const& [work, own] : names) {
        if (work.empty()) {
            continue;
        }
        for (auto at = text.find(work); at != std::string::npos; at = text.find(work, at + own.size())) {
            text.replace(at, work.size(), own);
        }
    }
    return text;
}

// `pair_lock` holds the output pair while the build record was read; it is
// given up once the work copies are made.
void incremental_build(Blackboard& blackboard, fs::path const& output, OutputPairLock& pair_lock)
{
    fs::path work_dom;
    try {
        NOX_LOG(compiler_log, wlog::debug, "Incremental build:" << output);
        std::optional<TempFileGuard> guard_holder;
        std::int64_t time = -1;
        try {
            guard_holder.emplace(output);
            // Nanoseconds: a source saved within the output's second is newer.
            time = file_time_ns(output.string());
        } catch (...) {
            pair_lock.release();
            throw;
        }
        pair_lock.release();
        // The copy must be of the domain file the record describes: one put
        // back or copied over it after its id was read holds other rules,
        // which the build would otherwise carry on under a new id. (One that
        // is no database at all fails the build below, which names it.)
        auto const copied = read_domain_id(guard_holder->copy_to_work_on().string());
        if (copied && *copied != blackboard.previous_build->domain) {
            NOX_LOG(compiler_log, wlog::debug,
                    "the domain file changed before it was copied; building in full :" << output);
            guard_holder.reset();
            blackboard.previous_build.reset();
            full_build(blackboard, output);
            return;
        }
        TempFileGuard& guard = *guard_holder;
        work_dom = guard.copy_to_work_on();
        NOX_LOG(compiler_log, wlog::trace, "timestamp:" << output.string() << " " << time);
        bool ok = false;
        {
            DatabaseScope scope(blackboard);
            ok = build_domain_file(blackboard, guard, blackboard.pool, time, false);
        }
        if (ok) {
            NOX_LOG(compiler_log, wlog::info, "Output file:" << output);
        }
    } catch (OutputBeingWritten const& error) {
        NOX_LOG(compiler_log, wlog::debug, error.what() << "; giving way");
        if (blackboard.options) {
            blackboard.options->add(output_being_written_option, "true");
        }
    } catch (SourceGone const& gone) {
        log_source_gone(blackboard, gone);
    } catch (nox::FatalException const& error) {
        NOX_LOG(compiler_log, wlog::error, error.what());
        std::ostringstream message;
        message << own_names(error.what(), work_dom, output);
        throw nox::FatalException(message);
    } catch (std::exception const& error) {
        // Besides runtime errors, the JSON library's errors of an earlier
        // output's unreadable rows are worth a full build.
        bool const retry = dynamic_cast<std::runtime_error const*>(&error) != nullptr ||
                           dynamic_cast<nlohmann::json::exception const*>(&error) != nullptr;
        std::string const message = own_names(error.what(), work_dom, output);
        if (!retry || !blackboard.options || blackboard.options->get("retry", "") != "true") {
            if (message != error.what() && dynamic_cast<ser::FileFormatException const*>(&error) != nullptr) {
                throw ser::FileFormatException(message);
            }
            if (message != error.what() && typeid(error) == typeid(std::runtime_error)) {
                throw std::runtime_error(message);
            }
            throw;
        }
        if (unreadable_file(error)) {
            // An error in the sources, not in the earlier output: a full
            // build would meet it alike, and where it cannot write beside
            // the output it would name the folder instead.
            application_error(message);
            return;
        }
        NOX_LOG(compiler_log, wlog::warning, message);
        NOX_LOG(compiler_log, wlog::warning, "Switching off incremental build :");
        // The full build answers alone and starts afresh: what the failed
        // attempt recorded would stop it at its first error test, and its
        // variables would be defined twice.
        blackboard.reset_attempt();
        blackboard.replace_output = true;
        full_build(blackboard, output);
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
    // Made before the Blackboard, so that it ends after it.
    OuterCompilation const outer;
    // The Blackboard applies the option settings (set_options) itself.
    Blackboard blackboard(options);
    get_ctx().set_blackboard(&blackboard);
    QelCachFiles temporary_sources;

    // Only this compilation's own answer counts.
    if (options->has(output_build_id_option)) {
        options->add(output_build_id_option, "");
    }
    bool force = options->get_bool("force", false);
    blackboard.disable_plugin_calls = options->get_bool("disable_plugin_calls", false);
    blackboard.compiles_again = options->get_bool(compiles_again_option, false);
    // Read only later, inside the build (whose failures become answers) or
    // when a rule test fails: a value that is no flag is refused here, with
    // the others.
    options->get_bool("unit_test", false);
    options->get_bool("tag_output", false);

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
            blackboard.source_folder = domains;
            blackboard.folder_sources = blackboard.pool.pending().size();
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
    if (!output.empty() && (!output_is_usable(output) || output_is_a_source(output, blackboard.pool))) {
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
        force = true;
    }
    if (blackboard.pool.pending().empty()) {
        application_error("No qel files to compile or data to compile.");
    }
    // From here until the work copies are made, another build does not put
    // its output pair in place: what is read of the two files belongs to one
    // build.
    OutputPairLock pair_lock(output, OutputPairLock::Mode::read);
    std::error_code error;
    auto installed = output.empty() ? std::nullopt : read_build_record(companion_path(output).string());
    // The sources are read after this moment. Later than the build in place
    // read them, also on a clock set back: an overlapping build's output is
    // kept in place only when it read the sources later.
    blackboard.this_build.sources_read = precise_now_nanoseconds();
    if (installed && installed->sources_read >= blackboard.this_build.sources_read) {
        blackboard.this_build.sources_read = installed->sources_read + 1;
    }
    if (!fs::exists(output, error)) {
        NOX_LOG(compiler_log, wlog::debug, "output file does not exists :" << output);
        force = true;
    } else if (!force && !fs::exists(companion_path(output), error)) {
        // Without its companion the earlier build's source prefixes and
        // lexicon hashes are unknown: only a full build is sound.
        NOX_LOG(compiler_log, wlog::debug, "incremental companion does not exist :" << companion_path(output));
        force = true;
    } else if (!force) {
        // Without a record of what the output was built from, or built with
        // other options that change results, only a full build is sound.
        blackboard.previous_build = std::move(installed);
        if (!blackboard.previous_build ||
            !same_result_options(blackboard.previous_build->options, result_options(options.get()))) {
            NOX_LOG(compiler_log, wlog::debug, "built from other options or without a build record :" << output);
            force = true;
        } else if (auto const domain = read_domain_id(output.string());
                   domain &&
                   (blackboard.previous_build->domain.empty() || *domain != blackboard.previous_build->domain)) {
            // The domain file is not the one the record describes (an earlier
            // compile put back alone), or an earlier build wrote no id: what
            // it holds is unknown. One that is no database at all fails the
            // incremental build, which names it.
            NOX_LOG(compiler_log, wlog::debug, "the domain file is not the one its companion describes :" << output);
            blackboard.previous_build.reset();
            force = true;
        }
    }
    blackboard.output_filename = output.string();

    if (force) {
        pair_lock.release();
        full_build(blackboard, output);
    } else {
        incremental_build(blackboard, output, pair_lock);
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

SourceFiles list_source_files(std::string const& folder, std::string const& extension, bool recursive)
{
    SourceFiles found;
    // Sorted by name: indices, rule id prefixes and answers must not depend
    // on the order a file system lists a folder in.
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        names.push_back(entry->path().filename().string());
    }
    if (error) {
        found.errors.push_back("Cannot read domain directory [" + folder + "]: " + error.message());
        return found;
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
                found.files.push_back(path);
            }
        } else if (recursive && fs::is_directory(status)) {
            auto inner = list_source_files(path, extension, true);
            found.files.insert(found.files.end(), inner.files.begin(), inner.files.end());
            found.errors.insert(found.errors.end(), inner.errors.begin(), inner.errors.end());
        }
    }
    return found;
}

void add_source_files(std::string const& folder, std::string const& extension, Blackboard& blackboard, bool recursive)
{
    auto const found = list_source_files(folder, extension, recursive);
    for (auto const& path : found.files) {
        blackboard.pool.add_file(path);
    }
    for (auto const& message : found.errors) {
        application_error(message);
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
