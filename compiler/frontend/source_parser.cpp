#include "compiler/frontend/source_parser.hpp"

#include "compiler/builder/lexicon_plan.hpp"
#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/results.hpp"
#include "compiler/frontend/capture_passes.hpp"
#include "compiler/frontend/define_parser.hpp"
#include "compiler/frontend/domain_parser.hpp"
#include "compiler/frontend/parse_exception.hpp"
#include "compiler/frontend/parser_messages.hpp"
#include "compiler/frontend/source_cuts.hpp"
#include "foundation/options.hpp"

#include <algorithm>
#include <future>
#include <optional>

namespace nox::compiler {

namespace {

// A grammar keeps no state of a parse, only its rules and a reference to the
// message table of the thread that built it: each thread builds the two
// grammars once and parses all its sources with them, instead of building
// them again for every source.
DomainParser const& source_grammar()
{
    static thread_local DomainParser const parser;
    return parser;
}

DefineParser const& define_grammar()
{
    static thread_local DefineParser const parser;
    return parser;
}

void finish(ParseResult& outcome)
{
    outcome.ok = !results::has_errors();
    outcome.sinks = results::sinks();
}

// A source below this size parses on one thread: a piece must be worth a
// thread and a grammar of its own.
constexpr std::size_t min_piece_bytes = std::size_t{1} << 19;

// One piece of a source, parsed on its own.
struct Piece {
    SourceIterator first;
    SourceIterator last;
    std::vector<std::vector<ast::node::LexiconEntry>> lists; // for its lexicon statements
    ast::node::Root root;
    results::Sinks sinks;
    nox::text_stream_type stream_type = nox::text_stream_type::no_stream; // where the piece left it
    bool clean = false;                                                   // read to its end without an error
};

// Parses `piece` on the calling thread for a compilation of its own that
// reads like `blackboard` but records apart (nothing echoed); the calling
// thread's grammar context points at no compilation afterwards.
void parse_piece(Blackboard const& blackboard, Piece& piece)
{
    try {
        Blackboard apart;
        apart.set_source_filename(blackboard.source_filename());
        apart.strict = blackboard.strict;
        apart.disable_plugin_calls = blackboard.disable_plugin_calls;
        apart.raw_lexicon_entries = blackboard.raw_lexicon_entries;
        apart.error_code_mask = blackboard.error_code_mask;
        apart.substituted = blackboard.substituted;
        DomainParser const& parser = source_grammar();
        SourceIterator first = piece.first;
        Skipper const skipper;
        get_ctx().reset(first, &apart, nullptr);
        hand_entry_lists(std::move(piece.lists));
        bool const matched = parser.parse(first, piece.last, skipper, piece.root);
        piece.clean = matched && first == piece.last && !results::has_errors();
        piece.stream_type = get_ctx().get_input_stream_type();
        piece.sinks = std::move(apart.results->sinks());
    } catch (...) {
        piece.clean = false; // the whole source parses again on one thread
    }
    hand_entry_lists({});
}

// The parse of a large source in pieces on threads, or nothing when it stays
// on one thread: too small, one thread, no place to cut, or a piece that did
// not read cleanly (an error, an odd text misleading the cut): the caller's
// parse of the whole source then gives what it always gave. The statements
// and the diagnostics of the pieces are joined in source order.
std::optional<ParseResult> parse_in_pieces(Blackboard& blackboard, std::string const& source,
                                           std::shared_ptr<nox::IOptions> const& options)
{
    if (source.size() < 2 * min_piece_bytes) {
        return std::nullopt;
    }
    auto const threads = static_cast<std::size_t>(std::max(get_concurrency_number(blackboard), 1));
    auto const cut = cut_source(source, std::min(threads, source.size() / min_piece_bytes));
    auto const& cuts = cut.cuts;
    if (cuts.empty()) {
        return std::nullopt;
    }
    std::vector<Piece> pieces(cuts.size() + 1);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        pieces[i].first = i == 0 ? SourceIterator(source.cbegin()) : cuts[i - 1];
        pieces[i].last = i == cuts.size() ? SourceIterator(source.cend()) : cuts[i];
        // The statements' lists come from this thread's heap, which the
        // statement handler (on this thread) frees them to and the entry
        // cache then allocates from again, as after a parse on one thread.
        for (auto const room : cut.rooms[i]) {
            pieces[i].lists.emplace_back().reserve(room);
        }
    }
    std::vector<std::future<void>> tasks;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        tasks.push_back(
            std::async(std::launch::async, [&blackboard, &piece = pieces[i]] { parse_piece(blackboard, piece); }));
    }
    parse_piece(blackboard, pieces.front());
    for (auto& task : tasks) {
        task.get();
    }
    get_ctx().reset(SourceIterator(source.cbegin()), &blackboard, options);
    if (!std::all_of(pieces.begin(), pieces.end(), [](Piece const& piece) { return piece.clean; })) {
        return std::nullopt;
    }
    ParseResult outcome;
    auto& statements = outcome.root.statements;
    std::size_t count = 0;
    for (auto const& piece : pieces) {
        count += piece.root.statements.size();
    }
    statements.reserve(count);
    for (auto& piece : pieces) {
        std::move(piece.root.statements.begin(), piece.root.statements.end(), std::back_inserter(statements));
        for (auto& [name, infos] : piece.sinks) {
            for (auto& info : infos) {
                record_diagnostic(name, std::move(info));
            }
        }
    }
    // The lexicon input type the last lexicon statement left, as after one walk.
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        if (piece->stream_type != nox::text_stream_type::no_stream) {
            get_ctx().set_input_stream_type(piece->stream_type);
            break;
        }
    }
    try {
        check_function_attributes(outcome.root);
    } catch (ParseException const&) {}
    finish(outcome);
    outcome.pieces = pieces.size();
    return outcome;
}

} // namespace

ParseResult parse_velmor_source(Blackboard& blackboard, std::string const& source, std::string const& /*file_name*/,
                                std::shared_ptr<nox::IOptions> options)
{
    if (auto pieces = parse_in_pieces(blackboard, source, options)) {
        return std::move(*pieces);
    }
    ParseResult outcome;
    DomainParser const& parser = source_grammar();
    SourceIterator first(source.cbegin());
    SourceIterator const last(source.cend());
    Skipper const skipper;
    get_ctx().reset(first, &blackboard, std::move(options));
    try {
        parser.parse(first, last, skipper, outcome.root);
        check_function_attributes(outcome.root);
    } catch (ParseException const&) {
        // A check ended the parse; it has recorded why.
    }
    finish(outcome);
    return outcome;
}

ParseResult parse_variable_data(Blackboard& blackboard, std::string const& source, std::string const& /*file_name*/)
{
    ParseResult outcome;
    DefineParser const& parser = define_grammar();
    SourceIterator first(source.cbegin());
    SourceIterator const last(source.cend());
    Skipper const skipper;
    get_ctx().reset(first, &blackboard, nullptr);
    blackboard.results->reset();
    // Every definition, whole or broken, starts with the word: a source
    // without it (most) holds none, and is not scanned.
    if (source.find("define") != std::string::npos) {
        try {
            parser.parse(first, last, skipper, outcome.root);
        } catch (ParseException const&) {}
    }
    finish(outcome);
    return outcome;
}

bool defines_variable(std::string const& source, std::string const& variable)
{
    // The scan runs for no compilation, so a broken definition records
    // nothing, and counts its lines from this text.
    struct Restore {
        ThreadLocalGrammarContext& context;
        SourceIterator start = context.error_handler();
        Blackboard* blackboard = context.blackboard();
        nox::text_stream_type stream_type = context.get_input_stream_type();
        ~Restore()
        {
            context.reset(start, blackboard, nullptr);
            context.set_input_stream_type(stream_type);
        }
    } const restore{get_ctx()};
    ParseResult outcome;
    SourceIterator first(source.cbegin());
    SourceIterator const last(source.cend());
    Skipper const skipper;
    get_ctx().reset(first, nullptr, nullptr);
    try {
        define_grammar().parse(first, last, skipper, outcome.root);
    } catch (ParseException const&) {}
    return std::any_of(outcome.root.statements.begin(), outcome.root.statements.end(), [&](auto const& statement) {
        auto const* defined = boost::get<ast::node::Variable>(&statement);
        return defined != nullptr && defined->name == variable;
    });
}

namespace unit_test {

ParseDataResult parse_data(std::string const& source, std::string const& file_name)
{
    ParseDataResult outcome;
    DomainParser const parser;
    auto options = std::make_shared<nox::Options>();
    options->add("strict", "true");
    auto const blackboard = std::make_unique<Blackboard>(options);
    SourceIterator first(source.cbegin());
    SourceIterator const last(source.cend());
    Skipper const skipper;
    get_ctx().reset(first, blackboard.get(), nullptr);
    blackboard->set_source_filename(file_name);
    bool const matched = parser.parse(first, last, skipper, outcome.root);
    check_function_attributes(outcome.root);
    bool const errors = results::has_errors();
    outcome.ok = matched && !errors;
    if (errors) {
        outcome.errors = collect_formatted_errors(results::sinks());
    }
    return outcome;
}

ParseDataResult parse_data(std::string const& source)
{
    return parse_data(source, "");
}

} // namespace unit_test

} // namespace nox::compiler
