#pragma once
// The final step of the entry grammars: the text of a rule token entry, of a
// lexicon entry (and of the text after its ":") or of a decorator has its
// escapes decoded and its white space normalised in place; invalid escapes
// are reported where the entry stands, lexicon entries are rewritten for the
// lexicon build and checked for line breaks and tabs.
//
// Escapes kept with their backslash: pattern_escapes for lexicon entries and
// decorators, pattern_escapes_quotes after ":" in a lexicon entry,
// pattern_escapes_quotes_equal in token entries. An escape the decoder
// cannot read at all (too few digits, a value out of range, a surrogate,
// invalid UTF-8) is recorded as an error and ends the parse with
// ParseException. A token or lexicon entry holding a NUL character or
// longer than max_entry_bytes is recorded as an error; the parse goes on.

#include "compiler/driver/source_range.hpp"

#include <cstddef>
#include <string>

namespace nox::compiler::parser {

namespace action {

// The longest token or lexicon entry, in bytes after cleaning. Longer ones,
// and ones holding a NUL character, are errors at the entry's line.
inline constexpr std::size_t max_entry_bytes = 64 * 1024;

// `text` cleaned in place (invalid escapes ignored), and a copy.
std::string cleanup_entry(std::string& text);
std::string on_decorator(std::string& text);

// Invalid escapes: a warning with code 64 at the entry's line and column.
// Always true.
bool cleanup_location_token_entry(SourceRange const& range, std::string& entry);
// Invalid escapes: a warning with code 64 at the entry's line, column 0.
// Always true.
bool cleanup_location_lexicon_entry(SourceRange const& range, std::string& entry);
// Cleans, rewrites (unless the compilation takes lexicon entries raw) and
// checks a lexicon entry; invalid escapes give a warning with code 0 at the
// entry's line, column 0. An empty range leaves the entry alone. Always true.
bool check_lexicon_entry(SourceRange const& range, std::string& entry);

} // namespace action

// One error per line feed and one warning per tab inside `entry` (its last
// byte aside), at the entry's line, column 0.
void check_lexicon_carriage_return(SourceRange const& range, std::string const& entry);

} // namespace nox::compiler::parser
