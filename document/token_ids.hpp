#pragma once
// The rule ids of a token, ascending with duplicates kept. Most tokens of a
// long document carry none (they are only filled while a domain's rules run),
// so the list is one pointer (null when empty) to a single block holding its
// size, its capacity and the ids: 8 bytes in every token instead of a
// vector's 24.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <utility>
#include <vector>

namespace nox {

class TokenIds {
public:
    using value_type = std::uint32_t;
    using const_iterator = std::uint32_t const*;
    using iterator = const_iterator;

    TokenIds() = default;
    TokenIds(std::initializer_list<std::uint32_t> ids)
    {
        for (std::uint32_t const id : ids) {
            insert(id);
        }
    }
    TokenIds(TokenIds const& other)
    {
        if (!other.empty()) {
            block_ = make_block(other.size());
            std::copy(other.begin(), other.end(), values());
            block_->size = other.block_->size;
        }
    }
    TokenIds(TokenIds&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    TokenIds& operator=(TokenIds const& other)
    {
        if (this != &other) {
            TokenIds copy(other);
            std::swap(block_, copy.block_);
        }
        return *this;
    }
    TokenIds& operator=(TokenIds&& other) noexcept
    {
        TokenIds moved(std::move(other));
        std::swap(block_, moved.block_);
        return *this;
    }
    ~TokenIds() { ::operator delete(block_); }

    // Inserts after the equal ids.
    void insert(std::uint32_t id)
    {
        std::uint32_t const index = static_cast<std::uint32_t>(std::upper_bound(begin(), end(), id) - begin());
        if (size() == capacity()) {
            grow();
        }
        std::uint32_t* const ids = values();
        std::copy_backward(ids + index, ids + block_->size, ids + block_->size + 1);
        ids[index] = id;
        ++block_->size;
    }
    bool contains(std::uint32_t id) const { return std::binary_search(begin(), end(), id); }
    // Forgets the ids; the room stays for the next domain's.
    void clear()
    {
        if (block_ != nullptr) {
            block_->size = 0;
        }
    }

    const_iterator begin() const { return block_ == nullptr ? nullptr : values(); }
    const_iterator end() const { return block_ == nullptr ? nullptr : values() + block_->size; }
    std::size_t size() const { return block_ == nullptr ? 0 : block_->size; }
    bool empty() const { return size() == 0; }

    friend bool operator==(TokenIds const& a, TokenIds const& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator!=(TokenIds const& a, TokenIds const& b) { return !(a == b); }
    friend bool operator==(TokenIds const& a, std::vector<std::uint32_t> const& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator!=(TokenIds const& a, std::vector<std::uint32_t> const& b) { return !(a == b); }

private:
    // The ids follow the block in the same allocation.
    struct Block {
        std::uint32_t size;
        std::uint32_t capacity;
    };

    std::uint32_t* values() const { return reinterpret_cast<std::uint32_t*>(block_ + 1); }
    std::size_t capacity() const { return block_ == nullptr ? 0 : block_->capacity; }

    static Block* make_block(std::size_t capacity)
    {
        auto* const block = static_cast<Block*>(::operator new(sizeof(Block) + capacity * sizeof(std::uint32_t)));
        block->size = 0;
        block->capacity = static_cast<std::uint32_t>(capacity);
        return block;
    }
    // Twice the room (two ids at first), the ids copied over.
    void grow()
    {
        Block* const bigger = make_block(capacity() == 0 ? 2 : 2 * capacity());
        if (block_ != nullptr) {
            std::copy(begin(), end(), reinterpret_cast<std::uint32_t*>(bigger + 1));
            bigger->size = block_->size;
            ::operator delete(block_);
        }
        block_ = bigger;
    }

    Block* block_ = nullptr;
};

} // namespace nox
