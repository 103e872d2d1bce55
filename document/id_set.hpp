#pragma once
// An ordered set of 32-bit ids: a sentence's encoded rule ids. A sentence
// holds a few dozen ids, which the candidate prefilter of every rule looks
// up, mostly for ids it does not hold: a 512-bit filter of the ids' hashes
// answers most of those at once, and a binary search over one array the
// rest. The set is one pointer (null while nothing was ever inserted) to a
// single block holding the filter, the size, the room and the sorted ids:
// every sentence of a long document carries two such sets and most never
// get an id, so each costs it 8 bytes instead of the 88 of a vector and an
// inline filter. Emptying the set keeps its block for the next domain. Blocks
// come from the annotation pool, as the sentences do.

#include "document/annotation_memory.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <utility>

namespace nox {

class IdSet {
public:
    using value_type = std::uint32_t;
    using const_iterator = std::uint32_t const*;
    using iterator = const_iterator;

    // A summary of ids in the form of the set's own filter, to ask whether a
    // set may hold any of several ids at once (see may_hold_any).
    using Filter = std::array<std::uint64_t, 8>;

    IdSet() = default;
    IdSet(std::initializer_list<std::uint32_t> ids)
    {
        for (std::uint32_t const id : ids) {
            insert(id);
        }
    }
    IdSet(IdSet const& other)
    {
        if (other.block_ != nullptr && other.block_->size != 0) {
            block_ = make_block(other.block_->size);
            block_->filter = other.block_->filter;
            block_->size = other.block_->size;
            std::copy(other.begin(), other.end(), ids(block_));
        }
    }
    IdSet(IdSet&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    IdSet& operator=(IdSet const& other)
    {
        if (this != &other) {
            IdSet copy(other);
            std::swap(block_, copy.block_);
        }
        return *this;
    }
    IdSet& operator=(IdSet&& other) noexcept
    {
        IdSet moved(std::move(other));
        std::swap(block_, moved.block_);
        return *this;
    }
    ~IdSet() { free_block(block_); }

    // Inserts in order; false (and the present element) when already held.
    std::pair<const_iterator, bool> insert(std::uint32_t id)
    {
        auto const position = std::lower_bound(begin(), end(), id);
        if (position != end() && *position == id) {
            return {position, false};
        }
        auto const index = static_cast<std::uint32_t>(position - begin());
        if (size() == capacity()) {
            grow(capacity() == 0 ? first_capacity : 2 * capacity());
        }
        std::uint32_t* const list = ids(block_);
        std::copy_backward(list + index, list + block_->size, list + block_->size + 1);
        list[index] = id;
        ++block_->size;
        add_to_filter(block_->filter, id);
        return {list + index, true};
    }
    // Inserts ids given ascending and distinct (some may be held already):
    // into an empty set in one copy, with the room inserting them one by
    // one would have left (later insertions grow it no sooner), else one by
    // one.
    void insert_ascending(std::uint32_t const* first, std::uint32_t const* last)
    {
        if (first == last) {
            return;
        }
        if (!empty()) {
            for (; first != last; ++first) {
                insert(*first);
            }
            return;
        }
        auto const count = static_cast<std::uint32_t>(last - first);
        std::size_t room = capacity() == 0 ? first_capacity : capacity();
        while (room < count) {
            room *= 2;
        }
        reserve(room);
        std::copy(first, last, ids(block_));
        block_->size = count;
        for (; first != last; ++first) {
            add_to_filter(block_->filter, *first);
        }
    }
    const_iterator find(std::uint32_t id) const
    {
        auto const position = std::lower_bound(begin(), end(), id);
        return position != end() && *position == id ? position : end();
    }
    // A search without branches on the data: the prefilters of all rules
    // ask for ids whose presence nothing predicts.
    bool contains(std::uint32_t id) const
    {
        if (block_ == nullptr) {
            return false;
        }
        std::uint32_t const bit = slot(id);
        if ((block_->filter[bit >> 6] & (std::uint64_t{1} << (bit & 63))) == 0) {
            return false;
        }
        std::size_t n = block_->size;
        std::uint32_t const* base = ids(block_);
        while (n > 1) {
            std::size_t const half = n / 2;
            base = base[half] <= id ? base + half : base;
            n -= half;
        }
        return *base == id;
    }
    std::size_t count(std::uint32_t id) const { return contains(id) ? 1 : 0; }
    std::size_t erase(std::uint32_t id)
    {
        auto const position = find(id);
        if (position == end()) {
            return 0;
        }
        std::uint32_t* const list = ids(block_);
        auto const index = static_cast<std::uint32_t>(position - list);
        std::copy(list + index + 1, list + block_->size, list + index);
        --block_->size;
        block_->filter.fill(0);
        for (std::uint32_t const kept : *this) {
            add_to_filter(block_->filter, kept);
        }
        return 1;
    }
    // Room for `count` ids without reallocating.
    void reserve(std::size_t count)
    {
        if (count > capacity()) {
            grow(count);
        }
    }
    // Keeps the memory.
    void clear()
    {
        if (block_ != nullptr) {
            block_->size = 0;
            block_->filter.fill(0);
        }
    }

    const_iterator begin() const { return block_ == nullptr ? nullptr : ids(block_); }
    const_iterator end() const { return block_ == nullptr ? nullptr : ids(block_) + block_->size; }
    std::size_t size() const { return block_ == nullptr ? 0 : block_->size; }
    bool empty() const { return size() == 0; }

    static void add_to_filter(Filter& filter, std::uint32_t id)
    {
        std::uint32_t const bit = slot(id);
        filter[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
    // False when the set holds none of the ids summed up in `filter`; true
    // may be wrong.
    bool may_hold_any(Filter const& filter) const
    {
        if (block_ == nullptr) {
            return false;
        }
        std::uint64_t any = 0;
        for (std::size_t i = 0; i < filter.size(); ++i) {
            any |= block_->filter[i] & filter[i];
        }
        return any != 0;
    }

    friend bool operator==(IdSet const& a, IdSet const& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator!=(IdSet const& a, IdSet const& b) { return !(a == b); }

private:
    // The sorted ids follow the block in the same allocation.
    struct Block {
        Filter filter;
        std::uint32_t size;
        std::uint32_t capacity;
    };
    static constexpr std::size_t first_capacity = 8;

    static std::uint32_t slot(std::uint32_t id) { return (id * 0x9E3779B1u) >> 23; }
    static std::uint32_t* ids(Block* block) { return reinterpret_cast<std::uint32_t*>(block + 1); }
    std::size_t capacity() const { return block_ == nullptr ? 0 : block_->capacity; }
    static std::size_t bytes(std::size_t capacity) { return sizeof(Block) + capacity * sizeof(std::uint32_t); }
    static void free_block(Block* block) noexcept
    {
        if (block != nullptr) {
            annotation_memory::release(block, bytes(block->capacity));
        }
    }

    static Block* make_block(std::size_t capacity)
    {
        auto* const block = static_cast<Block*>(annotation_memory::allocate(bytes(capacity)));
        block->filter.fill(0);
        block->size = 0;
        block->capacity = static_cast<std::uint32_t>(capacity);
        return block;
    }
    void grow(std::size_t capacity)
    {
        Block* const bigger = make_block(capacity);
        if (block_ != nullptr) {
            bigger->filter = block_->filter;
            bigger->size = block_->size;
            std::copy(begin(), end(), ids(bigger));
            free_block(block_);
        }
        block_ = bigger;
    }

    Block* block_ = nullptr;
};

} // namespace nox
