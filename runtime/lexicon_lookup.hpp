#pragma once
// The domain lexicons run over a document before any rule does. Every facade
// of the document's run list (DomainCollection, dependencies first) matches
// its lexicons against the text stream each is compiled for (literal, stem,
// ...); a match that covers whole tokens of one sentence becomes a concept
// through the document's collector, with the rule name "lexicon:" + the
// facade's database file. A run-list entry's lexicons run once per document
// (Blackboard::can_run_lexicon); the streams are rebuilt on every call and
// stay in the document ("asi", runtime/stream_collection.hpp).
//
// Token pass: for each lexicon of the facade, in stream-type order, and each
// position where the token's text starts in that stream, every (length,
// output) the lexicon reads from there (at most 21) is tried in turn; one
// that ends where a token of the same sentence ends becomes the concept
// <output before '@'> with the attribute text from the '@' on. Afterwards
// the token loses "nf-lex" when some lexicon answered there, and gains it
// when it is "nf" and none did.

#include "foundation/inline_logger.hpp"

#include <memory>
#include <string>
#include <vector>

namespace nox {

class Blackboard;
class DomainFacade;
class Token;

// The lookup over every lexicon of the run list; with the debug word
// "stream_lookup" it writes the trace of runtime/lexicon_logger.hpp to
// standard error. False (and nothing built or emptied) when no facade of the
// run list has a lexicon. The concepts it inserts through the document's
// collector get no ids: the caller encodes the stream afresh before anything
// reads them (Domain::process does so before each domain's rules).
bool all_domains_lexicon_lookup(Blackboard& document);

// The lookup with a logging policy: LexiconLogger or
// log::inline_logger::CodeNotThere (instantiated for both).
template <typename Logger>
bool all_lexicon_lookup_logger(Blackboard& document);

// Builds into the document's stream collection each stream the facade's
// lexicons need and that is still empty. With the debug word "streams" or
// "stream_lookup" it writes "Display Lexicon Streams" and every stream it
// builds to standard output.
void create_lookup_stream(Blackboard& document, std::shared_ptr<DomainFacade> const& facade);

// Whole-word lookup of one token: per run-list facade and lexicon in order,
// the outputs of its literal, of its normalised literal, then of each
// reading's stem; the first non-empty answer, else none. Any stream type
// alike; neither the streams nor can_run_lexicon are consulted.
std::vector<std::string> lexicon_lookup(Blackboard& document, Token* token);

} // namespace nox
