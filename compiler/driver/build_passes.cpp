#include "compiler/driver/build_passes.hpp"

#include "compiler/builder/input_stream.hpp"
#include "compiler/driver/analytics.hpp"
#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/compile_driver.hpp"
#include "compiler/driver/domain_database.hpp"
#include "compiler/driver/file_guard.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/lexicon_change_detector.hpp"
#include "compiler/driver/parser_table.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/driver/results.hpp"
#include "foundation/logger.hpp"
#include "foundation/options.hpp"
#include "foundation/string_utils.hpp"

#include <utf8.h>

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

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

// Parses one source into `visitor`; false when the pass must end here.
bool parse_one(SourceVisitor& visitor, std::shared_ptr<IInputProvider> const& provider,
               std::shared_ptr<DomainBuilderInterface> const& builder, std::string const& stage)
{
    Blackboard& blackboard = *visitor.blackboard;
    auto const name = canonical_name(provider->get_id());
    blackboard.set_source_filename(name);
    get_ctx().set_blackboard(&blackboard);
    auto const time = file_time(provider->get_id());
    NOX_LOG(compiler_log, wlog::info, stage << ": " << name);
    if (!(visitor.timestamp < time)) {
        NOX_LOG(compiler_log, wlog::trace,
                "  -- Skipping time stemps [" << name << "] file ts:" << time << " < domain ts: " << visitor.timestamp);
        return true;
    }
    auto text = std::make_shared<std::string>(provider->get_data());
    get_ctx().reset(SourceIterator(text->cbegin()), &blackboard, nullptr);
    auto const& parser = parser_functions();
    auto resolved = parser.resolve_variables(*text, blackboard.variables);
    if (!resolved.ok) {
        return false;
    }
    if (resolved.count != 0) {
        text = std::make_shared<std::string>(std::move(resolved.text));
        get_ctx().reset(SourceIterator(text->cbegin()), &blackboard, nullptr);
        NOX_LOG(compiler_log, wlog::trace, "Resolved Data [" << *text << "]");
    }
    ParseResult parsed;
    try {
        parsed = parser.parse_velmor_source(blackboard, *text, name, blackboard.options);
    } catch (utf8::not_enough_room const&) {
        compiler_error("Invalid utf8 qel file, (parser) Not enough space", -1, 0, "", 0);
        return false;
    }
    if (!parsed.ok) {
        return false;
    }
    NOX_LOG(compiler_log, wlog::trace, stage << " ok: [" << name << "]");
    builder->open(name);
    builder->collect(parsed.root);
    builder->close(name);
    visitor.sources.push_back(ASTRootDescrption{provider, std::move(parsed.root), std::move(text)});
    return true;
}

} // namespace

std::int64_t file_time(std::string const& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(status.st_mtim.tv_sec);
}

int SourceVisitor::visit_ast(std::shared_ptr<DomainBuilderInterface> builder, std::string const& stage, bool verbose,
                             bool analytics)
{
    for (auto const& source : sources) {
        auto const name = canonical_name(source.provider->get_id());
        blackboard->set_source_filename(name);
        NOX_LOG(compiler_log, verbose ? wlog::info : wlog::trace, stage << " [" << name << "]");
        builder->open(name);
        input_stream::visit(*blackboard, source.root);
        if (analytics) {
            analytics::visit(*blackboard, source.root);
        }
        input_stream::apply(*blackboard, source.root);
        builder->collect(source.root);
        builder->close(name);
    }
    return static_cast<int>(sources.size());
}

void check_sources(Blackboard& blackboard, nox::InputPool const& pool)
{
    get_ctx().set_blackboard(&blackboard);
    for (auto const& provider : pool.pending()) {
        blackboard.set_source_filename(provider->get_id());
        auto const text = provider->get_data();
        if (!utf8::is_valid(text.begin(), text.end())) {
            compiler_error("Invalid utf8 character in qel file, ", -1, 0, "", 0);
            return;
        }
    }
}

void collect_variables(Blackboard& blackboard, nox::InputPool const& pool, VariableMap& variables)
{
    for (auto const& provider : pool.pending()) {
        blackboard.set_source_filename(provider->get_id());
        auto const text = provider->get_data();
        parser_functions().parse_define_data(blackboard, text, variables, provider->get_id());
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

bool build_domain_file(Blackboard& blackboard, FileGuard& guard, nox::InputPool const& pool, long timestamp, bool full)
{
    auto const work = guard.copy_to_work_on();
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

    std::shared_ptr<DomainBuilderInterface> detector;
    if (!force) {
        detector = get_visitor_detect_incremental_changes(blackboard);
        visitor->visit_ast(detector, "Detect lexicon changes", false, false);
        auto const& changed = static_cast<LexiconChangeDetector&>(*detector).changed_input_types;
        if (changed.empty()) {
            set_option(blackboard, "update_lexicons", "none");
            NOX_LOG(compiler_log, wlog::debug, "No need to rebuild lexicon no changes detected !");
        } else {
            NOX_LOG(compiler_log, wlog::debug, "Full rebuild lexicon changes detected !");
            for (auto const& name : changed) {
                NOX_LOG(compiler_log, wlog::trace, "detected changes in !" << name);
            }
            set_option(blackboard, "update_lexicons", nox::string::join(changed, ";"));
            visitor = std::make_shared<SourceVisitor>(blackboard, -1);
            parse_sources(*visitor, pool, syntax, "Parse");
            if (results::has_errors()) {
                NOX_LOG(compiler_log, wlog::debug, "Error's in syntax ...");
                return false;
            }
        }
    }
    if (full) {
        // A full build starts from an empty domain: every lexicon is built,
        // whatever the caller or the change detection put under this key.
        set_option(blackboard, "update_lexicons", "all");
    }

    if (!parse_only) {
        get_ctx().set_blackboard(&blackboard);
        auto const builder = get_visitor_builder(blackboard);
        int const visited = visitor->visit_ast(builder, "Build", false, true);
        if (results::has_errors()) {
            return false;
        }
        if (visited < 1) {
            NOX_LOG(compiler_log, wlog::debug, "Nothing to update");
        } else {
            builder->finalize();
            if (detector) {
                detector->finalize();
            }
            if (results::has_errors()) {
                return false;
            }
            // The saved domain must not carry the marker of a build at work.
            blackboard.database->release();
            if (fs::exists(work)) {
                guard.save();
            }
        }
    }

    if (fs::exists(guard.dom())) {
        return run_unit_test_if_requested(blackboard, guard, pool);
    }
    return false;
}

bool run_unit_test_if_requested(Blackboard& blackboard, FileGuard& /*guard*/, nox::InputPool const& pool)
{
    if (!option_bool(blackboard, "unit_test")) {
        return true;
    }
    blackboard.domain_filename = blackboard.output_filename;
    std::int64_t const timestamp = option_bool(blackboard, "force") ? -1 : file_time(blackboard.output_filename);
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
    auto const pass = get_visitor_syntax(blackboard);
    parse_sources(tests, pool, pass, "test");
    pass->finalize();
    application_note("Rule tests are not available in this build.");
}

} // namespace nox::compiler
