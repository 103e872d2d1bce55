/*
 * Holds the calling thread's grammar context and answers free-function queries from it. A source
 * begins with reset; each lexicon statement then goes through reset_lexicon_input_fn first and
 * set_global_lexicon_input_stream_type second, because the first puts the literal stream back and
 * would overwrite a type already chosen. Queries that need the Blackboard fall back to a fixed
 * answer when the thread has none.
 */
#include "compiler/driver/grammar_context.hpp"

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/recording.hpp"
#include "foundation/attribute_pairs.hpp"

namespace nox::compiler {

thread_local ThreadLocalGrammarContext gr_ctx;

// Messages already recorded in the diagnostics stay: only position, Blackboard, stream type and
// flags are replaced.
void ThreadLocalGrammarContext::reset(SourceIterator start, Blackboard* blackboard,
                                      std::shared_ptr<nox::IOptions> /*options*/)
{
    source_start_ = start;
    columns_.reset(start.base());
    blackboard_ = blackboard;
    input_stream_type_ = nox::text_stream_type::no_stream;
    lexicon_flag_ = false;
    normalize_ = false;
}

void ThreadLocalGrammarContext::set_input_stream_type(nox::text_stream_type type)
{
    input_stream_type_ = type;
    // Relies on the enumerators from normalized_literal to head being contiguous; a stream type
    // inserted between them would switch normalising on too.
    normalize_ = type >= nox::text_stream_type::normalized_literal && type <= nox::text_stream_type::head;
}

ThreadLocalGrammarContext& get_ctx()
{
    return gr_ctx;
}

ThreadLocalGrammarContext* get_ctx_ptr()
{
    return &gr_ctx;
}

std::string const& get_current_parser_filename()
{
    // Static, so the returned reference outlives the call.
    static std::string const not_set = "finename_notset";
    Blackboard const* const blackboard = gr_ctx.blackboard();
    return blackboard == nullptr ? not_set : blackboard->source_filename();
}

nox::text_stream_type get_current_parser_input_stream_type()
{
    return gr_ctx.get_input_stream_type();
}

bool get_parser_normalize_entry()
{
    return gr_ctx.normalize_entry();
}

bool get_parser_strict()
{
    Blackboard const* const blackboard = gr_ctx.blackboard();
    return blackboard != nullptr && blackboard->strict;
}

bool use_raw_lexicon_entries()
{
    Blackboard const* const blackboard = gr_ctx.blackboard();
    return blackboard != nullptr && blackboard->raw_lexicon_entries;
}

Diagnostics& get_parser_diagnostics()
{
    return gr_ctx.diagnostics();
}

SourceIterator& get_error_handler()
{
    return gr_ctx.error_handler();
}

bool reset_lexicon_input_fn()
{
    gr_ctx.lexicon_flag_ = false;
    gr_ctx.set_input_stream_type(nox::text_stream_type::literal);
    return true;
}

bool set_global_lexicon_input_stream_type(std::vector<std::pair<std::string, std::string>> const& attributes)
{
    std::string const& name = nox::get_attribute(attributes, "input");
    if (name.empty()) {
        return true;
    }
    nox::text_stream_type const type = nox::get_stream_type(name);
    // Set before the check, so a wrong name also discards the type that was in force and turns
    // normalising off.
    gr_ctx.set_input_stream_type(type);
    if (type == nox::text_stream_type::no_stream) {
        compiler_error("Invalid lexicon input type, [ literal, stem, normalized_literal, normalized_stem, component, "
                       "head ]",
                       -1, 0, "", 0);
        return false;
    }
    return true;
}

} // namespace nox::compiler
