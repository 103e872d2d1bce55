#include "runtime/token_positions.hpp"

#include <algorithm>

namespace nox {

void TokenPositions::build(AnnotationCollection const& list)
{
    tokens_.clear();
    keys_.clear();
    ids_.clear();
    starts_.clear();
    listed_.clear();
    usable_ = false;
    for (Annotation* annotation : list) {
        if (annotation->type != annotation_token) {
            continue;
        }
        auto* const token = static_cast<Token*>(annotation);
        if (!tokens_.empty() && token->begin <= tokens_.back()->begin) {
            return;
        }
        auto const place = static_cast<std::uint64_t>(tokens_.size());
        for (std::uint32_t const id : token->ids) {
            if (id > 0x00FFFFFFu) {
                return;
            }
            keys_.push_back(static_cast<std::uint64_t>(id) << 32 | place);
        }
        tokens_.push_back(token);
    }
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    for (std::uint64_t const key : keys_) {
        auto const id = static_cast<std::uint32_t>(key >> 32);
        if (ids_.empty() || ids_.back() != id) {
            ids_.push_back(id);
            starts_.push_back(listed_.size());
        }
        listed_.push_back(tokens_[static_cast<std::size_t>(key & 0xFFFFFFFFu)]);
    }
    starts_.push_back(listed_.size());
    usable_ = true;
}

TokenPositions::Range TokenPositions::tokens_with(std::uint32_t id) const
{
    auto const found = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (found == ids_.end() || *found != id) {
        return {};
    }
    auto const n = static_cast<std::size_t>(found - ids_.begin());
    return {listed_.data() + starts_[n], listed_.data() + starts_[n + 1]};
}

} // namespace nox
