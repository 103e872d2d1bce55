#pragma once
// Lexicon entries and token literals that the language's tokenizer cuts into
// several tokens: an entry is compared token by token and a literal with one
// token, so "Apache-2.0" (the tokens "Apache", "-" and "2.0") never matches
// as written, while the entry "Apache - 2.0" does.

#include "velmor_analyzer.hpp"

#include <string>

namespace nox::compiler::analytics {

// The form of `text` (a lexicon entry or a token literal, as the syntax
// tree holds it) in which each word is one token: its words, each word the
// tokenizer cuts written as its tokens separated by blanks, each character
// spelt as the word spells it (escapes kept). Empty when every word stays
// one token, and for a word with pattern syntax (a group, a class, an
// alternative, a repetition mark), which is no plain text; a "." (any
// character) cuts nothing. Only words with a character other than an ASCII
// letter or digit are analysed.
std::string split_token_form(velmor::analyzer::Analyzer const& analyzer, std::string const& text);

// Warning 4096 at `line` when `text` has a split token form: "Lexicon entry
// '<text>' is cut by the tokenizer into several tokens and never matches as
// written; the tokens are '<form>'" (for a literal "Token literal ...; write
// a token test per token: '<form>'").
void warn_split_tokens(velmor::analyzer::Analyzer const& analyzer, std::string const& text, bool literal, int line);

} // namespace nox::compiler::analytics
