/*
 * Keeps results derived from a list of readings on its block: one text and a chain of lists keyed
 * by tag, both reached through one Kept made on first use. Additions are published by
 * compare-and-swap, so threads can add at once without a lock, and what is published stays until
 * ~Kept deletes it.
 */
#include "document/readings.hpp"

namespace nox {

struct Readings::Tagged {
    std::uint32_t tag;
    Readings made; // empty: this list itself
    Tagged const* next;
};

Readings::Kept::~Kept()
{
    delete text.load(std::memory_order_acquire);
    for (Tagged const* at = tagged.load(std::memory_order_acquire); at != nullptr;) {
        Tagged const* const next = at->next;
        delete at;
        at = next;
    }
}

Readings::Kept& Readings::Block::kept_made()
{
    Kept* found = kept.load(std::memory_order_acquire);
    if (found != nullptr) {
        return *found;
    }
    auto made = std::make_unique<Kept>();
    // Another thread may have made one meanwhile: the first stays.
    if (kept.compare_exchange_strong(found, made.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
        return *made.release();
    }
    // The failed exchange has put the winner's pointer in `found`; `made` frees the loser.
    return *found;
}

Readings const* Readings::tagged(std::uint32_t tag) const
{
    Kept const* const kept = block_ != nullptr ? block_->kept.load(std::memory_order_acquire) : nullptr;
    if (kept == nullptr) {
        return nullptr;
    }
    for (Tagged const* at = kept->tagged.load(std::memory_order_acquire); at != nullptr; at = at->next) {
        if (at->tag == tag) {
            // An entry without a block stands for this list, so null means only that nothing is
            // kept for the tag.
            return at->made.block_ == nullptr ? this : &at->made;
        }
    }
    return nullptr;
}

void Readings::keep_tagged(std::uint32_t tag, Readings const& made) const
{
    if (block_ == nullptr) {
        return;
    }
    Kept& kept = block_->kept_made();
    // The list itself is not held by its own entry, which would keep it
    // alive for ever.
    auto entry = std::make_unique<Tagged>(Tagged{tag, made.block_ == block_ ? Readings() : made, nullptr});
    Tagged const* head = kept.tagged.load(std::memory_order_acquire);
    // A failed exchange reloads `head`, so the chain is searched again before each retry;
    // otherwise two threads could both add tag 7.
    do {
        for (Tagged const* at = head; at != nullptr; at = at->next) {
            if (at->tag == tag) {
                return; // kept by another thread meanwhile
            }
        }
        entry->next = head;
    } while (
        !kept.tagged.compare_exchange_weak(head, entry.get(), std::memory_order_acq_rel, std::memory_order_acquire));
    entry.release();
}

void Readings::keep_text(std::string_view text) const
{
    if (block_ == nullptr) {
        return;
    }
    Kept& kept = block_->kept_made();
    // Only a null text is replaced: a later one is dropped and freed by `made`.
    std::string const* expected = nullptr;
    auto made = std::make_unique<std::string const>(text);
    if (kept.text.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
        made.release();
    }
}

} // namespace nox
