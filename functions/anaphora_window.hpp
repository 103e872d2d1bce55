#pragma once
// The window of sentences an anaphora call looks in: its "scope" bounds read
// as sentence steps from the anaphor's sentence, and the offset before which
// its "exception" group shuts candidates off.

#include "document/blackboard.hpp"
#include "functions/call_context.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace nox::anaphora {

// The window of sentences a call looks in, and the offset before which its
// exception group shuts candidates off (-1: none).
struct Window {
    Sentence* first = nullptr;
    Sentence* last = nullptr;
    std::int64_t threshold = -1;
};

// The document's sentences by position, when its index lists exactly the
// linked sentences in order: window bounds are then found without walking
// the links one by one.
class SentencePositions {
public:
    explicit SentencePositions(Blackboard const& document);

    // `n` sentence steps from `s` (backwards for n < 0), stopping at the last
    // sentence reached when the links run out; `ran_off` tells whether they did.
    Sentence* step(Sentence* s, int n, bool& ran_off);

private:
    SentenceIndex const& index_;
    std::size_t hint_ = 0;
    bool usable_ = false;
};

// The call's "scope" bounds; throws, naming the anaphor's offset and rule,
// when they cannot be read.
std::pair<int, int> read_scope(runtime::Context const& request);
// Whether the call's "scope" can be read.
bool readable(runtime::Context const& request);

// The call's window; none when it is empty. Throws what an unreadable scope
// raises. `positions` may be null: the links are then walked.
std::optional<Window> window_of(runtime::Context const& request, SentencePositions* positions);

inline Sentence* next_sentence(Sentence* s)
{
    Annotation* next = s->next;
    return next != nullptr && next->type == annotation_sentence ? static_cast<Sentence*>(next) : nullptr;
}

} // namespace nox::anaphora
