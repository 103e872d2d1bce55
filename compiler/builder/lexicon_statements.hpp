#pragma once
// Checks of lexicon statements that do not need the result store: the option
// names and the entry patterns that will be slow at run time. They report
// through the diagnostics of the current source and return nothing of use
// beyond the option check's answer.

#include "compiler/frontend/syntax_tree.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace nox::compiler {

class ResultStore;

// How add_lexicon registers a lexicon's target as a capture:
// ResultStore::add_capture, unless a function was put in place for the
// calling thread (by tests). Answers the function replaced (null: the store's
// own).
using CaptureRegistration = std::uint64_t (*)(ResultStore& store, ast::node::RuleCapture const& capture);
CaptureRegistration set_capture_registration(CaptureRegistration registration);

// True when every option key of the statement is a valid name ("input");
// otherwise records the error "Invalid lexicon attribute name, [key], valid
// values are [input ]" at the statement's line.
bool check_valid_attribute(ast::node::Lexicon const& lexicon);

// Runs is_complex_regex_pattern on every entry with wildcards.
void warn_lexicon_complexity(ast::node::Lexicon const& lexicon);

// Warning 2 for a pattern that tries every token up to the end of the
// sentence ("((.)* )" or "( (.)*)" repeated), at most once per pattern.
void known_complex_regex_pattern(std::string_view pattern, int line);

// The pattern's structure: warning 64 for a text the pattern splitter
// rejects, the error "Missing round brackets." for a '|' outside any group,
// warning 2 for nested repeated groups and for groups of more than six
// alternatives.
void is_complex_regex_pattern(std::string_view pattern, int line);

// The entry as the lexicon build reads it: a raw entry without its quotes.
// Records an error at `line` and answers false when the pattern reader or,
// for an entry with wildcards, the regular-expression engine refuses it: such
// an entry would otherwise fail the whole lexicon build.
bool check_lexicon_entry(std::string const& text, int line);
// Why the build could not read the entry (the empty text when it can); the
// check of check_lexicon_entry without its report.
std::string lexicon_entry_fault(std::string const& text);

// The regular expression a wildcard entry is matched with against the other
// entries: "[:#" becomes "[" and "#:]" becomes "]".
std::string lexicon_entry_regex(std::string const& entry);

} // namespace nox::compiler
