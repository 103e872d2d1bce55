#pragma once
// The tokens of one sentence by the ids the id stream gave them, so that a
// rule which can only start at a token with a given id is tried at those
// tokens alone instead of at every position of the sentence. Built from the
// sentence's list as it stands; it stays true while the tokens and their ids
// do (inserting or deleting concepts changes neither).

#include "document/annotation.hpp"

#include <cstdint>
#include <vector>

namespace nox {

class TokenPositions {
public:
    // Indexes the tokens of `list`, keeping the memory of the last index.
    // The index is unusable (usable() false) when the tokens' begins do not
    // rise strictly along the list or an id has bits above the low 24.
    void build(AnnotationCollection const& list);

    bool usable() const { return usable_; }

    // The tokens carrying `id`, in list order: [first, last).
    struct Range {
        Token* const* first = nullptr;
        Token* const* last = nullptr;
    };
    Range tokens_with(std::uint32_t id) const;

private:
    std::vector<Token*> tokens_;      // in list order
    std::vector<std::uint64_t> keys_; // id << 32 | place in tokens_, sorted
    std::vector<std::uint32_t> ids_;  // each id once, ascending
    std::vector<std::size_t> starts_; // where each id's tokens begin in listed_; one more at the end
    std::vector<Token*> listed_;      // the tokens of each id in turn
    bool usable_ = false;
};

} // namespace nox
