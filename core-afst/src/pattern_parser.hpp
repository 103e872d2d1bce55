#pragma once
// Two small text languages that describe networks and drive the builder.
//
// Compact patterns (add_formatted_string): one-sided; every character is one
// arc with the character on the input side and "eps" on the output side.
// "(" ")" group, ")*" ")+" ")?" ")" "{n}" ")" "{n,m}" repeat, "|" separates
// alternatives, "." is any character ("??"), "[name]" one symbol, "\" makes
// the next character literal.
//
// Pattern lines (push_arcs_line): an input side and an output side separated
// by the first colon that is neither escaped nor inside square brackets;
// characters pair up one to one from the left and the shorter side is padded
// with "eps". After the prefix "regex:" a line may also hold groups,
// alternatives and repetitions on its input side.
//
// A line or pattern is checked completely before the builder is touched: a
// malformed one changes nothing in the builder.

#include "foundation/unicode.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nox::afst {

class Builder;

// (input-side label, output-side label). In the pairs of `parseline` the
// output text "format" marks a structure token: "(", "|", or ")" with its
// repetition (")*", ")+", ")?", ")" "{2}", ")" "{1,3}").
using LabelPair = std::pair<std::string, std::string>;
using LabelPairs = std::vector<LabelPair>;

// The kept escapes of pattern lines: . * \ + ? ( ) [ ] { } , | $ (no colon).
inline constexpr nox::string::unicode::EscapeSet network_pattern_escapes{".*\\+?()[]{},|$"};

// Appends the arcs of a compact pattern at the builder's current position.
// Throws std::runtime_error "missing braket ]" ('[' without ']'), "missing }
// braket]" (")" "{" without '}'), "unbalanced group in pattern" (a ')' without
// its '(' or a '(' never closed), the errors of parse_repetition for a
// repetition the builder cannot apply, and the UTF-8 library's errors; in
// every such case before any builder call.
void add_formatted_string(Builder* builder, char const* text);
void add_formatted_string(Builder* builder, std::string const& text);
void add_formatted_string(std::shared_ptr<Builder>& builder, char const* text);
void add_formatted_string(std::shared_ptr<Builder>& builder, std::string const& text);
// Reads a compact pattern as add_formatted_string does and throws the same
// errors, without a builder.
void check_formatted_string(char const* text);

// Result codes of push_arcs_line.
enum PushArcsResult : int {
    push_arcs_ok = 0,
    push_arcs_empty_line = 1,
    // Unbalanced groups, a ')' without its '(' or a malformed repetition.
    push_arcs_malformed = -1,
    // A structure token the builder does not know ("unknown format string.").
    push_arcs_unknown_format = -2,
};

// Applies one pattern line inside the builder's current item (the caller
// opens and closes the rule around it). Answers 1 for an empty line, 0 when
// every pair was applied, and a negative code (messages on standard error)
// when the line is malformed: then nothing at all was applied.
int push_arcs_line(Builder& builder, std::string const& line);

// The label pairs of a line without structure: one-sided lines pair each
// character with "in". Escape errors go to `report`.
LabelPairs parseline_raw(std::string const& line, nox::string::unicode::EscapeSet const& escapes,
                         nox::string::unicode::ErrorCode& report);

// The label pairs of a regex line: '.' becomes "??" (an escaped dot stays
// "."), groups, alternatives and repetitions become "format" pairs. A ')'
// without its '(' writes "Error missing open bracket in FST push [line]" on
// standard error, sets `report` and answers no pairs. Escape errors are
// collected in `report` and written to standard error at the end.
LabelPairs parseline(std::string const& line, nox::string::unicode::EscapeSet const& escapes,
                     nox::string::unicode::ErrorCode& report);
LabelPairs parseline(std::string_view line, nox::string::unicode::EscapeSet const& escapes,
                     nox::string::unicode::ErrorCode& report);

// Splits a line at its first colon that is neither escaped nor inside square
// brackets: `out` gets the two sides, or the whole line when there is none.
// `characters` is the line's text (kept for callers that hold it as such).
void split_up_down(std::vector<std::string>& out, std::string const& line, char const* characters,
                   nox::string::unicode::EscapeSet const& escapes);

// After a ')' at `start`: when a repetition follows at `position`, `out` is
// the text from the ')' through it (")*", ")" "{2,3}") and the answer is
// true; otherwise `out` is ")" and the answer false. `position` advances over
// what was read.
bool get_closure_string(std::string::const_iterator& start, std::string::const_iterator& position,
                        std::string::const_iterator const& end, std::string& out);

} // namespace nox::afst
