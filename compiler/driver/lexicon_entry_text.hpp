#pragma once
// Small tests on lexicon entry texts shared by the front end, the lexicon
// input streams, the lexicon build and the stem checks.

#include <string>
#include <string_view>

namespace nox::compiler {

// True when the text holds one of the pattern characters ( * + . ? [ \ { |
// An entry without them is a plain word and is built without the pattern
// reader. Closing brackets, ^ and $ do not count, nor does any byte of 0x80
// or above. The first form stops at the terminating zero byte; the second
// looks at exactly the view's bytes (zero bytes included).
bool has_wildcards(char const* text);
bool has_wildcards(std::string_view text);

// A raw entry is written between three double quotes on each side and is taken
// literally. The two tests may overlap: three, four or five quotes alone count.
bool is_raw_lexicon_entry(std::string const& entry);

// Replaces a raw entry by the text between its quotes (everything after the
// first three bytes when the entry is shorter than six); leaves any other
// entry unchanged. Escapes and inner quotes are not processed.
void strip_raw_lexicon_entry(std::string& entry);
// The same as a view into `entry`.
std::string_view unquoted_lexicon_entry(std::string_view entry);

} // namespace nox::compiler
