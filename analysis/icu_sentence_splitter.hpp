#pragma once
// The ICU sentence splitter of the analysis run: ICU's sentence boundaries
// over the document text, optionally merging lines that end in a connector
// character, each piece tokenised into a sentence of the document.

#include <cstdint>
#include <string>

namespace nox {

class Blackboard;

// Splits the `length` bytes at `text` (exactly those: no NUL is needed and an
// embedded NUL is text) into sentences of `document`, which must hold the
// offset table of this text. `locale` names the break iterator's locale (""
// is ICU's default). When `connectors` is not empty, a boundary after a line
// feed is merged when the line before ends, apart from spaces and tabs, in
// one of its (ASCII) characters; a blank line always splits and a sentence
// spans at most five ICU sentences. Pieces of 2 UTF-16 units or less, and
// pieces without tokens, make no sentence.
void split_icu_sentences(Blackboard& document, char const* text, std::uint64_t length, std::string const& locale,
                         std::string const& connectors);

} // namespace nox
