#include "runtime/token_positions.hpp"

#include <algorithm>

namespace nox {

namespace {

// The slots grow to the largest id seen, 12 bytes each: a list holding a
// larger id is not indexed (its scans visit every position).
constexpr std::uint32_t id_limit = std::uint32_t{1} << 18;

} // namespace

void TokenPositions::build(AnnotationCollection const& list)
{
    entries_.clear();
    touched_.clear();
    usable_ = false;
    if (++serial_ == 0) {
        // The serial wrapped: no slot may look current.
        std::fill(slots_.begin(), slots_.end(), Slot{});
        serial_ = 1;
    }
    std::uint32_t last_begin = 0;
    bool first_token = true;
    for (Annotation* annotation : list) {
        if (annotation->type != annotation_token) {
            continue;
        }
        auto* const token = static_cast<Token*>(annotation);
        if (!first_token && token->begin <= last_begin) {
            return;
        }
        first_token = false;
        last_begin = token->begin;
        for (std::uint32_t const id : token->ids) {
            if (id >= id_limit) {
                return;
            }
            if (id >= slots_.size()) {
                slots_.resize(static_cast<std::size_t>(id) + 1);
            }
            Slot& slot = slots_[id];
            if (slot.serial != serial_) {
                slot.serial = serial_;
                slot.count = 0;
                touched_.push_back(id);
            }
            ++slot.count;
            entries_.emplace_back(id, token);
        }
    }
    // Each id's tokens in one stretch of listed_, in list order; a token
    // holding an id twice is listed once.
    std::uint32_t next = 0;
    for (std::uint32_t const id : touched_) {
        Slot& slot = slots_[id];
        slot.first = next;
        next += slot.count;
        slot.count = 0;
    }
    listed_.resize(next);
    for (auto const& [id, token] : entries_) {
        Slot& slot = slots_[id];
        if (slot.count > 0 && listed_[slot.first + slot.count - 1] == token) {
            continue;
        }
        listed_[slot.first + slot.count++] = token;
    }
    usable_ = true;
}

TokenPositions::Range TokenPositions::tokens_with(std::uint32_t id) const
{
    if (id >= slots_.size() || slots_[id].serial != serial_) {
        return {};
    }
    Slot const& slot = slots_[id];
    return {listed_.data() + slot.first, listed_.data() + slot.first + slot.count};
}

} // namespace nox
