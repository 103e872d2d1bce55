#pragma once
// An ordered set of 32-bit ids held in one sorted vector: a sentence's
// encoded rule ids. A sentence holds a few dozen ids, which the candidate
// prefilter of every rule looks up, mostly for ids it does not hold: a
// 512-bit filter of the ids' hashes answers most of those at once, and a
// binary search over one array the rest. Emptying the set keeps its memory
// for the next domain.

#include <algorithm>
#include <array>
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
        mark(id);
        return {ids_.insert(position, id), true};
    }
    const_iterator find(std::uint32_t id) const
    {
        auto const position = std::lower_bound(ids_.begin(), ids_.end(), id);
        return position != ids_.end() && *position == id ? position : ids_.end();
    }
    // A search without branches on the data: the prefilters of all rules
    // ask for ids whose presence nothing predicts.
    bool contains(std::uint32_t id) const
    {
        std::uint32_t const bit = slot(id);
        if ((filter_[bit >> 6] & (std::uint64_t{1} << (bit & 63))) == 0) {
            return false;
        }
        std::size_t n = ids_.size();
        std::uint32_t const* base = ids_.data();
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
        if (position == ids_.end()) {
            return 0;
        }
        ids_.erase(position);
        filter_.fill(0);
        for (std::uint32_t const kept : ids_) {
            mark(kept);
        }
        return 1;
    }
    // Room for `count` ids without reallocating.
    void reserve(std::size_t count) { ids_.reserve(count); }
    // Keeps the memory.
    void clear()
    {
        ids_.clear();
        filter_.fill(0);
    }

    const_iterator begin() const { return ids_.begin(); }
    const_iterator end() const { return ids_.end(); }
    std::size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }

    // A summary of ids in the form of the set's own filter, to ask whether a
    // set may hold any of several ids at once (see may_hold_any).
    using Filter = std::array<std::uint64_t, 8>;
    static void add_to_filter(Filter& filter, std::uint32_t id)
    {
        std::uint32_t const bit = slot(id);
        filter[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
    // False when the set holds none of the ids summed up in `filter`; true
    // may be wrong.
    bool may_hold_any(Filter const& filter) const
    {
        std::uint64_t any = 0;
        for (std::size_t i = 0; i < filter.size(); ++i) {
            any |= filter_[i] & filter[i];
        }
        return any != 0;
    }

    friend bool operator==(IdSet const& a, IdSet const& b) { return a.ids_ == b.ids_; }
    friend bool operator!=(IdSet const& a, IdSet const& b) { return a.ids_ != b.ids_; }

private:
    static std::uint32_t slot(std::uint32_t id) { return (id * 0x9E3779B1u) >> 23; }
    void mark(std::uint32_t id) { add_to_filter(filter_, id); }

    std::vector<std::uint32_t> ids_;
    Filter filter_{};
};

} // namespace nox
