#pragma once
// The tokens of one sentence by the ids the id stream gave them, so that a
// rule which can only start at a token with a given id is tried at those
// tokens alone instead of at every position of the sentence. Built from the
// sentence's list as it stands; it stays true while the tokens and their ids
// do (inserting or deleting concepts changes neither).

#include "document/annotation.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace nox {

class TokenPositions {
public:
    // Indexes the tokens of `list`, keeping the memory of the last index.
    // The index is unusable (usable() false) when the tokens' begins do not
    // rise strictly along the list or an id reaches 2^18.
    void build(AnnotationCollection const& list);

    bool usable() const { return usable_; }

    // The tokens carrying `id`, in list order: [first, last).
    struct Range {
        Token* const* first = nullptr;
        Token* const* last = nullptr;
    };
    Range tokens_with(std::uint32_t id) const;

    // Gives back the memory of an index of more entries than a usual
    // sentence holds, so that a huge sentence's index is not kept for good.
    void release_if_large();

private:
    // Where the tokens of one id lie in listed_: a table of the build's ids
    // (open addressing, at most half full), small enough to stay in the
    // cache while the scans ask it, instead of a slot for every id there is.
    struct Slot {
        std::uint32_t id = no_id;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    static constexpr std::uint32_t no_id = ~std::uint32_t{0};
    std::size_t slot_of(std::uint32_t id) const;

    std::vector<Slot> slots_;
    unsigned shift_ = 28;                                   // slots_.size() == 2^(32 - shift_)
    std::vector<std::pair<std::uint32_t, Token*>> entries_; // (id, then its slot; token) in list order
    std::vector<std::uint32_t> touched_;                    // the slots of the build's ids, in order met
    std::vector<Token*> listed_;                            // the tokens of each id in turn
    bool usable_ = false;
};

} // namespace nox
