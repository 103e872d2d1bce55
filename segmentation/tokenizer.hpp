#pragma once
// The tokenizer: one sentence's text becomes its tokens, and the sentence is
// closed with its "Sentence" concept, end marker and end of stream.
//
// The document's word break iterator cuts the text into segments; white
// space is skipped, a segment "http" or "https" starts a web address that
// runs to the next white space, and a span the sentence splitter queued
// becomes one token. Each token's literal is normalised (token_text.hpp) and
// the rule status of the boundary that closed it classifies it through the
// language's token map: readings, properties and flag bits, and for some
// statuses the measurement split. Offsets are UTF-8 byte offsets into the
// document text.

#include "segmentation/offset_mappings.hpp"
#include "segmentation/sentence_tokenizer.hpp"

#include <unicode/rbbi.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

namespace nox {

class Blackboard;
class Sentence;
class Token;

// Tokenises the sentence over the document bytes [begin, end): the last
// sentence of the document, whose begin is set. False when it got no token.
// Invalid UTF-8 raises the utf8:: exceptions before any token is made.
bool tokenize(Blackboard& blackboard, char const* begin, char const* end);
// The same over the sentence's UTF-16 text and its table (UTF-16 indexes
// count as bytes without one).
bool tokenize(Blackboard& blackboard, icu::UnicodeString const& text, std::shared_ptr<OffsetTable16> table);

// The flag bits a rule status gives a token that the token map knows:
// 2000-2999 property lookup; 500-509 and 3000-4000 no lookup (500 and 503
// also 0x8); 513 apostrophe (and the sentence's apostrophe mark); 512 markup.
void set_property_lookup_flag(Sentence* sentence, Token* token, unsigned long status);

// Erases the property; true when the token had it.
bool remove_token_property(Token* token, std::string const& name);

// Some token-map tag of the iterator's current rule status begins with
// "+Punct".
bool is_punctuation(Blackboard& blackboard, icu::RuleBasedBreakIterator* iterator);

} // namespace nox
