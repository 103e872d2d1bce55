#pragma once
// An index of nodes by their word, for the caches that tokens consult word by
// word: an open-addressing table of (hash, node) slots over nodes that live
// elsewhere and never move. A look-up hashes the word once (word_hash.hpp),
// masks the slot and compares a node's word only when the hashes agree; there
// is no bucket chain and no division, as in a standard map.

#include "foundation/word_hash.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace nox {

// `Node` has a member `word` (a text comparable with std::string_view).
template <typename Node>
class WordIndex {
public:
    static std::uint64_t hash_of(std::string_view word) { return word_hash(word); }

    // The node of `word` (whose hash is `hash`), or null.
    Node* find(std::uint64_t hash, std::string_view word) const
    {
        return slots_.empty() ? nullptr : slots_[place(hash, word)].node;
    }
    // Indexes a node whose word find() does not know; `hash` is its hash.
    void add(std::uint64_t hash, Node* node)
    {
        if (2 * (count_ + 1) > slots_.size()) {
            grow();
        }
        slots_[place(hash, node->word)] = {hash, node};
        ++count_;
    }
    // Forgets every node and frees the table.
    void clear()
    {
        std::vector<Slot>().swap(slots_);
        count_ = 0;
    }
    std::size_t size() const { return count_; }

private:
    struct Slot {
        std::uint64_t hash = 0;
        Node* node = nullptr; // null: a free slot
    };

    // The slot of `word`, or the free slot where it would go; the table is
    // at most half full, so a free slot ends every probe.
    std::size_t place(std::uint64_t hash, std::string_view word) const
    {
        std::size_t const mask = slots_.size() - 1;
        for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
            Slot const& slot = slots_[at];
            if (slot.node == nullptr || (slot.hash == hash && same_word(slot.node->word, word))) {
                return at;
            }
        }
    }
    // Doubles the table (64 slots at first): a power of two.
    void grow()
    {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(64, 2 * old.size()), Slot());
        std::size_t const mask = slots_.size() - 1;
        for (Slot const& entry : old) {
            if (entry.node != nullptr) {
                std::size_t at = static_cast<std::size_t>(entry.hash) & mask;
                while (slots_[at].node != nullptr) {
                    at = (at + 1) & mask;
                }
                slots_[at] = entry;
            }
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

} // namespace nox
