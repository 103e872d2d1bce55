#pragma once
// What the dictionary lookup decides about a sentence and its special
// tokens before it looks words up: whether the sentence is a header, how an
// abbreviation or a token marked for a property lookup is settled through
// the language's named property chains, and whether a word ending in "."
// that the sentence splitter took for an abbreviation actually ends the
// sentence.

#include "lookup/morph_data_descriptor.hpp"

namespace nox {

class AnnotationCollection;
class Blackboard;
class Token;

// A title-like sentence: its first token a line of punctuation or a header
// prefix, or capitalised words with at most three short (five bytes or less)
// lower-case words among them and more capitalised words than short ones.
// Always false when the document's detect_headers is off.
bool is_header(Blackboard const& blackboard, AnnotationCollection const& annotations);

// is_header, which every token of the list remembers its part in (see
// token_flag::header_share), so that a part of the sentence, or the sentence
// with another, is tested later as its tokens stand now.
bool keep_header_shares(Blackboard const& blackboard, AnnotationCollection& annotations);

// is_header from the parts the tokens remembered (a token made since as it
// stands): the verdict the same tokens give before any lookup.
bool is_header_as_kept(Blackboard const& blackboard, AnnotationCollection const& annotations);

// `token` is joined with `before` and `after` (either null for none), which
// are about to go: it remembers their parts in the header test with its own,
// `before` leading.
void join_header_shares(Token* token, Token const* before, Token const* after);

// Gives an abbreviation token "abbrev" and its readings: those of the
// "abbrev" property chain, or for a literal ending in "." a default reading
// by its first byte (weight 0.1, with "nf"). True when the token got its
// readings here.
bool set_abbrev_properties(Token* token, core::NamedLookupChains const& chains);

// True when the token is settled through a property chain (abbreviation,
// apostrophe, or the chains its properties name) or must not be looked up.
bool check_property_lookup(Token* token, core::NamedLookupChains const& chains);

// `token` carries the abbreviation flag and `next` follows it. True when the
// abbreviation ends the sentence and keeps its readings (it is marked
// sentence-break and readings-fixed). When the next word can begin a sentence
// but the abbreviation is unknown, its "." becomes a token of its own,
// inserted before `next` and marked sentence-break and readings-fixed, and the
// answer is false: the token is then looked up without its dot, with the
// properties of its case.
bool check_sentence_begin_candidate(Blackboard& blackboard, AnnotationCollection& annotations, Token* token,
                                    Token* next);

// No reading is a noun and some reading is an adverb, auxiliary,
// conjunction, determiner, particle, preposition, pronoun or verb.
bool is_sentence_begin_candidate(Token const* token);

} // namespace nox
