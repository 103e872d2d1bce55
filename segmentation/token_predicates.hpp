#pragma once
// Capitalisation properties of a token and the small token tests that the
// dictionary lookup, the sentence fixer and the tagger share. has_pos,
// has_pos_components, has_property and has_token_property live with the
// annotations (document/annotation.hpp).

namespace nox {

class Annotation;
class Token;

// Inserts (never removes) the properties of the literal: "all-cap" when every
// code point is upper case and the literal has 2 bytes or more, else
// "init-cap", when the first code point is upper case; "alphanum" when it
// holds an ASCII digit and an ASCII letter; "nf" with any of these. Invalid
// UTF-8 raises the utf8:: exceptions.
void add_properties(Token* token);

// Some reading's part of speech begins with "Punct".
bool is_punctuation(Token const* token);
// A token with a reading "Punct-Quote" or "Punct-Open"; false for null and
// for other annotations.
bool is_open_quote(Annotation const* annotation);
// The token carries the property "all-cap" / "init-cap".
bool all_caps(Token const* token);
bool init_cap(Token const* token);

} // namespace nox
