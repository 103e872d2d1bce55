#pragma once
// Moving through a document's annotations: from sentence to sentence over the
// document's top-level links, to the sentence that holds a byte offset
// (through the sentence index), and from token to token within one
// sentence's list. Also the two passes that rule execution runs between rule
// clusters: namespace actions and entity fixing.

#include "document/annotation.hpp"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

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
// The same, first trying the entry at `hint` (a position in the index that a
// caller asking about nearby offsets keeps; any value is safe), which it then
// sets to the entry found. The hinted entry is answered inline: the concept
// collector asks this for nearly every concept it inserts.
SentenceInfo const* search_sentence(SentenceIndex const& index, std::uint32_t offset, std::size_t& hint);
inline SentenceInfo const* get_sentence(SentenceIndex const& index, std::uint32_t offset, std::size_t& hint)
{
    // The entry the search finds is the last one starting at or before the
    // offset: the hinted one when it does and the next does not (offset 0
    // gives the first entry whatever its start).
    if (offset != 0 && hint < index.size() && index[hint].first <= offset &&
        (hint + 1 == index.size() || offset < index[hint + 1].first)) {
        return &index[hint].second;
    }
    return search_sentence(index, offset, hint);
}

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

class DomainFacade;

// Concepts whose guessed tokens become proper names: "Person", "City",
// "Company" and "Organization".
extern std::set<std::string> const entities_to_fix;

// In every concept of entities_to_fix (in a sentence's list only those not
// deleted; directly in `collection`, deleted or not), each token's first
// reading tagged "guess" and every reading after it lose their tags, and each
// guessed reading becomes "Prop-Std" with the token's literal as its stem.
void fix_entities(AnnotationCollection const& collection);

// Marks deleted every concept named in the facade's namespace action of the
// scope `name` (exact name); nothing when it has none.
void apply_namespace_actions(std::string const& name, Blackboard& blackboard,
                             std::shared_ptr<DomainFacade> const& facade);

} // namespace nox
