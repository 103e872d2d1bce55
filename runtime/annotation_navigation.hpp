#pragma once
// Moving through a document's annotations: from sentence to sentence over the
// document's top-level links, to the sentence that holds a byte offset
// (through the sentence index), and from token to token within one
// sentence's list.

#include "document/annotation.hpp"

#include <cstdint>

namespace nox {

// The sentence `n` next (previous) links on; `n` is taken as an unsigned
// count, so a negative one runs off the list. 0 gives `s`. Null as soon as a
// step leaves the list, reaches an annotation that is no sentence, or `s` is
// null.
Sentence* move_forward_sentence(Sentence* s, int n);
Sentence* move_backward_sentence(Sentence* s, int n);
// n < 0: move_backward_sentence(s, -n); n = 0: s; n > 0:
// move_forward_sentence(s, n).
Sentence* move_to_sentence(Sentence* s, int n);

class Blackboard;

// The document's first sentence when the overload above gives none (null
// for a document without sentences).
Sentence* move_to_sentence(Blackboard const& blackboard, Sentence* s, int n);

// The entry of the sentence that holds the byte offset: the last sentence
// starting at or before it (so an offset in the gap after a sentence, or past
// the last one, gives the sentence before). Offset 0 gives the first entry
// whatever its start; null for an empty index or an offset before the first
// sentence's start.
SentenceInfo const* get_sentence(SentenceIndex const& index, std::uint32_t offset);
// The same over the document's sentence index.
SentenceInfo const* get_sentence(Blackboard const& blackboard, std::uint32_t offset);

// The tokens from `first` up to, not including, `last`; `last` must follow
// `first` in the same list (the count stops at the list's end).
unsigned count_tokens(velmor::common::RawPtrList<Annotation>::RawPtrIterator first,
                      velmor::common::RawPtrList<Annotation>::RawPtrIterator last);

// The position `n` steps from `position` in `list`; `position` is set to the
// result too. A null position gives null. n >= 0: `n` next links over
// annotations of every type (null past the end). n < 0: backwards, counting
// the tokens met (the position itself included when it is a token) and giving
// the one at index |n| (from a token, -1 is the token before it); the list's
// first annotation is never examined: reaching it, or starting there, gives
// null.
velmor::common::RawPtrList<Annotation>::RawPtrIterator move_to_token(
    velmor::common::RawPtrList<Annotation> const& list,
    velmor::common::RawPtrList<Annotation>::RawPtrIterator& position, int n);

} // namespace nox
