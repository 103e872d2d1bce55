#pragma once
// The rule ids of a token, ascending with duplicates kept. Most tokens of a
// long document carry none (they are only filled while a domain's rules run),
// so the list is one pointer (null when empty) to a single block holding its
// size, its capacity and the ids: 8 bytes in every token instead of a
// vector's 24.

#include "document/compact_list.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <initializer_list>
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

    // Inserts after the equal ids.
    void insert(std::uint32_t id)
    {
        ids_.insert_at(static_cast<std::uint32_t>(std::upper_bound(begin(), end(), id) - begin()), id);
    }
    // Becomes a copy of `other`'s ids, in the room it has when that is
    // enough: what inserting them one by one gives, without a search each.
    void assign(TokenIds const& other) { ids_.assign(other.begin(), other.end()); }
    // The same from ascending ids [first, last).
    void assign(std::uint32_t const* first, std::uint32_t const* last)
    {
        assert(std::is_sorted(first, last));
        ids_.assign(first, last);
    }
    // Room for `count` ids in all, taken at once.
    void reserve(std::size_t count) { ids_.reserve(count); }
    bool contains(std::uint32_t id) const { return std::binary_search(begin(), end(), id); }
    // Forgets the ids; the room stays for the next domain's.
    void clear() { ids_.clear_keeping_room(); }

    const_iterator begin() const { return ids_.begin(); }
    const_iterator end() const { return ids_.end(); }
    std::size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }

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
    CompactList<std::uint32_t, 2> ids_;
};

} // namespace nox
