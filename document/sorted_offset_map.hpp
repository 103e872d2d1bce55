#pragma once
// An ordered offset map held in one sorted vector. The text streams fill
// their maps in (almost always) ascending key order, so an insertion is an
// append, and lookups are binary searches. With `Unique` a second insertion
// of a key is ignored; otherwise equal keys keep their insertion order.
//
// Keys and values are read as `Key` and `Value`, but each entry is stored as
// two 32-bit numbers: 8 bytes instead of 16 per entry, which halves the
// memory a stream's maps take and touch. Every offset in a stream fits: the
// annotation offsets are 32-bit, and a stream position beyond 4 GiB is
// refused with an exception on insertion rather than cut short.

#include "foundation/exception.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

namespace nox {

template <typename Key, typename Value, bool Unique>
class SortedOffsetMap {
    using stored_type = std::pair<std::uint32_t, std::uint32_t>;
    using container = std::vector<stored_type>;
    using stored_iterator = typename container::const_iterator;

public:
    using key_type = Key;
    using mapped_type = Value;
    using value_type = std::pair<Key, Value>;

    // Read-only position; dereferencing yields the entry by value (as the
    // iterators of std::vector<bool> do).
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::pair<Key, Value>;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;
        struct pointer {
            value_type entry;
            value_type const* operator->() const { return &entry; }
        };

        const_iterator() = default;
        explicit const_iterator(stored_iterator at) : at_(at) {}

        reference operator*() const
        {
            return value_type(static_cast<Key>(at_->first), static_cast<Value>(at_->second));
        }
        pointer operator->() const { return pointer{**this}; }
        reference operator[](difference_type n) const { return *(*this + n); }

        const_iterator& operator++()
        {
            ++at_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator const before = *this;
            ++at_;
            return before;
        }
        const_iterator& operator--()
        {
            --at_;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator const before = *this;
            --at_;
            return before;
        }
        const_iterator& operator+=(difference_type n)
        {
            at_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n)
        {
            at_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const_iterator const& a, const_iterator const& b) { return a.at_ - b.at_; }
        friend bool operator==(const_iterator const& a, const_iterator const& b) { return a.at_ == b.at_; }
        friend bool operator!=(const_iterator const& a, const_iterator const& b) { return a.at_ != b.at_; }
        friend bool operator<(const_iterator const& a, const_iterator const& b) { return a.at_ < b.at_; }
        friend bool operator>(const_iterator const& a, const_iterator const& b) { return a.at_ > b.at_; }
        friend bool operator<=(const_iterator const& a, const_iterator const& b) { return a.at_ <= b.at_; }
        friend bool operator>=(const_iterator const& a, const_iterator const& b) { return a.at_ >= b.at_; }

    private:
        stored_iterator at_{};
    };
    using iterator = const_iterator;

    // False when `Unique` and the key is already present (nothing changes).
    // Throws nox::Exception for a key or value beyond 32 bits.
    bool insert(value_type const& entry) { return emplace(entry.first, entry.second); }
    bool emplace(Key const& key, Value const& value)
    {
        stored_type const stored(narrow(key), narrow(value));
        // The common case: a key not below the last one is appended.
        if (entries_.empty() || entries_.back().first < stored.first ||
            (!Unique && entries_.back().first == stored.first)) {
            entries_.push_back(stored);
            return true;
        }
        return insert_inside(stored);
    }

    const_iterator lower_bound(Key const& key) const { return const_iterator(lower_bound_of(key)); }
    const_iterator upper_bound(Key const& key) const { return const_iterator(upper_bound_of(key)); }
    std::pair<const_iterator, const_iterator> equal_range(Key const& key) const
    {
        return {lower_bound(key), upper_bound(key)};
    }
    // The first entry of the key, or end().
    const_iterator find(Key const& key) const
    {
        auto const position = lower_bound_of(key);
        return position != entries_.end() && !(key < position->first) ? const_iterator(position) : end();
    }
    std::size_t count(Key const& key) const
    {
        return static_cast<std::size_t>(upper_bound_of(key) - lower_bound_of(key));
    }

    const_iterator begin() const { return const_iterator(entries_.begin()); }
    const_iterator end() const { return const_iterator(entries_.end()); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    void reserve(std::size_t n) { entries_.reserve(n); }
    // Bytes one entry takes.
    static constexpr std::size_t entry_bytes = sizeof(stored_type);
    // Bytes held for entries (the reserved capacity included).
    std::size_t memory() const { return entries_.capacity() * entry_bytes; }

private:
    template <typename T>
    static std::uint32_t narrow(T const& number)
    {
        if constexpr (sizeof(T) > sizeof(std::uint32_t)) {
            if (number > std::numeric_limits<std::uint32_t>::max()) {
                refuse(number);
            }
        }
        return static_cast<std::uint32_t>(number);
    }
    [[noreturn]] static void refuse(std::uint64_t number)
    {
        std::ostringstream message;
        message << "text stream offset " << number << " is beyond the 4 GiB a stream map can hold";
        throw Exception(message);
    }

    bool insert_inside(stored_type const& stored)
    {
        auto const position = Unique ? lower_bound_of(stored.first) : upper_bound_of(stored.first);
        if (Unique && position != entries_.end() && position->first == stored.first) {
            return false;
        }
        entries_.insert(position, stored);
        return true;
    }

    // Stored keys compared with `Key`, so a key beyond 32 bits sorts after
    // every entry instead of wrapping.
    stored_iterator lower_bound_of(Key const& key) const
    {
        return std::lower_bound(entries_.begin(), entries_.end(), key,
                                [](stored_type const& entry, Key const& k) { return entry.first < k; });
    }
    stored_iterator upper_bound_of(Key const& key) const
    {
        return std::upper_bound(entries_.begin(), entries_.end(), key,
                                [](Key const& k, stored_type const& entry) { return k < entry.first; });
    }

    container entries_;
};

} // namespace nox
