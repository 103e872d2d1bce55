#pragma once
// The sentence fixer: once the tokens have their readings from the first
// dictionary-lookup pass, it walks every top-level sentence token pair by
// token pair and revises the boundaries the character-level splitter drew.
// It splits sentences that are too long, after a quotation that ends a
// sentence, after a token marked as a sentence break, after an abbreviation
// that ends a line and before a short '#' heading token; it demotes sentence
// punctuation inside a sentence to plain "Punct"; and it joins a sentence
// ending in a given name with the next when that starts with a family name.
// Every sentence it makes or joins keeps the shared layout ("Sentence"
// concept, tokens, end marker, end of stream) and the document's sentence
// index stays in step after every split and join.

#include "document/annotation.hpp"

#include <map>
#include <string>
#include <utility>

namespace nox {

class Blackboard;

// Opening quote literal to its first and second closing literal (the second
// may be empty).
extern std::map<std::string, std::pair<std::string, std::string>> const closing_quote_map;

// Token tests of the fixer. Parts of speech compare exactly; a token without
// readings fails every reading test.
bool is_quote(Token const* token);          // some reading is "Punct-Quote"
bool is_punct_sentence(Token const* token); // the first reading is "Punct-Sent"
bool is_line_breaker(Token const* token);   // the first reading is "Punct"
bool is_punct_line(Token const* token);     // the first reading is "Punct-Line"
bool is_colum(Token const* token);          // the literal begins with ':'
bool is_abbrev(Token const* token);         // the property "abbrev"
bool is_opening_quote(Token const* token);  // an opening literal of the quote table

// The token after `token` in its list that closes its quotation (first or
// second closing literal of its entry); null when the token opens none or
// nothing closes it.
Annotation* find_closing_quote(Token const* token);

// Decoding from `p` towards `e`: a line feed comes before the first character
// that is not white space.
bool has_crlf_until_next_sentence_condition(char const* p, char const* e);

// The first token of the list that is not punctuation gets "init-token" and
// loses "nf".
void set_init_token_attribute(AnnotationCollection& annotations);

// Takes the first "Sentence" concept off an end marker's list; true when the
// list is then empty. False for an annotation that is no end marker.
bool remove_safe_end_annotation_sentence(Annotation* annotation);

// Makes the sentence's last end marker record its "Sentence" concept (and
// the concept's end follow it).
void fix_sentence_end_annotation(Sentence& sentence);

// Splits the sentence at `sentence` before its annotation `x`: `x` and what
// follows move to a new sentence inserted after it in `document`, with its
// own "Sentence" concept, and both sentences are closed with an end marker
// and an end of stream. Returns the new sentence.
Sentence* split_sentence(AnnotationCollection& document, AnnotationPosition sentence, Annotation* x);

// Joins the top-level annotation after `sentence` into it and erases that
// sentence's index entry (the one after `index_entry`). Nothing when
// `sentence` is the last. Returns the positions of the sentence and of its
// index entry.
std::pair<AnnotationPosition, SentenceIndex::iterator> append_sentences(Blackboard* blackboard,
                                                                        AnnotationCollection& document,
                                                                        SentenceIndex::iterator index_entry,
                                                                        AnnotationPosition sentence,
                                                                        AnnotationPosition document_end);

// The join test: `last` (the sentence's last token) is a capitalised given
// name ("giv") and the next sentence starts with a capitalised family name
// ("fam") of at least four bytes.
bool merge_condition(Blackboard& blackboard, AnnotationPosition sentence, Token* last);

// Revises the sentence boundaries of the whole document.
void fix_sentences(Blackboard* blackboard);

} // namespace nox

// The longest sentence in tokens: VELMOR_MAX_NROF_TOKENS (read once at load;
// default 150, a value that is no number gives 0).
int get_velmor_max_nrof_tokens();
