#pragma once
// An ordered offset map held in one sorted vector. The text streams fill
// their maps in (almost always) ascending key order, so an insertion is an
// append; a flat vector costs 16 bytes per entry instead of a tree node each,
// and lookups are binary searches. With `Unique` a second insertion of a key
// is ignored; otherwise equal keys keep their insertion order.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace nox {

template <typename Key, typename Value, bool Unique>
class SortedOffsetMap {
public:
    using value_type = std::pair<Key, Value>;
    using container = std::vector<value_type>;
    using const_iterator = typename container::const_iterator;
    using iterator = const_iterator;

    // False when `Unique` and the key is already present (nothing changes).
    bool insert(value_type const& entry)
    {
        if (entries_.empty() || entries_.back().first < entry.first) {
            entries_.push_back(entry);
            return true;
        }
        if (!Unique && !(entry.first < entries_.back().first)) {
            entries_.push_back(entry);
            return true;
        }
        auto const position = Unique ? lower_bound_of(entry.first) : upper_bound_of(entry.first);
        if (Unique && position != entries_.end() && !(entry.first < position->first)) {
            return false;
        }
        entries_.insert(position, entry);
        return true;
    }
    bool emplace(Key const& key, Value const& value) { return insert(value_type(key, value)); }

    const_iterator lower_bound(Key const& key) const { return lower_bound_of(key); }
    const_iterator upper_bound(Key const& key) const { return upper_bound_of(key); }
    std::pair<const_iterator, const_iterator> equal_range(Key const& key) const
    {
        return {lower_bound_of(key), upper_bound_of(key)};
    }
    // The first entry of the key, or end().
    const_iterator find(Key const& key) const
    {
        auto const position = lower_bound_of(key);
        return position != entries_.end() && !(key < position->first) ? position : entries_.end();
    }
    std::size_t count(Key const& key) const
    {
        auto const range = equal_range(key);
        return static_cast<std::size_t>(range.second - range.first);
    }

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    void reserve(std::size_t n) { entries_.reserve(n); }
    container const& entries() const { return entries_; }

private:
    typename container::const_iterator lower_bound_of(Key const& key) const
    {
        return std::lower_bound(entries_.begin(), entries_.end(), key,
                                [](value_type const& entry, Key const& k) { return entry.first < k; });
    }
    typename container::const_iterator upper_bound_of(Key const& key) const
    {
        return std::upper_bound(entries_.begin(), entries_.end(), key,
                                [](Key const& k, value_type const& entry) { return k < entry.first; });
    }

    container entries_;
};

} // namespace nox
