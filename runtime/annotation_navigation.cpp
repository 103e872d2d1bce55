#include "runtime/annotation_navigation.hpp"

#include "document/blackboard.hpp"

#include <algorithm>

namespace nox {

namespace {

using Position = velmor::common::RawPtrList<Annotation>::RawPtrIterator;

// `steps` links on in the chosen direction; null when a step leaves the list
// or lands on something that is no sentence.
Sentence* step_sentences(Sentence* s, unsigned steps, bool forward)
{
    Annotation* at = s;
    for (unsigned i = 0; i < steps && at != nullptr; ++i) {
        at = forward ? at->next : at->prev;
        if (at != nullptr && at->type != annotation_sentence) {
            return nullptr;
        }
    }
    return static_cast<Sentence*>(at);
}

} // namespace

Sentence* move_forward_sentence(Sentence* s, int n)
{
    return step_sentences(s, static_cast<unsigned>(n), true);
}

Sentence* move_backward_sentence(Sentence* s, int n)
{
    return step_sentences(s, static_cast<unsigned>(n), false);
}

Sentence* move_to_sentence(Sentence* s, int n)
{
    if (n < 0) {
        // -n of INT_MIN does not fit an int; as an unsigned count it is 2^31.
        return step_sentences(s, 0u - static_cast<unsigned>(n), false);
    }
    return move_forward_sentence(s, n);
}

Sentence* move_to_sentence(Blackboard const& blackboard, Sentence* s, int n)
{
    if (Sentence* found = move_to_sentence(s, n)) {
        return found;
    }
    SentenceInfo const* first = get_sentence(blackboard, 0);
    return first != nullptr ? first->sentence : nullptr;
}

SentenceInfo const* get_sentence(Blackboard const& blackboard, std::uint32_t offset)
{
    return get_sentence(blackboard.sentence_index, offset);
}

SentenceInfo const* get_sentence(SentenceIndex const& index, std::uint32_t offset)
{
    if (index.empty()) {
        return nullptr;
    }
    if (offset == 0) {
        return &index.front().second;
    }
    auto const after = std::upper_bound(
        index.begin(), index.end(), offset,
        [](std::uint32_t value, SentenceIndex::value_type const& entry) { return value < entry.first; });
    if (after == index.begin()) {
        return nullptr;
    }
    return &std::prev(after)->second;
}

unsigned count_tokens(Position first, Position last)
{
    unsigned count = 0;
    for (Position at = first; at != last && at.current != nullptr; ++at) {
        if (at.current->type == annotation_token) {
            ++count;
        }
    }
    return count;
}

Position move_to_token(velmor::common::RawPtrList<Annotation> const& list, Position& position, int n)
{
    Annotation* at = position.current;
    if (at == nullptr) {
        return position;
    }
    if (n >= 0) {
        for (int i = 0; i < n && at != nullptr; ++i) {
            at = at->next;
        }
        position = Position(at);
        return position;
    }
    unsigned const wanted = 0u - static_cast<unsigned>(n);
    unsigned met = 0; // tokens met so far
    Annotation* found = nullptr;
    while (at != nullptr && at != list.head) {
        if (at->type == annotation_token) {
            if (met == wanted) {
                found = at;
                break;
            }
            ++met;
        }
        at = at->prev;
    }
    position = Position(found);
    return position;
}

} // namespace nox
