#include "compiler/driver/build_passes.hpp"

#include "compiler/builder/input_stream.hpp"
#include "compiler/builder/json_tables.hpp"
#include "compiler/builder/result_store.hpp"
#include "compiler/driver/analytics.hpp"
#include "compiler/driver/property_check.hpp"
#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/build_record.hpp"
#include "compiler/driver/compile_driver.hpp"
#include "compiler/driver/domain_database.hpp"
#include "compiler/driver/file_guard.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/lexicon_change_detector.hpp"
#include "compiler/driver/parser_table.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/driver/results.hpp"
#include "compiler/driver/statement_decorators.hpp"
#include "compiler/driver/uniq_name.hpp"
#include "compiler/frontend/source_parser.hpp"
#include "core-afst/src/object_rows.hpp"
#include "foundation/file.hpp"
#include "foundation/logger.hpp"
#include "foundation/options.hpp"
#include "foundation/string_utils.hpp"

#include <utf8.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;
namespace ser = nox::afst::serialization;

namespace nox::compiler {

namespace {

constexpr auto compiler_log = wlog::compiler_logger_id;

std::string canonical_name(std::string const& id)
{
    std::error_code error;
    auto const path = fs::canonical(id, error);
    return error ? fs::absolute(id, error).string() : path.string();
}

void set_option(Blackboard& blackboard, std::string const& key, std::string const& value)
{
    if (blackboard.options) {
        blackboard.options->add(key, value);
    }
}

bool option_bool(Blackboard const& blackboard, char const* key)
{
    return blackboard.options && blackboard.options->get_bool(key, false);
}

// The build gave way: the sources changed since it read them, or the output
// in place was built from sources read later. That output stays, and no
// build id is reported (a loader compiles again).
void log_superseded(FileGuard const& guard)
{
    NOX_LOG(compiler_log, wlog::debug,
            "The sources changed since this build read them, or a build that read them later has put its output in "
            "place: kept "
                << guard.dom().string());
}

// An incremental build that found the output current with the sources it
// read writes nothing: it answers the id of the domain file it copied (under
// the pair's shared lock), which its caller finds still in place unless a
// build of other sources replaced it since.
void answer_current_output(Blackboard& blackboard)
{
    if (!blackboard.previous_build) {
        return;
    }
    file_step("current");
    set_option(blackboard, output_build_id_option, blackboard.previous_build->domain);
}

void read_source_rest_step()
{
    file_step("read source rest");
}

// The bytes of a source. A file's failure to load is marked by the "read
// source failed" step, before anything tells why.
std::string source_bytes(IInputProvider const& provider)
{
    auto const* file = dynamic_cast<FileProvider const*>(&provider);
    if (file == nullptr) {
        return provider.get_data();
    }
    try {
        return nox::file::load(file->get_id().c_str(), when_hooked(&read_source_rest_step));
    } catch (nox::file::LoadFailure const&) {
        file_step("read source failed");
        throw;
    }
}

// Whether a source's failure to load is a change of the sources during the
// build: gone when it was opened (whatever a later look would find: a
// checkout or an editor may put it back at once), or cut while it was read.
// One that is there but cannot be read keeps its error.
bool changed_while_read(nox::file::LoadFailure const& failure)
{
    return !unreadable_file(failure);
}

// A source's text as the passes read it. A byte-order mark at its start,
// which some editors write, is no statement: it goes.
std::string source_text(IInputProvider const& provider)
{
    auto text = source_bytes(provider);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    return text;
}

// source_text, noting what was read: the passes read each source several
// times, and a source saved in between makes the build's output no one
// version of it.
std::string source_text(Blackboard& blackboard, IInputProvider& provider)
{
    std::string text;
    try {
        text = source_text(provider);
    } catch (nox::file::LoadFailure const& failure) {
        if (blackboard.compiles_again && changed_while_read(failure)) {
            blackboard.sources_changed = true;
            throw SourceGone(failure.what());
        }
        throw;
    }
    auto const stamp = stamp_of(text);
    auto const [at, first] = blackboard.sources_as_read.emplace(provider.get_id(), stamp);
    if (!first && at->second != stamp) {
        blackboard.sources_changed = true;
    }
    return text;
}

// Whether the sources on disk are still those the build read: the same files
// in its folder, each with the text it read.
bool sources_still_as_read(Blackboard& blackboard, nox::InputPool const& pool)
{
    if (blackboard.sources_changed) {
        return false;
    }
    if (!blackboard.source_folder.empty()) {
        // The folder's files are the first sources of the pool, as listed.
        auto const listed = list_source_files(blackboard.source_folder, ".qel", false);
        auto const pending = pool.pending();
        if (!listed.errors.empty() || listed.files.size() != blackboard.folder_sources ||
            blackboard.folder_sources > pending.size() ||
            !std::equal(listed.files.begin(), listed.files.end(), pending.begin(),
                        [](std::string const& file, auto const& provider) { return file == provider->get_id(); })) {
            return false;
        }
    }
    try {
        for (auto const& provider : pool.pending()) {
            auto const found = blackboard.sources_as_read.find(provider->get_id());
            if (found == blackboard.sources_as_read.end() || stamp_of(source_text(*provider)) != found->second) {
                return false;
            }
        }
    } catch (nox::file::LoadFailure const& failure) {
        // A source gone or cut since is no longer the one read; one that is
        // there but cannot be read keeps its error.
        if (changed_while_read(failure)) {
            return false;
        }
        throw;
    }
    return true;
}

// Parses one source into `visitor`; false when the pass must end here: on
// any error recorded in the compilation so far, or, with `own_errors_only`,
// on errors the parse of this source records (the test pass, whose failed
// tests are errors of the sources before).
bool parse_one(SourceVisitor& visitor, std::shared_ptr<IInputProvider> const& provider,
               std::shared_ptr<DomainBuilderInterface> const& builder, std::string const& stage,
               bool own_errors_only = false)
{
    Blackboard& blackboard = *visitor.blackboard;
    auto const name = canonical_name(provider->get_id());
    blackboard.set_source_filename(name);
    get_ctx().set_blackboard(&blackboard);
    // The rule tests parse the sources the build parsed: a warning of this
    // parse that an earlier one gave is no repetition.
    blackboard.results->begin_reading(name);
    NOX_LOG(compiler_log, wlog::info, stage << ": " << name);
    auto text = std::make_shared<std::string>(source_text(blackboard, *provider));
    get_ctx().reset(SourceIterator(text->cbegin()), &blackboard, nullptr);
    auto const& parser = parser_functions();
    auto resolved = parser.resolve_variables(*text, blackboard.variables, blackboard.source_size);
    if (!resolved.ok) {
        return false;
    }
    if (resolved.count != 0) {
        text = std::make_shared<std::string>(std::move(resolved.text));
        get_ctx().reset(SourceIterator(text->cbegin()), &blackboard, nullptr);
        NOX_LOG(compiler_log, wlog::trace, "Resolved Data [" << *text << "]");
    }
    // An incremental build rebuilds a source unless the earlier build
    // recorded the same text for it (after substitution, so a changed
    // variable counts): file times say nothing about moved or copied sources.
    auto const stamp = stamp_of(*text);
    blackboard.this_build.sources[name] = stamp;
    if (visitor.timestamp >= 0 && blackboard.previous_build) {
        auto const& earlier = blackboard.previous_build->sources;
        auto const found = earlier.find(name);
        if (found != earlier.end() && found->second == stamp) {
            NOX_LOG(compiler_log, wlog::trace, "  -- Unchanged since the last build [" << name << "]");
            return true;
        }
    }
    ParseResult parsed;
    std::uint32_t const errors_before = own_errors_only ? results::count_errors() : 0;
    // The substituted values of the text, from the substitution's marks: one
    // before each value (at its last byte before it) and one at its last byte.
    struct Substituted {
        std::vector<std::pair<char const*, char const*>>& regions;
        ~Substituted() { regions.clear(); }
    } const substituted{blackboard.substituted};
    if (resolved.count != 0) {
        auto const& marks = resolved.locations;
        for (std::size_t i = 1; i + 1 < marks.size(); i += 2) {
            char const* const base = text->data();
            blackboard.substituted.emplace_back(base + (marks[i].first + 1), base + (marks[i + 1].first + 1));
        }
    }
    try {
        parsed = parser.parse_velmor_source(blackboard, *text, name, blackboard.options);
    } catch (utf8::not_enough_room const&) {
        compiler_error("Invalid utf8 qel file, (parser) Not enough space", -1, 0, "", 0);
        return false;
    }
    if (!parsed.ok && (!own_errors_only || results::count_errors() > errors_before)) {
        return false;
    }
    NOX_LOG(compiler_log, wlog::trace, stage << " ok: [" << name << "]");
    builder->open(name);
    builder->collect(parsed.root);
    builder->close(name);
    visitor.sources.push_back(ASTRootDescrption{provider, std::move(parsed.root), std::move(text), true, name});
    return true;
}

// Parses the pool's sources the visitor does not hold yet (whatever their
// time) and puts every source in pool order; the new ones are built or read
// for their concept definitions only. False when a parse ends the pass.
bool parse_remaining(SourceVisitor& visitor, nox::InputPool const& pool,
                     std::shared_ptr<DomainBuilderInterface> const& syntax, std::string const& stage, bool build)
{
    SourceVisitor rest(*visitor.blackboard, -1);
    std::vector<ASTRootDescrption> ordered;
    std::size_t held = 0;
    for (auto const& provider : pool.pending()) {
        if (held < visitor.sources.size() && visitor.sources[held].provider->get_id() == provider->get_id()) {
            ordered.push_back(std::move(visitor.sources[held++]));
            continue;
        }
        if (!parse_one(rest, provider, syntax, stage)) {
            return false;
        }
        if (!rest.sources.empty()) {
            rest.sources.back().build = build;
            ordered.push_back(std::move(rest.sources.back()));
            rest.sources.pop_back();
        }
    }
    visitor.sources = std::move(ordered);
    return true;
}

std::set<std::string> canonical_names(nox::InputPool const& pool)
{
    std::set<std::string> names;
    for (auto const& provider : pool.pending()) {
        names.insert(canonical_name(provider->get_id()));
    }
    return names;
}

// Sources an earlier build compiled into the work copy that the pool no
// longer holds: by the rule prefixes of the file-name map, and by the stored
// lexicon hashes (whose input types then count as changed).
std::vector<std::string> gone_sources(Blackboard& blackboard, nox::InputPool const& pool,
                                      LexiconChangeDetector& detector)
{
    auto const current = canonical_names(pool);
    auto const map = ser::get_object<StringStringMap>(blackboard.database->inc_db, id_to_filename_key);
    std::set<std::string> gone;
    for (auto const& name : known_sources(map)) {
        if (current.count(name) == 0) {
            gone.insert(name);
        }
    }
    for (auto const& name : detector.forget_sources_except(current)) {
        gone.insert(name);
    }
    for (auto const& name : gone) {
        NOX_LOG(compiler_log, wlog::debug, "Source no longer in the domain: " << name);
    }
    return {gone.begin(), gone.end()};
}

void collect_numbers(LexiconChangeDetector& detector, ASTRootDescrption const& source)
{
    detector.open(source.name);
    detector.collect(source.root);
    detector.close(source.name);
}

} // namespace

bool unreadable_file(std::exception const& error)
{
    auto const* failure = dynamic_cast<nox::file::LoadFailure const*>(&error);
    return failure != nullptr && failure->cause() == nox::file::LoadFailure::Cause::unreadable;
}

std::int64_t file_time(std::string const& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(status.st_mtim.tv_sec);
}

std::int64_t file_time_ns(std::string const& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 +
           static_cast<std::int64_t>(status.st_mtim.tv_nsec);
}

int SourceVisitor::visit_ast(std::shared_ptr<DomainBuilderInterface> builder, std::string const& stage, bool verbose,
                             bool analytics, ResultStore* definitions)
{
    int visited = 0;
    // What a lexicon's rewrite in any source writes is seen by the rules of
    // every source.
    std::set<std::string> known;
    std::set<std::string> seen;
    std::set<std::string> unseen;
    if (analytics) {
        for (auto const& source : sources) {
            analytics::collect_rewritten_properties(source.root, seen, unseen);
        }
        // The languages are read only for a domain that asks for a property
        // neither the library nor its own lexicons give.
        bool others = false;
        for (auto const& source : sources) {
            others = others || (source.build && analytics::tests_other_properties(source.root, seen));
        }
        known = others ? analytics::compilation_properties(*blackboard) : analytics::library_properties();
    }
    for (auto const& source : sources) {
        auto const name = canonical_name(source.provider->get_id());
        blackboard->set_source_filename(name);
        if (!source.build) {
            if (definitions != nullptr) {
                if (!definitions->update_lexicon_types.empty()) {
                    input_stream::visit(*blackboard, source.root);
                    input_stream::apply(*blackboard, source.root);
                }
                definitions->add_unbuilt_source(source.root);
            }
            continue;
        }
        ++visited;
        NOX_LOG(compiler_log, verbose ? wlog::info : wlog::trace, stage << " [" << name << "]");
        builder->open(name);
        input_stream::visit(*blackboard, source.root);
        if (analytics) {
            analytics::check_properties(source.root, *source.text, known, seen, unseen);
            analytics::visit(*blackboard, source.root);
        }
        input_stream::apply(*blackboard, source.root);
        builder->collect(source.root);
        builder->close(name);
    }
    return visited;
}

void check_sources(Blackboard& blackboard, nox::InputPool const& pool)
{
    get_ctx().set_blackboard(&blackboard);
    for (auto const& provider : pool.pending()) {
        blackboard.set_source_filename(provider->get_id());
        auto const text = source_text(blackboard, *provider);
        if (!utf8::is_valid(text.begin(), text.end())) {
            compiler_error("Invalid utf8 character in qel file, ", -1, 0, "", 0);
            return;
        }
        // The passes hold texts as C strings in places: a NUL would cut
        // a token or entry silently.
        auto const nul = text.find('\0');
        if (nul != std::string::npos) {
            auto const line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n');
            compiler_error("A source may not hold a NUL byte.", static_cast<int>(line), 0, "", 0);
            return;
        }
    }
}

void collect_variables(Blackboard& blackboard, nox::InputPool const& pool, VariableMap& variables)
{
    // Variables are used across the sources: their growth is measured
    // against all of them, known before the first definition.
    auto const providers = pool.pending();
    std::vector<std::string> texts;
    blackboard.source_size = 0;
    for (auto const& provider : providers) {
        texts.push_back(source_text(blackboard, *provider));
        blackboard.source_size += texts.back().size();
    }
    // A definition sees the variables of its own and the earlier sources
    // only; one that uses a variable of a later source is refused naming it.
    std::size_t current = 0;
    blackboard.later_definition = [&](std::string const& variable) {
        for (std::size_t later = current + 1; later < providers.size(); ++later) {
            if (defines_variable(texts[later], variable)) {
                return canonical_name(providers[later]->get_id());
            }
        }
        return std::string();
    };
    struct Forget {
        LaterDefinition& later;
        ~Forget() { later = nullptr; }
    } const forget{blackboard.later_definition};
    for (; current < providers.size(); ++current) {
        blackboard.set_source_filename(providers[current]->get_id());
        parser_functions().parse_define_data(blackboard, texts[current], variables, providers[current]->get_id());
        // Reading the next source clears the messages: a definition refused
        // here ends the compilation with its own message, at its "define".
        if (results::has_errors()) {
            return;
        }
    }
}

void parse_sources(SourceVisitor& visitor, nox::InputPool const& pool,
                   std::shared_ptr<DomainBuilderInterface> const& builder, std::string const& stage)
{
    for (auto const& provider : pool.pending()) {
        if (!parse_one(visitor, provider, builder, stage)) {
            return;
        }
    }
}

void parse_test_sources(SourceVisitor& visitor, nox::InputPool const& pool,
                        std::shared_ptr<DomainBuilderInterface> const& builder)
{
    for (auto const& provider : pool.pending()) {
        if (!parse_one(visitor, provider, builder, "test", true)) {
            return;
        }
    }
}

bool build_domain_file(Blackboard& blackboard, FileGuard& guard, nox::InputPool const& pool, long timestamp, bool full)
{
    auto const work = guard.copy_to_work_on();
    // The sources listed (a folder's at the build's start) are read from here.
    file_step("read sources");
    check_sources(blackboard, pool);
    if (results::has_errors()) {
        return false;
    }
    collect_variables(blackboard, pool, blackboard.variables);
    if (results::has_errors()) {
        return false;
    }
    blackboard.domain_filename = fs::absolute(work).string();
    blackboard.results->reset();
    bool const parse_only = option_bool(blackboard, "parse_only");
    bool const force = option_bool(blackboard, "force");

    auto visitor = std::make_shared<SourceVisitor>(blackboard, timestamp);
    auto const syntax = get_visitor_syntax(blackboard);
    NOX_LOG(compiler_log, wlog::debug, "Checking syntax ...");
    parse_sources(*visitor, pool, syntax, "Compiling");
    if (results::has_errors()) {
        NOX_LOG(compiler_log, wlog::debug, "Error's in syntax ...");
        return false;
    }

    blackboard.database = std::make_shared<DomainDatabase>(blackboard, fs::absolute(work).string(), timestamp, full);

    // Every build, a forced one too, records the lexicon numbers of its
    // sources in the companion: the next incremental build finds a lexicon
    // changed or a source gone only by them. The entries are numbered as
    // written: the build's own passes bring them into their stream's form
    // later, and its stem checks see them as written.
    auto const detector = std::make_shared<LexiconChangeDetector>(blackboard);
    for (auto const& source : visitor->sources) {
        collect_numbers(*detector, source);
    }
    auto const gone = gone_sources(blackboard, pool, *detector);
    if (!full) {
        auto const& changed = detector->changed_input_types;
        if (changed.empty()) {
            set_option(blackboard, "update_lexicons", "none");
            NOX_LOG(compiler_log, wlog::debug, "No need to rebuild lexicon no changes detected !");
        } else {
            NOX_LOG(compiler_log, wlog::debug, "Full rebuild lexicon changes detected !");
            for (auto const& name : changed) {
                NOX_LOG(compiler_log, wlog::trace, "detected changes in !" << name);
            }
            set_option(blackboard, "update_lexicons", nox::string::join(changed, ";"));
            // A changed lexicon type is built from the entries of every
            // source: the other sources are parsed below and give their
            // lexicons of the changed types (their rules do not depend on
            // lexicon entries and stay).
        }
    }
    if (full) {
        // A full build starts from an empty domain: every lexicon is built,
        // whatever the caller or the change detection put under this key.
        set_option(blackboard, "update_lexicons", "all");
    }
    bool const anything_to_do = !visitor->sources.empty() || !gone.empty();
    // Where the stored numbers are unknown, no change of a lexicon can be
    // told: a build that changes anything builds every lexicon from all
    // sources, as a full build would, and stores the numbers of every source
    // for the next one. A build with nothing to do leaves the pair as it is.
    bool const numbers_unknown = !full && anything_to_do && detector->stored_numbers_unknown();
    if (numbers_unknown) {
        NOX_LOG(compiler_log, wlog::debug, "No lexicon numbers stored: every lexicon is built again");
        set_option(blackboard, "update_lexicons", "all");
    }
    if (!parse_only && !full && anything_to_do) {
        // The build writes the concept definitions of all its sources, and
        // the lexicons of the changed types from all of them, as a full build
        // would: the sources parsed already are kept (parsing them again
        // would report their warnings twice), the others parsed for that.
        if (!parse_remaining(*visitor, pool, syntax, "Parse", false) || results::has_errors()) {
            NOX_LOG(compiler_log, wlog::debug, "Error's in syntax ...");
            return false;
        }
        if (numbers_unknown) {
            for (auto const& source : visitor->sources) {
                if (!source.build) {
                    collect_numbers(*detector, source);
                }
            }
        }
    }

    if (!parse_only) {
        get_ctx().set_blackboard(&blackboard);
        auto const store = std::static_pointer_cast<ResultStore>(get_visitor_builder(blackboard));
        for (auto const& name : gone) {
            store->forget_source(name);
        }
        // Rules run by the index of their source: the indexes ascend in the
        // order a full build opens the sources in.
        std::vector<std::string> names;
        names.reserve(visitor->sources.size());
        for (auto const& source : visitor->sources) {
            names.push_back(source.name);
        }
        store->number_sources(names);
        int const visited = visitor->visit_ast(store, "Build", false, true, store.get());
        if (results::has_errors()) {
            return false;
        }
        if (visited < 1 && gone.empty()) {
            NOX_LOG(compiler_log, wlog::debug, "Nothing to update");
            answer_current_output(blackboard);
        } else {
            store->finalize();
            detector->finalize();
            if (results::has_errors()) {
                return false;
            }
            // The saved domain must not carry the marker of a build at work.
            // Failing to put the output in place (a full disk) is the
            // answer's error; the guard left the output as it was.
            try {
                blackboard.this_build.options = result_options(blackboard.options.get());
                blackboard.this_build.domain = generate_uniq_name("", "");
                write_domain_id(blackboard.database->main_db.get(), blackboard.this_build.domain);
                write_build_record(blackboard.database->inc_db.get(), blackboard.this_build);
                blackboard.database->release();
                if (fs::exists(work)) {
                    guard.check_sources_with([&] { return sources_still_as_read(blackboard, pool); });
                    guard.keep_same_domain(!force && !blackboard.replace_output);
                    if (guard.save()) {
                        set_option(blackboard, output_build_id_option, guard.domain_in_place());
                    } else {
                        log_superseded(guard);
                    }
                }
            } catch (std::exception const& error) {
                blackboard.database.reset();
                application_error(write_failure(guard.dom(), error.what()));
                return false;
            }
        }
    }

    if (fs::exists(guard.dom())) {
        // The output is made: a failing test step is the answer's error and
        // leaves it in place.
        try {
            return run_unit_test_if_requested(blackboard, guard, pool);
        } catch (std::exception const& error) {
            application_error(error.what());
            return false;
        }
    }
    return false;
}

bool run_unit_test_if_requested(Blackboard& blackboard, FileGuard& /*guard*/, nox::InputPool const& pool)
{
    if (!option_bool(blackboard, "unit_test")) {
        return true;
    }
    blackboard.domain_filename = blackboard.output_filename;
    std::int64_t const timestamp = option_bool(blackboard, "force") ? -1 : file_time_ns(blackboard.output_filename);
    SourceVisitor visitor(blackboard, timestamp);
    parse_sources(visitor, pool, get_visitor_syntax(blackboard), "Syntax");
    if (results::has_errors()) {
        NOX_LOG(compiler_log, wlog::debug, "Error's in syntax ...");
        return false;
    }
    unitest_module(blackboard, pool, visitor);
    return !results::has_errors();
}

void unitest_module(Blackboard& blackboard, nox::InputPool const& pool)
{
    if (!can_execute_unit_test(blackboard)) {
        return;
    }
    blackboard.domain_filename = blackboard.options ? blackboard.options->get("output_file", "") : std::string();
    SourceVisitor visitor(blackboard, -1);
    unitest_module(blackboard, pool, visitor);
}

void unitest_module(Blackboard& blackboard, nox::InputPool const& pool, SourceVisitor& /*visitor*/)
{
    if (!can_execute_unit_test(blackboard)) {
        return;
    }
    SourceVisitor tests(blackboard, -1);
    auto const pass = get_visitor_statement_decorator(blackboard);
    parse_test_sources(tests, pool, pass);
    pass->finalize();
}

} // namespace nox::compiler
