/*
 * Works out which sentences an anaphora call may search and the offset before which candidates are
 * shut off. window_of reads the two scope bounds, finds the anaphor's sentence, steps from it to
 * the first and last sentence, and then looks for the exception group near the last one. Steps go
 * through SentencePositions when the caller passes one; it jumps by index and falls back to
 * walking the links when the index does not fit. An unreadable scope leaves as an exception, a
 * window with nothing in it as an absent value.
 */
#include "functions/anaphora_window.hpp"

#include "document/annotation_text.hpp"
#include "foundation/exception.hpp"
#include "foundation/string_utils.hpp"
#include "runtime/annotation_navigation.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace nox::anaphora {

namespace {

std::string const scope_key = "scope";
std::string const exception_key = "exception";

// " [anaphor at <offset>]" and the rule that made it, for messages.
std::string where(runtime::Context const& request)
{
    std::string text = " [anaphor at " + std::to_string(request.concept->begin) + ']';
    if (!request.rule_id.empty()) {
        text += " [rule ";
        text += request.rule_id;
        text += ']';
    }
    return text;
}

int read_bound(std::string const& text, runtime::Context const& request)
{
    // The exception types are kept, so a caller can still tell text that is no number from a
    // number too big for an int; only the message gains the position.
    try {
        return std::stoi(text);
    } catch (std::invalid_argument const&) {
        throw std::invalid_argument("stoi" + where(request));
    } catch (std::out_of_range const&) {
        throw std::out_of_range("stoi" + where(request));
    }
}

// `n` sentence steps from `s` (backwards for n < 0), stopping at the last
// sentence reached when the links run out; `ran_off` tells whether they did.
Sentence* step_clamped(Sentence* s, int n, bool& ran_off)
{
    ran_off = false;
    bool const forward = n > 0;
    // Negating in 64 bits keeps the lowest int from overflowing. For n = 0 the loop does not run
    // and `s` comes back with `ran_off` false.
    std::int64_t steps = n < 0 ? -static_cast<std::int64_t>(n) : n;
    for (; steps > 0; --steps) {
        Annotation* next = forward ? s->next : s->prev;
        if (next == nullptr || next->type != annotation_sentence) {
            ran_off = true;
            break;
        }
        s = static_cast<Sentence*>(next);
    }
    return s;
}

Sentence* previous_sentence(Sentence* s)
{
    Annotation* previous = s->prev;
    return previous != nullptr && previous->type == annotation_sentence ? static_cast<Sentence*>(previous) : nullptr;
}

struct Span {
    std::uint32_t begin;
    std::uint32_t end;

    bool inside(Span const& outer) const { return begin >= outer.begin && end <= outer.end; }
};

Span span_of(Concept const* concept_)
{
    return {concept_->begin, concept_->end};
}

// The offset before which the exception group shuts candidates off, or -1.
// A group is every name of `exception` found nested in one concept's span,
// in the window's last sentence or the one before it.
std::int64_t exception_threshold(std::string const& exception, Sentence* last)
{
    std::vector<std::string> names;
    for (std::string& name : string::split_vector(exception, ':', false)) {
        // A repeated name would get a slot that is never filled, as the lookup below returns the
        // first match, and the group could then never be complete.
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    }
    std::vector<std::optional<Span>> spans(names.size());
    std::optional<Span> range;
    Sentence* examined = last;
    // The spans found so far carry over from the last sentence to the one before it, which may lie
    // outside the window.
    for (int round = 0; round < 2 && examined != nullptr; ++round, examined = previous_sentence(examined)) {
        for (Annotation* at = examined->annotations.head; at != nullptr; at = at->next) {
            if (at->type != annotation_concept) {
                continue;
            }
            auto const* concept_ = static_cast<Concept const*>(at);
            if (concept_->is_deleted()) {
                continue;
            }
            auto const name = std::find(names.begin(), names.end(), concept_->uri);
            if (name == names.end()) {
                continue;
            }
            std::size_t const index = static_cast<std::size_t>(name - names.begin());
            Span const span = span_of(concept_);
            // A concept inside the range fills its slot, one that encloses a known span widens the
            // range, and any other starts over with itself alone. With names A and B, B at 15-20
            // followed by A at 10-40 widens the range to 10-40 and completes the group, while A at
            // 10-40 followed by B at 50-60 leaves only B.
            if (range && span.inside(*range)) {
                spans[index] = span;
            } else if (std::any_of(spans.begin(), spans.end(),
                                   [&](std::optional<Span> const& known) { return known && known->inside(span); })) {
                spans[index] = span;
                // `range` is set here: a slot is first filled together with it.
                range = Span{std::min(range->begin, span.begin), std::max(range->end, span.end)};
            } else {
                std::fill(spans.begin(), spans.end(), std::nullopt);
                spans[index] = span;
                range = span;
            }
            bool const complete = std::all_of(spans.begin(), spans.end(), [&](std::optional<Span> const& known) {
                return known && known->inside(*range);
            });
            if (complete) {
                // The threshold is the end of the sentence examined, not the end of the group.
                return examined->end;
            }
        }
    }
    return -1;
}

} // namespace

std::pair<int, int> read_scope(runtime::Context const& request)
{
    std::vector<std::string> const scope =
        string::split_vector(get_value(request.concept->attributes.own, scope_key), ':', false);
    if (scope.size() != 2) {
        raise("Anaphora attribute scope is not valid." + where(request));
    }
    return {read_bound(scope[0], request), read_bound(scope[1], request)};
}

bool readable(runtime::Context const& request)
{
    try {
        read_scope(request);
        return true;
    } catch (...) {
        return false;
    }
}

SentencePositions::SentencePositions(Blackboard const& document) : index_(document.sentence_index)
{
    std::size_t at = 0;
    for (Annotation* top = document.annotations != nullptr ? document.annotations->head : nullptr; top != nullptr;
         top = top->next) {
        if (top->type != annotation_sentence) {
            continue;
        }
        if (at >= index_.size() || index_[at].second.sentence != top) {
            usable_ = false;
            return;
        }
        ++at;
    }
    // Index entries left over after the last linked sentence also rule the index out. This is
    // settled once, so sentences added or removed later are not noticed.
    usable_ = at == index_.size();
}

Sentence* SentencePositions::step(Sentence* s, int n, bool& ran_off)
{
    if (!usable_) {
        return step_clamped(s, n, ran_off);
    }
    SentenceInfo const* info = get_sentence(index_, s->begin, hint_);
    if (info == nullptr || info->sentence != s) {
        return step_clamped(s, n, ran_off);
    }
    // `hint_` is taken as the position of `s` after the lookup. With five sentences, `s` at
    // position 1 and n = -3, the target is -2: `ran_off` is set and the clamp gives sentence 0.
    auto const target = static_cast<std::int64_t>(hint_) + n;
    auto const size = static_cast<std::int64_t>(index_.size());
    ran_off = target < 0 || target >= size;
    return index_[static_cast<std::size_t>(std::clamp<std::int64_t>(target, 0, size - 1))].second.sentence;
}

std::optional<Window> window_of(runtime::Context const& request, SentencePositions* positions)
{
    Concept* const anaphor = request.concept;
    Blackboard* const document = request.blackboard;
    if (anaphor == nullptr || document == nullptr) {
        return std::nullopt;
    }
    Attributes const& own = anaphor->attributes.own;
    // The scope is read before the sentence is looked for, so an unreadable one throws even when
    // no sentence is found.
    auto const [first_step, last_step] = read_scope(request);

    SentenceInfo const* info = request.sentence;
    if (info == nullptr || info->sentence == nullptr) {
        info = get_sentence(*document, anaphor->begin);
    }
    if (info == nullptr || info->sentence == nullptr) {
        return std::nullopt;
    }
    auto const step = [&](int n, bool& ran_off) {
        return positions != nullptr ? positions->step(info->sentence, n, ran_off)
                                    : step_clamped(info->sentence, n, ran_off);
    };
    // A bound past the document's start or end stops at its first or last
    // sentence; a window lying wholly outside the document is empty.
    Window window;
    bool ran_off = false;
    window.first = step(first_step, ran_off);
    // With four sentences and the anaphor in the second, "-5:-1" is cut down to the first
    // sentence, while "3:5" is empty here and "-5:-3" at the check on the last bound.
    if (ran_off && first_step > 0) {
        return std::nullopt;
    }
    window.last = step(last_step, ran_off);
    if (ran_off && last_step < 0) {
        return std::nullopt;
    }
    // Bounds in reverse order, such as "1:0", put the last sentence before the first and give no
    // window.
    if (window.last->end <= window.first->begin) {
        return std::nullopt;
    }
    std::string const& exception = get_value(own, exception_key);
    window.threshold = exception.empty() ? -1 : exception_threshold(exception, window.last);
    return window;
}

} // namespace nox::anaphora
