/*
 * Walks a document's linked annotations and changes some of them in place. The sentence moves
 * share one stepping helper over the top-level links, while lookup by byte offset goes through the
 * sentence index with a binary search and an optional hint. Token moves and counts follow the
 * links of a single list. The two passes at the end share a concept walker that is given a filter
 * and an action: one pass rewrites guessed token readings, the other sets the deleted flag.
 */
#include "runtime/annotation_navigation.hpp"

#include "document/blackboard.hpp"
#include "runtime/domain_facade.hpp"

#include <algorithm>

namespace nox {

namespace {

using Position = velmor::common::RawPtrList<Annotation>::RawPtrIterator;

// `steps` links on in the chosen direction; null when a step leaves the list
// or lands on something that is no sentence.
constexpr char guess_tag[] = "guess";
constexpr char proper_noun_pos[] = "Prop-Std";

// Calls `visit` with every concept of `collection` that passes `wanted`: in a
// sentence's list those not deleted, directly in `collection` every one.
template <typename Wanted, typename Visit>
void for_each_concept(AnnotationCollection const& collection, Wanted const& wanted, Visit const& visit)
{
    // The link to the next annotation is read after `visit` returns, so `visit` may change a
    // concept but must not unlink or free it.
    for (Annotation* at = collection.head; at != nullptr; at = at->next) {
        if (at->type == annotation_sentence) {
            for (Annotation* inner = static_cast<Sentence*>(at)->annotations.head; inner != nullptr;
                 inner = inner->next) {
                auto* const concept_ = inner->type == annotation_concept ? static_cast<Concept*>(inner) : nullptr;
                if (concept_ != nullptr && !concept_->is_deleted() && wanted(*concept_)) {
                    visit(*concept_);
                }
            }
        } else if (at->type == annotation_concept && wanted(*static_cast<Concept*>(at))) {
            visit(*static_cast<Concept*>(at));
        }
    }
}

void fix_token(Token& token)
{
    auto const guess = [](MorphData const& reading) {
        return std::find(reading.properties.begin(), reading.properties.end(), guess_tag) != reading.properties.end();
    };
    // Looking first means `edit()` is called just for tokens that have something to change. It
    // also makes a second pass harmless: when two concepts cover the same token, the first has
    // already cleared the tags.
    if (std::none_of(token.morph_data.begin(), token.morph_data.end(), guess)) {
        return;
    }
    bool guessed = false;
    for (MorphData& reading : token.morph_data.edit()) {
        if (guess(reading)) {
            reading.stem = token.literal;
            reading.set_pos(proper_noun_pos);
            guessed = true;
        }
        // The flag stays set once a guessed reading is met. With readings plain, guess, plain, the
        // first is untouched, the second gets the literal and the new part of speech, and the
        // third keeps its stem but loses its properties.
        if (guessed) {
            reading.properties.clear();
        }
    }
}

// The tokens between the concept and its end marker (the list's end when it
// has none).
void fix_concept(Concept& concept_)
{
    for (Annotation* at = concept_.next; at != nullptr && at != concept_.end_marker; at = at->next) {
        if (at->type == annotation_token) {
            fix_token(*static_cast<Token*>(at));
        }
    }
}

Sentence* step_sentences(Sentence* s, unsigned steps, bool forward)
{
    Annotation* at = s;
    for (unsigned i = 0; i < steps && at != nullptr; ++i) {
        at = forward ? at->next : at->prev;
        if (at != nullptr && at->type != annotation_sentence) {
            return nullptr;
        }
    }
    // The cast holds because `at` is `s` itself, null, or an annotation whose type was checked in
    // the loop.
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
    // A hint equal to the size fails the inline range test, so this goes straight to the search.
    std::size_t hint = index.size();
    return get_sentence(index, offset, hint);
}

SentenceInfo const* search_sentence(SentenceIndex const& index, std::uint32_t offset, std::size_t& hint)
{
    if (index.empty()) {
        return nullptr;
    }
    if (offset == 0) {
        return &index.front().second;
    }
    // Needs the index sorted by start offset. With starts 0, 10 and 25, offset 12 finds the entry
    // at 25, so the hint becomes 1 and the entry starting at 10 is returned.
    auto const after = std::upper_bound(
        index.begin(), index.end(), offset,
        [](std::uint32_t value, SentenceIndex::value_type const& entry) { return value < entry.first; });
    if (after == index.begin()) {
        return nullptr;
    }
    hint = static_cast<std::size_t>(after - index.begin()) - 1;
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
    // Negating as unsigned also covers INT_MIN. For n = -1 from a token, that token raises `met`
    // to 1 and the next token back matches; from a non-token, the nearest token back is counted
    // and the second one is returned.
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
    // The caller's position is overwritten even when nothing was found, so a further move from it
    // gives null again.
    position = Position(found);
    return position;
}

std::set<std::string> const entities_to_fix = {"Person", "City", "Company", "Organization"};

void fix_entities(AnnotationCollection const& collection)
{
    for_each_concept(
        collection, [](Concept const& concept_) { return entities_to_fix.count(concept_.uri) != 0; }, fix_concept);
}

void apply_namespace_actions(std::string const& name, Blackboard& blackboard,
                             std::shared_ptr<DomainFacade> const& facade)
{
    if (facade == nullptr || blackboard.annotations == nullptr) {
        return;
    }
    auto const action = facade->namespace_actions.find(name);
    if (action == facade->namespace_actions.end() || action->second.empty()) {
        return;
    }
    NamespaceAction const& names = action->second;
    // Concepts are flagged, not unlinked, which keeps the links being walked intact.
    for_each_concept(
        *blackboard.annotations, [&names](Concept const& concept_) { return names.count(concept_.uri) != 0; },
        [](Concept& concept_) { concept_.flags.set(concept_deleted); });
}

} // namespace nox
