#pragma once
// The sentence splitter's options: "sentyziser" (the most lines of one
// sentence, or "icu") and "tokenizer_locale", each the document's value or
// else the language's.

#include <string>

namespace nox {

// The first item of a "sentyziser" setting, base 10; 3 for an empty setting.
// Throws std::invalid_argument (no number) or std::out_of_range (beyond an
// int), naming the option and the value.
int sentence_line_limit(std::string const& setting);

} // namespace nox
