#include "runtime/token_positions.hpp"

#include <algorithm>

namespace nox {

namespace {

// A list holding an id this large is not indexed (its scans visit every
// position).
constexpr std::uint32_t id_limit = std::uint32_t{1} << 18;

// Twice the ids there can be: the table is then at most half full whatever
// the sentence's length.
constexpr std::size_t most_slots = std::size_t{2} * id_limit;

// An index of more entries than this gives its memory back after use.
constexpr std::size_t kept_entries = std::size_t{1} << 16;

} // namespace

std::size_t TokenPositions::slot_of(std::uint32_t id) const
{
    std::size_t const mask = slots_.size() - 1;
    std::size_t at = (id * 0x9E3779B1u) >> shift_;
    while (slots_[at].id != id && slots_[at].id != no_id) {
        at = (at + 1) & mask;
    }
    return at;
}

void TokenPositions::build(AnnotationCollection const& list)
{
    entries_.clear();
    touched_.clear();
    usable_ = false;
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
            entries_.emplace_back(id, token);
        }
    }
    std::size_t size = 16;
    shift_ = 28;
    while (size < 2 * entries_.size() && size < most_slots) {
        size *= 2;
        --shift_;
    }
    slots_.assign(size, Slot{});
    // Each entry's id becomes its slot.
    for (auto& entry : entries_) {
        auto const at = static_cast<std::uint32_t>(slot_of(entry.first));
        Slot& slot = slots_[at];
        if (slot.id == no_id) {
            slot.id = entry.first;
            touched_.push_back(at);
        }
        ++slot.count;
        entry.first = at;
    }
    // Each id's tokens in one stretch of listed_, in list order; a token
    // holding an id twice is listed once.
    std::uint32_t next = 0;
    for (std::uint32_t const at : touched_) {
        Slot& slot = slots_[at];
        slot.first = next;
        next += slot.count;
        slot.count = 0;
    }
    listed_.resize(next);
    for (auto const& [at, token] : entries_) {
        Slot& slot = slots_[at];
        if (slot.count > 0 && listed_[slot.first + slot.count - 1] == token) {
            continue;
        }
        listed_[slot.first + slot.count++] = token;
    }
    usable_ = true;
}

void TokenPositions::release_if_large()
{
    if (entries_.capacity() > kept_entries || listed_.capacity() > kept_entries || slots_.size() > 2 * kept_entries) {
        *this = TokenPositions();
    }
}

TokenPositions::Range TokenPositions::tokens_with(std::uint32_t id) const
{
    if (!usable_ || id == no_id) {
        return {};
    }
    Slot const& slot = slots_[slot_of(id)];
    if (slot.id != id) {
        return {};
    }
    return {listed_.data() + slot.first, listed_.data() + slot.first + slot.count};
}

} // namespace nox
