#pragma once
// An ordered set of 32-bit ids held in one sorted vector: a sentence's
// encoded rule ids. A sentence holds a few dozen ids, which the candidate
// prefilter of every rule looks up: a binary search over one array beats a
// node-based set's pointer chasing, and emptying the set keeps its memory
// for the next domain.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace nox {

class IdSet {
public:
    using value_type = std::uint32_t;
    using const_iterator = std::vector<std::uint32_t>::const_iterator;
    using iterator = const_iterator;

    IdSet() = default;
    IdSet(std::initializer_list<std::uint32_t> ids)
    {
        for (std::uint32_t const id : ids) {
            insert(id);
        }
    }

    // Inserts in order; false (and the present element) when already held.
    std::pair<const_iterator, bool> insert(std::uint32_t id)
    {
        auto const position = std::lower_bound(ids_.begin(), ids_.end(), id);
        if (position != ids_.end() && *position == id) {
            return {position, false};
        }
        return {ids_.insert(position, id), true};
    }
    const_iterator find(std::uint32_t id) const
    {
        auto const position = std::lower_bound(ids_.begin(), ids_.end(), id);
        return position != ids_.end() && *position == id ? position : ids_.end();
    }
    bool contains(std::uint32_t id) const { return std::binary_search(ids_.begin(), ids_.end(), id); }
    std::size_t count(std::uint32_t id) const { return contains(id) ? 1 : 0; }
    std::size_t erase(std::uint32_t id)
    {
        auto const position = find(id);
        if (position == ids_.end()) {
            return 0;
        }
        ids_.erase(position);
        return 1;
    }
    // Keeps the memory.
    void clear() { ids_.clear(); }

    const_iterator begin() const { return ids_.begin(); }
    const_iterator end() const { return ids_.end(); }
    std::size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }

    friend bool operator==(IdSet const& a, IdSet const& b) { return a.ids_ == b.ids_; }
    friend bool operator!=(IdSet const& a, IdSet const& b) { return a.ids_ != b.ids_; }

private:
    std::vector<std::uint32_t> ids_;
};

} // namespace nox
