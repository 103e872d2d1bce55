#pragma once
// The per-thread context behind every diagnostic of the compiler: which
// compilation (Blackboard) and which source the thread works on, where that
// source starts, the grammars' rule messages, and the input stream type of
// the lexicon being read. Each thread has its own; it needs no lock.

#include "compiler/driver/parser_diagnostics.hpp"
#include "compiler/driver/source_columns.hpp"
#include "compiler/driver/source_range.hpp"
#include "foundation/stream_type.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nox {
class IOptions;
}

namespace nox::compiler {

class Blackboard;

class ThreadLocalGrammarContext {
public:
    // Before one source is parsed: its start, its compilation; the input
    // stream type becomes unset and both flags clear. The options are not kept.
    void reset(SourceIterator start, Blackboard* blackboard, std::shared_ptr<nox::IOptions> options);

    // Null when the thread works on no compilation.
    Blackboard* blackboard() const { return blackboard_; }
    void set_blackboard(Blackboard* blackboard) { blackboard_ = blackboard; }

    // Also sets the normalise flag: true for the normalized, component and
    // head streams (types 2 to 5).
    void set_input_stream_type(nox::text_stream_type type);
    nox::text_stream_type get_input_stream_type() const { return input_stream_type_; }
    bool normalize_entry() const { return normalize_; }

    Diagnostics& diagnostics() { return diagnostics_; }
    // The start of the current source: line and column of the front end's
    // messages are counted from here.
    SourceIterator& error_handler() { return source_start_; }
    // The columns of the current source, counted from its start.
    SourceColumns& columns() { return columns_; }

    // Cleared by reset and at the start of every lexicon statement; the
    // compiler itself does not consult it.
    bool lexicon_flag() const { return lexicon_flag_; }
    // Set at construction and never changed.
    bool initial_flag() const { return initial_flag_; }

private:
    friend bool reset_lexicon_input_fn();

    Diagnostics diagnostics_;
    SourceIterator source_start_;
    SourceColumns columns_;
    bool lexicon_flag_ = false;
    bool normalize_ = false;
    Blackboard* blackboard_ = nullptr;
    bool initial_flag_ = true;
    nox::text_stream_type input_stream_type_ = nox::text_stream_type::no_stream;
};

// The calling thread's context, made on first use and destroyed with the thread.
extern thread_local ThreadLocalGrammarContext gr_ctx;

ThreadLocalGrammarContext& get_ctx();
ThreadLocalGrammarContext* get_ctx_ptr(); // never null

// The current Blackboard's source name, or "finename_notset" without one.
std::string const& get_current_parser_filename();
nox::text_stream_type get_current_parser_input_stream_type();
bool get_parser_normalize_entry();
// The current Blackboard's flags; false without a Blackboard.
bool get_parser_strict();
bool use_raw_lexicon_entries();

Diagnostics& get_parser_diagnostics();
SourceIterator& get_error_handler();

// At the start of a lexicon statement: the literal stream, flags cleared.
// Always true.
bool reset_lexicon_input_fn();

// Takes the lexicon's "input" attribute: none or empty changes nothing;
// a stream name sets the type; any other text records an error, leaves the
// type unset and answers false.
bool set_global_lexicon_input_stream_type(std::vector<std::pair<std::string, std::string>> const& attributes);

} // namespace nox::compiler
