#pragma once
// The engine's own sentence splitter: raw UTF-8 text is cut into sentences
// character by character, knowing the layout of plain text (line breaks and
// blank lines, bullet lists, numbered, lettered and Markdown headings, code
// fences, "field: value" header lines, abbreviations, web addresses, numbers
// with dots and words hyphenated across a line break). Each sentence is
// tokenised as soon as it is cut, and the spans that must become one token
// (abbreviations, heading prefixes) go to the document's token-span queue.
// The scanner itself is Analyzer::text_to_annotations_v2; this header holds
// its building blocks.

#include "foundation/regex.hpp"

#include <cstdint>
#include <string>
#include <utility>

namespace nox {

class Blackboard;

// Limits of the field-line rule, read once at load from the environment:
// VELMOR_MAX_FIELD_SIZE (default 60) bounds the distance from the sentence
// begin to just after the colon, VELMOR_MAX_VALUE_SIZE (default 80) the
// length of the value line.
extern int const max_field_size;
extern int const max_value_size;

// Parts of the heading-prefix pattern. "(:?" is a capturing group that lets
// an optional ':' open each group, so "1.:2." is a heading prefix too.
extern char const* const header_prefix_pattern_nr;
extern char const* const header_prefix_pattern_letters;
// The whole heading-prefix pattern text, and its expression compiled once at
// load (always matched against a whole candidate).
std::string get_header_prefix();
extern Regex const header_prefix_pattern;

// Character classes of the scanner (code points).
bool end_of_sentence(std::uint32_t c);                    // . ! ? …
bool end_of_sentence_QE(std::uint32_t c);                 // ! ?
bool end_of_sentence_crfl(std::uint32_t c, bool newline); // '.' followed by a line feed
bool is_ellipsis(std::uint32_t c);                        // …
bool abbrev_allowed_abbrev(std::uint32_t c);              // may stand in an abbreviation before its '.'
bool abbrev_end(std::uint32_t c);                         // may follow the '.' of an abbreviation
bool abbrev_begin(std::uint32_t c);                       // line feed, carriage return, tab, space
bool has_internet_sym(std::uint32_t c);                   // @ /
bool has_dots(std::uint32_t c);                           // .
bool is_bullet_point(std::uint32_t c);                    // * + -
bool token_delimiter(std::uint32_t c);                    // space or punctuation, also ! ¡ ¿
bool header_end(std::uint32_t c);                         // ')' or neither space nor punctuation

// The end decision after a run of sentence marks: `last_mark` is the last
// mark of the run, `after_marks` the position after it, `next_begin` the
// first position after it that is not white space and `newline` whether a
// line feed lies between. Answers `after_marks` when the sentence ends there,
// `text_end` otherwise.
template <typename It>
It sentence_begin_condition(It last_mark, It after_marks, It next_begin, It text_end, bool newline);

// The end decision after a '.': `after_dot` follows the '.', [word_begin,
// word_end) is the candidate around it, `next_begin` and `newline` as above,
// taken after the candidate. Answers `word_end`, or `after_dot` when the
// sentence ends inside the candidate, or `text_end` for no end.
template <typename It>
It in_abbrev_sentence_begin_condition(It after_dot, It word_begin, It word_end, It next_begin, It text_end,
                                      bool newline);

// Where a heading that starts at `begin` ends: at a line break, just after a
// '.' that is the seventh or a later character and is followed by a line
// break or space, or at the text end. {false, text_end} when the 101st
// character is read without an end.
template <typename It>
std::pair<bool, It> find_end_of_header(It begin, It text_end);

// Makes the sentence [sentence_begin, cursor) of the text that starts at
// `text_begin` (white space before the cursor trimmed): appended to the
// document's sentence list, tokenised at once and recorded in the sentence
// index; a sentence without tokens is dropped. Both positions then move to
// the next character that is not white space. Offsets count from
// `text_begin`, which must be the document text or a copy of it with the
// same byte offsets.
template <typename It>
void create_sentence_obj(Blackboard& blackboard, It& sentence_begin, It& cursor, It const& text_begin,
                         It const& text_end);

} // namespace nox
