#pragma once
// Apostrophe tokens joined with or split between their touching neighbours
// as the language's apostrophe expression says ("l'" + "homme", "don" + "'t").
// The tokens made or changed carry no readings and keep the apostrophe flag,
// so the dictionary lookup then asks the "apostrophe" property chain first.

#include <cstdint>
#include <string>
#include <vector>

namespace nox {

class AnnotationCollection;
class Blackboard;
class Sentence;
class Token;

// Handles every apostrophe token of the sentence (one level of nested
// sentences included) when the language has an apostrophe expression and the
// sentence holds an apostrophe token. A match of the joined text of the
// previous, apostrophe and next token (neighbours only when they touch)
// whose first taking-part group ends inside it splits there; any other match
// joins the tokens; no match leaves them and removes "apostrophe".
// A pathological expression raises Boost's complexity error.
void fix_apostrophes(Blackboard& blackboard, Sentence& sentence);

// The tokens become one: `apostrophe` takes the joined text and the span of
// all three and keeps `previous`'s properties; `previous` and `next` are
// unlinked from `annotations` and destroyed.
void make_single_token(AnnotationCollection& annotations, std::string const& joined, Token* previous, Token* apostrophe,
                       Token* next);

// The tokens become two, cut at `split` bytes of the joined text, the first
// covering `first_length` bytes of the document: `previous` and `apostrophe`
// (absorbing `next`), or without `previous`, `apostrophe` and `next`. A lone
// apostrophe token stays as it is.
void make_split_token(AnnotationCollection& annotations, std::string const& joined, std::size_t split,
                      std::uint32_t first_length, Token* previous, Token* apostrophe, Token* next);

// Byte positions of the joined text mapped to byte positions of the document
// span from the first to the last token, relative to its begin. The table has
// max(span, joined) + 1 entries, so every position of the joined text has one.
// Of a word the sentence splitter joined across a line end ("tool-\nmaker"),
// the '-' and the line break map to no position of the joined text.
std::vector<std::uint32_t> get_utf8_mapping_tbl(Blackboard const& blackboard, std::string const& joined,
                                                Token const* previous, Token const* apostrophe, Token const* next);

} // namespace nox
