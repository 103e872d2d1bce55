#pragma once
// What the parser's semantic checks share when they report: the line and
// column of a source range, the report of an invalid statement, the rule
// against mixed operators in one group, and the text forms of recorded
// messages used by test parses. Messages are recorded in the current
// source's sink through the calling thread's grammar context.

#include "compiler/driver/diagnostics_info.hpp"
#include "compiler/driver/results.hpp"
#include "compiler/driver/source_range.hpp"
#include "compiler/frontend/syntax_tree.hpp"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace nox::compiler {

class Blackboard;

// (line, column)
using Location = std::pair<std::int32_t, std::int32_t>;

// The line of the range's first position and its column: bytes from the
// start of its line plus 1, a tab advancing to the next of the columns
// 1, 5, 9, ... The line start is never searched before the start of the
// source held in the thread's grammar context.
Location get_location(SourceRange const& range);

// Records `message` followed directly by the range's text up to its first
// line feed (at most its first 200 bytes), at the range's location, unless an error is recorded already
// (then later invalid statements stay silent). Always false, so that the
// construct it guards fails.
bool invalid_statement(SourceRange const& range, std::string message);

// False when the operators of a group's elements so far are not all of one
// type, with an error recorded at the operator written at `op` (the "|" or
// "%" last appended) unless an earlier "|" or "%" of the list reported the
// same mix. Adjacency does not count, nor a gap after the last "|" or "%":
// (a | b .. c) is "a" or "b .. c", while (a .. b | c) mixes. The message
// names both operators and the brackets that say what was meant.
bool check_group_operators(std::vector<ast::node::RuleElement> const& elements, SourceRange const& op);

// "(line,column): message", or the message alone when it has no line; the
// message as the answer shows it (shown_message: with its count when
// repeated).
std::ostream& operator<<(std::ostream& out, DiagnosticsInfo const& info);

// Every recorded message, sinks in name order and messages in recording
// order, each prefixed by its source's name; a message without a line is
// indented instead by the name's length plus 8 spaces.
std::vector<std::string> collect_formatted_errors(results::Sinks const& sinks);

// `text` preceded by spaces so that it ends at column width + 1; a longer
// text comes back unchanged.
std::string indent_line(int width, std::string text);

namespace unit_test {

// Prepares the calling thread for tests that call the parser's checks
// directly: a new strict compilation recording into the sink `filename`,
// and `text` as the source whose locations are counted. `text` must outlive
// the checks; the compilation must outlive them too.
std::shared_ptr<Blackboard> set_context(std::string const& text, std::string const& filename);

} // namespace unit_test

} // namespace nox::compiler
