#pragma once
// A list of pointers that costs one pointer and, while it holds at most one
// element, no heap block: the member is that element itself, or a pointer to
// a heap block {size, capacity, elements} with its low bit set. End markers
// list the concepts ending at them, and nearly every marker lists one (a
// split sentence's end lists its "Sentence" concept): a long document makes
// hundreds of thousands of them. OptionalPointerList adds the absent state
// in the same pointer (a concept's parents).
//
// It answers as a vector of pointers does where the document model uses one:
// contiguous elements, iterators that a growth invalidates. Blocks come from
// the annotations' pool (annotation_memory.hpp), as the lists live and die
// with annotations: a marker listing two concepts costs no heap call.

#include "document/annotation_memory.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace nox {

template <typename T>
class PointerList {
    static_assert(std::is_pointer_v<T>, "PointerList holds pointers");

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = T const&;
    using iterator = T*;
    using const_iterator = T const*;

    PointerList() = default;
    PointerList(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    PointerList(PointerList const& other) { assign(other.begin(), other.end()); }
    PointerList(PointerList&& other) noexcept : first_(std::exchange(other.first_, nullptr)) {}
    PointerList& operator=(PointerList const& other)
    {
        if (this != &other) {
            assign(other.begin(), other.end());
        }
        return *this;
    }
    PointerList& operator=(PointerList&& other) noexcept
    {
        if (this != &other) {
            free_block();
            first_ = std::exchange(other.first_, nullptr);
        }
        return *this;
    }
    ~PointerList() { free_block(); }

    iterator begin() { return in_block() ? items(block()) : &first_; }
    iterator end() { return in_block() ? items(block()) + block()->size : &first_ + (first_ != nullptr ? 1 : 0); }
    const_iterator begin() const { return const_cast<PointerList*>(this)->begin(); }
    const_iterator end() const { return const_cast<PointerList*>(this)->end(); }
    size_type size() const { return in_block() ? block()->size : (first_ != nullptr ? 1 : 0); }
    bool empty() const { return size() == 0; }
    T& operator[](size_type index) { return begin()[index]; }
    T const& operator[](size_type index) const { return begin()[index]; }
    T& front() { return *begin(); }
    T& back() { return end()[-1]; }

    void push_back(T item) { insert(end(), item); }

    iterator insert(const_iterator position, T item)
    {
        // Checked here: the pointee may be incomplete where the list is declared.
        static_assert(alignof(std::remove_pointer_t<T>) >= 2, "the low bit of an element tells a block");
        auto const index = static_cast<std::size_t>(position - begin());
        std::size_t const count = size();
        if (!in_block()) {
            // A null element needs a block: inline, null reads as empty.
            if (count == 0 && item != nullptr) {
                first_ = item;
                return &first_;
            }
            grow(count + 1);
        } else if (count == capacity()) {
            grow(count + 1);
        }
        Block* const list = block();
        T* const at = items(list) + index;
        std::move_backward(at, items(list) + count, items(list) + count + 1);
        *at = item;
        ++list->size;
        return at;
    }

    iterator erase(const_iterator position) { return erase(position, position + 1); }

    iterator erase(const_iterator first, const_iterator last)
    {
        if (first == last) {
            return begin() + (first - begin());
        }
        if (!in_block()) {
            first_ = nullptr;
            return &first_;
        }
        T* const at = begin() + (first - begin());
        T* const rest = begin() + (last - begin());
        T* const kept_end = std::move(rest, end(), at);
        block()->size = static_cast<std::uint32_t>(kept_end - items(block()));
        return at;
    }

    // Whether the elements live in a heap block (always so past one element).
    bool holds_block() const { return in_block(); }

    // Empties the list; a heap block is kept for the elements to come, as a
    // vector keeps its room.
    void clear()
    {
        if (in_block()) {
            block()->size = 0;
        } else {
            first_ = nullptr;
        }
    }

    void reserve(size_type room)
    {
        if (room > capacity()) {
            grow(room);
        }
    }

    template <typename Iterator>
    void assign(Iterator first, Iterator last)
    {
        std::vector<T> const items(first, last); // the source may be this list
        clear();
        reserve(items.size());
        for (T item : items) {
            push_back(item);
        }
    }
    void assign(size_type count, T item)
    {
        clear();
        reserve(count);
        for (size_type i = 0; i < count; ++i) {
            push_back(item);
        }
    }

    friend bool operator==(PointerList const& a, PointerList const& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(PointerList const& a, std::vector<T> const& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator!=(PointerList const& a, PointerList const& b) { return !(a == b); }
    friend bool operator!=(PointerList const& a, std::vector<T> const& b) { return !(a == b); }

private:
    struct Block {
        std::uint32_t size;
        std::uint32_t capacity;
    };
    static_assert(sizeof(Block) % alignof(T) == 0);

    bool in_block() const { return (reinterpret_cast<std::uintptr_t>(first_) & 1) != 0; }
    Block* block() const
    {
        return reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(first_) & ~std::uintptr_t(1));
    }
    static T* items(Block* list) { return reinterpret_cast<T*>(list + 1); }
    size_type capacity() const { return in_block() ? block()->capacity : 1; }
    static std::size_t block_size(std::size_t room) { return sizeof(Block) + room * sizeof(T); }

    void grow(size_type room)
    {
        std::size_t const wanted = std::max<std::size_t>({room, 2, 2 * size()});
        auto* const bigger = static_cast<Block*>(annotation_memory::allocate(block_size(wanted)));
        bigger->capacity = static_cast<std::uint32_t>(wanted);
        bigger->size = static_cast<std::uint32_t>(size());
        std::copy(begin(), end(), items(bigger));
        free_block();
        first_ = reinterpret_cast<T>(reinterpret_cast<std::uintptr_t>(bigger) | 1);
    }
    void free_block() noexcept
    {
        if (in_block()) {
            annotation_memory::release(block(), block_size(block()->capacity));
        }
        first_ = nullptr;
    }

    T first_ = nullptr;
};

// A PointerList that may be absent, as `std::optional<std::vector<T>>`
// answers it, in the same one pointer: absent is null; present and empty is an
// empty heap block. A concept's parents: most concepts have none.
template <typename T>
class OptionalPointerList {
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = T const&;
    using iterator = T*;
    using const_iterator = T const*;

    OptionalPointerList() = default;
    // A copy keeps the state: absent, or present (maybe empty).
    OptionalPointerList(OptionalPointerList const& other) : list_(other.list_) { keep_present(other); }
    OptionalPointerList(OptionalPointerList&&) noexcept = default;
    OptionalPointerList& operator=(OptionalPointerList const& other)
    {
        if (this != &other) {
            if (other.has_value()) {
                list_ = other.list_;
                keep_present(other);
            } else {
                reset();
            }
        }
        return *this;
    }
    OptionalPointerList& operator=(OptionalPointerList&&) noexcept = default;
    ~OptionalPointerList() = default;

    bool has_value() const { return !list_.empty() || list_.holds_block(); }
    explicit operator bool() const { return has_value(); }
    // The list itself; like std::optional's, meant for a present list.
    OptionalPointerList& operator*() { return *this; }
    OptionalPointerList const& operator*() const { return *this; }
    OptionalPointerList* operator->() { return this; }
    OptionalPointerList const* operator->() const { return this; }
    // Makes the list present and empty.
    void emplace()
    {
        list_.clear();
        list_.reserve(2);
    }
    void reset() { list_ = PointerList<T>(); }

    iterator begin() { return list_.begin(); }
    iterator end() { return list_.end(); }
    const_iterator begin() const { return list_.begin(); }
    const_iterator end() const { return list_.end(); }
    size_type size() const { return list_.size(); }
    bool empty() const { return list_.empty(); }
    T& front() { return list_.front(); }
    T& back() { return list_.back(); }
    T& operator[](size_type index) { return list_[index]; }
    T const& operator[](size_type index) const { return list_[index]; }

    void push_back(T item) { list_.push_back(item); }
    iterator insert(const_iterator position, T item) { return list_.insert(position, item); }
    iterator erase(const_iterator position) { return erase(position, position + 1); }
    // The list stays present when it becomes empty.
    iterator erase(const_iterator first, const_iterator last)
    {
        auto const from = first - list_.begin();
        auto const to = last - list_.begin();
        // Only a list emptied inline would read as absent.
        if (first != last && !list_.holds_block() && has_value()) {
            list_.reserve(2);
        }
        return list_.erase(list_.begin() + from, list_.begin() + to);
    }

    friend bool operator==(OptionalPointerList const& a, std::vector<T> const& b)
    {
        return a.has_value() && a.list_ == b;
    }
    friend bool operator!=(OptionalPointerList const& a, std::vector<T> const& b) { return !(a == b); }

private:
    void keep_present(OptionalPointerList const& other)
    {
        if (other.has_value() && list_.empty()) {
            list_.reserve(2);
        }
    }

    PointerList<T> list_;
};

} // namespace nox
