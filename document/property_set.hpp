#pragma once
// An ordered set of short texts: the property tags of a token. A token has a
// handful of properties at most, and most tokens have none, so the set is one
// pointer (null when empty) to a single block holding its size, its capacity
// and the sorted texts: a token pays 8 bytes for an empty set and one
// allocation for a set of any size.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>

namespace nox {

class PropertySet {
public:
    using value_type = std::string;
    using const_iterator = std::string const*;
    using iterator = const_iterator;

    PropertySet() = default;
    PropertySet(std::initializer_list<std::string> items)
    {
        for (std::string const& item : items) {
            insert(item);
        }
    }
    PropertySet(PropertySet const& other)
    {
        if (!other.empty()) {
            block_ = make_block(other.size());
            for (std::string const& item : other) {
                new (texts() + block_->size) std::string(item);
                ++block_->size;
            }
        }
    }
    PropertySet(PropertySet&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    PropertySet& operator=(PropertySet const& other)
    {
        if (this != &other) {
            PropertySet copy(other);
            std::swap(block_, copy.block_);
        }
        return *this;
    }
    PropertySet& operator=(PropertySet&& other) noexcept
    {
        PropertySet moved(std::move(other));
        std::swap(block_, moved.block_);
        return *this;
    }
    ~PropertySet() { free_block(block_); }

    // Inserts in order; false (and the present element) when already held.
    std::pair<const_iterator, bool> insert(std::string item)
    {
        auto const position = std::lower_bound(begin(), end(), item);
        if (position != end() && *position == item) {
            return {position, false};
        }
        std::uint32_t const index = static_cast<std::uint32_t>(position - begin());
        if (size() == capacity()) {
            grow();
        }
        std::string* const items = texts();
        std::uint32_t const count = block_->size;
        if (index == count) {
            new (items + count) std::string(std::move(item));
        } else {
            new (items + count) std::string(std::move(items[count - 1]));
            std::move_backward(items + index, items + count - 1, items + count);
            items[index] = std::move(item);
        }
        ++block_->size;
        return {items + index, true};
    }
    const_iterator find(std::string const& item) const
    {
        auto const position = std::lower_bound(begin(), end(), item);
        return position != end() && *position == item ? position : end();
    }
    std::size_t count(std::string const& item) const { return find(item) == end() ? 0 : 1; }
    bool contains(std::string const& item) const { return find(item) != end(); }
    std::size_t erase(std::string const& item)
    {
        auto const position = find(item);
        if (position == end()) {
            return 0;
        }
        erase(position);
        return 1;
    }
    const_iterator erase(const_iterator position)
    {
        std::string* const items = texts();
        std::uint32_t const index = static_cast<std::uint32_t>(position - items);
        std::move(items + index + 1, items + block_->size, items + index);
        items[--block_->size].~basic_string();
        return items + index;
    }
    void clear()
    {
        free_block(block_);
        block_ = nullptr;
    }

    const_iterator begin() const { return block_ == nullptr ? nullptr : texts(); }
    const_iterator end() const { return block_ == nullptr ? nullptr : texts() + block_->size; }
    std::size_t size() const { return block_ == nullptr ? 0 : block_->size; }
    bool empty() const { return size() == 0; }

    friend bool operator==(PropertySet const& a, PropertySet const& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator!=(PropertySet const& a, PropertySet const& b) { return !(a == b); }

private:
    // The texts follow the block in the same allocation.
    struct Block {
        std::uint32_t size;
        std::uint32_t capacity;
    };
    static_assert(sizeof(Block) % alignof(std::string) == 0);

    std::string* texts() const { return reinterpret_cast<std::string*>(block_ + 1); }
    std::size_t capacity() const { return block_ == nullptr ? 0 : block_->capacity; }

    static Block* make_block(std::size_t capacity)
    {
        auto* const block = static_cast<Block*>(::operator new(sizeof(Block) + capacity * sizeof(std::string)));
        block->size = 0;
        block->capacity = static_cast<std::uint32_t>(capacity);
        return block;
    }
    static void free_block(Block* block) noexcept
    {
        if (block == nullptr) {
            return;
        }
        auto* const items = reinterpret_cast<std::string*>(block + 1);
        for (std::uint32_t i = 0; i < block->size; ++i) {
            items[i].~basic_string();
        }
        ::operator delete(block);
    }
    // Twice the room (one text at first), the texts moved over.
    void grow()
    {
        Block* const bigger = make_block(capacity() == 0 ? 1 : 2 * capacity());
        if (block_ != nullptr) {
            auto* const items = reinterpret_cast<std::string*>(bigger + 1);
            for (std::uint32_t i = 0; i < block_->size; ++i) {
                new (items + i) std::string(std::move(texts()[i]));
            }
            bigger->size = block_->size;
            free_block(block_);
        }
        block_ = bigger;
    }

    Block* block_ = nullptr;
};

} // namespace nox
