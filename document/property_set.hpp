#pragma once
// An ordered set of short texts: the property tags of a token. A token has a
// handful of properties at most, and most tokens have none, so the set is one
// pointer (null when empty) to a single block holding its size, its capacity
// and the sorted texts: a token pays 8 bytes for an empty set and one
// allocation for a set of any size.

#include "document/compact_list.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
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

    // Inserts in order; false (and the present element) when already held.
    std::pair<const_iterator, bool> insert(std::string item)
    {
        auto const position = std::lower_bound(begin(), end(), item);
        if (position != end() && *position == item) {
            return {position, false};
        }
        return {texts_.insert_at(static_cast<std::uint32_t>(position - begin()), std::move(item)), true};
    }
    // Looked up by view: a literal tag is asked for without making a text.
    const_iterator find(std::string_view item) const
    {
        if (empty()) {
            return end();
        }
        auto const position = std::lower_bound(begin(), end(), item);
        return position != end() && *position == item ? position : end();
    }
    std::size_t count(std::string_view item) const { return find(item) == end() ? 0 : 1; }
    bool contains(std::string_view item) const { return find(item) != end(); }
    std::size_t erase(std::string_view item)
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
        return texts_.erase_at(static_cast<std::uint32_t>(position - begin()));
    }
    void clear() { texts_.clear(); }

    const_iterator begin() const { return texts_.begin(); }
    const_iterator end() const { return texts_.end(); }
    std::size_t size() const { return texts_.size(); }
    bool empty() const { return texts_.empty(); }

    friend bool operator==(PropertySet const& a, PropertySet const& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator!=(PropertySet const& a, PropertySet const& b) { return !(a == b); }

private:
    // One text at first: a token with properties mostly has one.
    CompactList<std::string, 1> texts_;
};

} // namespace nox
