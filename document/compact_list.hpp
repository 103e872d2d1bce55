#pragma once
// A list that costs one pointer: null when empty, else one block holding the
// size, the capacity and the elements. Token members that most tokens of a
// long document leave empty (property tags, rule ids) are built on it, so
// each costs a token 8 bytes instead of a vector's 24. The blocks come from
// the annotation pool (annotation_memory.hpp), as the tokens do: a document's
// millions of them go back without the general heap's per-block work.

#include "document/annotation_memory.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace nox {

// `FirstCapacity`: the room of the first block; each later block has twice
// the room of the one before.
template <typename T, std::uint32_t FirstCapacity>
class CompactList {
public:
    CompactList() = default;
    CompactList(CompactList const& other)
    {
        if (!other.empty()) {
            block_ = make_block(other.size());
            for (T const& item : other) {
                new (items() + block_->size) T(item);
                ++block_->size;
            }
        }
    }
    CompactList(CompactList&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    CompactList& operator=(CompactList const& other)
    {
        if (this != &other) {
            CompactList copy(other);
            std::swap(block_, copy.block_);
        }
        return *this;
    }
    CompactList& operator=(CompactList&& other) noexcept
    {
        CompactList moved(std::move(other));
        std::swap(block_, moved.block_);
        return *this;
    }
    ~CompactList() { free_block(block_); }

    T const* begin() const { return block_ == nullptr ? nullptr : items(); }
    T const* end() const { return block_ == nullptr ? nullptr : items() + block_->size; }
    std::size_t size() const { return block_ == nullptr ? 0 : block_->size; }
    bool empty() const { return size() == 0; }

    // Puts `item` at `index` (at most size()); the later elements move up.
    T* insert_at(std::uint32_t index, T item)
    {
        if (size() == capacity()) {
            grow();
        }
        T* const list = items();
        std::uint32_t const count = block_->size;
        if (index == count) {
            new (list + count) T(std::move(item));
        } else {
            new (list + count) T(std::move(list[count - 1]));
            std::move_backward(list + index, list + count - 1, list + count);
            list[index] = std::move(item);
        }
        ++block_->size;
        return list + index;
    }
    // Removes the element at `index`; answers where the next one now is.
    T* erase_at(std::uint32_t index)
    {
        T* const list = items();
        std::move(list + index + 1, list + block_->size, list + index);
        list[--block_->size].~T();
        return list + index;
    }
    // Becomes a copy of [first, last), in the room it has when that is
    // enough; a part of this list moves to its front.
    void assign(T const* first, T const* last)
    {
        static_assert(std::is_trivially_copyable_v<T>, "copied as bytes");
        auto const count = static_cast<std::size_t>(last - first);
        if (count != 0 && block_ != nullptr && !std::less<T const*>()(first, items()) &&
            std::less<T const*>()(first, items() + block_->size)) {
            std::memmove(items(), first, count * sizeof(T));
            block_->size = static_cast<std::uint32_t>(count);
            return;
        }
        clear_keeping_room();
        if (count == 0) {
            return;
        }
        reserve(count);
        std::memcpy(items(), first, count * sizeof(T));
        block_->size = static_cast<std::uint32_t>(count);
    }
    // Makes room for `count` elements in all at once, so that inserting up
    // to that many takes no further block.
    void reserve(std::size_t count)
    {
        if (count > capacity()) {
            grow_to(count);
        }
    }
    // Destroys the elements and keeps the room.
    void clear_keeping_room() noexcept
    {
        if (block_ != nullptr) {
            destroy_items(block_);
            block_->size = 0;
        }
    }
    // Destroys the elements and gives the room back.
    void clear() noexcept
    {
        free_block(block_);
        block_ = nullptr;
    }

private:
    // The elements follow the block in the same allocation.
    struct Block {
        std::uint32_t size;
        std::uint32_t capacity;
    };
    static_assert(sizeof(Block) % alignof(T) == 0);

    T* items() const { return reinterpret_cast<T*>(block_ + 1); }
    std::size_t capacity() const { return block_ == nullptr ? 0 : block_->capacity; }
    static std::size_t bytes(std::size_t capacity) { return sizeof(Block) + capacity * sizeof(T); }

    static Block* make_block(std::size_t capacity)
    {
        auto* const block = static_cast<Block*>(annotation_memory::allocate(bytes(capacity)));
        block->size = 0;
        block->capacity = static_cast<std::uint32_t>(capacity);
        return block;
    }
    static void destroy_items(Block* block) noexcept
    {
        auto* const list = reinterpret_cast<T*>(block + 1);
        for (std::uint32_t i = 0; i < block->size; ++i) {
            list[i].~T();
        }
    }
    static void free_block(Block* block) noexcept
    {
        if (block != nullptr) {
            destroy_items(block);
            annotation_memory::release(block, bytes(block->capacity));
        }
    }
    void grow() { grow_to(capacity() == 0 ? FirstCapacity : 2 * capacity()); }
    void grow_to(std::size_t room)
    {
        Block* const bigger = make_block(room);
        if (block_ != nullptr) {
            auto* const list = reinterpret_cast<T*>(bigger + 1);
            for (std::uint32_t i = 0; i < block_->size; ++i) {
                new (list + i) T(std::move(items()[i]));
            }
            bigger->size = block_->size;
            free_block(block_);
        }
        block_ = bigger;
    }

    Block* block_ = nullptr;
};

} // namespace nox
