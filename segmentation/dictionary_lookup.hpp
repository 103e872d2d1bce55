#pragma once
// Dictionary lookup of a document's tokens: every token gets its readings
// from the document's lookup chain, with re-cased retries where the position
// or capitalisation of the word calls for them, the language's guessers, and
// a default reading for what stays unknown.
//
// The first pass runs after tokenising; the second pass, when a result is
// analysed again, looks up only the tokens a lookup condition of the
// language selects. A document whose lookup chain holds no lookup is left as
// it is by both passes.
//
// Nothing here catches: exceptions of the lookups, of the UTF-8 routines
// (invalid UTF-8 in a literal) or of the conditions reach the caller, and the
// document keeps the readings assigned so far.

#include <cstdint>

namespace nox {

class Blackboard;
class Sentence;
class Token;

// The state of one sentence of the first pass.
struct AddMorphdataMemento {
    // The next word starts a sentence (set again after a ":" token).
    bool sentence_start = true;
    // The token being handled is the first word after a sentence start.
    bool first_word = false;
    // The sentence is a header (is_header).
    bool header = false;
};

// First pass over every top-level sentence of the document.
void add_dictionary_lookup_information(Blackboard& blackboard);
// First pass over one sentence: header attribute, apostrophes, the lookup of
// every token (one level of nested sentences included), measurements.
void add_morphdata(Blackboard& blackboard, Sentence& sentence);

// A sentence the sentence fixer cut or joined, settled as the same text
// alone is: the header test made again over its tokens as they stood before
// the first pass (its concept carries "header" exactly when it is one), and
// its first word (and a word after a ":") told as the first pass tells it,
// with "init-token" exactly there. The words the first pass looked up under
// the other verdict or the other first-word status are looked up again.
void settle_cut_sentence(Blackboard& blackboard, Sentence& sentence);

// Second pass over every top-level sentence; the document's lookup cache is
// emptied first.
void additional_dictionary_lookup_information(Blackboard& blackboard);
// Second pass over one sentence; the sentence is tagged again when a token's
// first lookup gave more than one answer.
void additional_morphdata(Blackboard& blackboard, Sentence& sentence);

// Looks a word up again that has become the first of a sentence (its
// lower-cased initial form joins the answers). A punctuation token hands the
// work to the token after it.
void add_lowercase_morphdata(Blackboard& blackboard, Token* token);

// Measurement tokens left ambiguous by the tokenizer keep the readings their
// right neighbour calls for.
void fix_measurements(Blackboard& blackboard, Sentence& sentence);
// Appends the reading "Markup" of a markup token: the bare tag as stem.
void add_markup_info(Token* token);

// The memento operations of the per-token step.
// Marks the first non-punctuation token after a sentence start.
void first_token_check_and_set_memento_flag(AddMorphdataMemento& memento, Token const* token);
// Gives that token "init-token" and closes the sentence start.
void first_token_check_and_set_property(AddMorphdataMemento& memento, Token* token);
// A ":" token opens a sentence start again.
void fix_sentence_with_invalid_start_token(AddMorphdataMemento& memento, Token const* token);

} // namespace nox
