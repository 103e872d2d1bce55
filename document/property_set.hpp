#pragma once
// An ordered set of short texts held in one sorted vector: the property tags
// of a token. A token has a handful of properties at most, so a vector costs a
// fraction of a node-based set per token and keeps them in one allocation.

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace nox {

class PropertySet {
public:
    using value_type = std::string;
    using const_iterator = std::vector<std::string>::const_iterator;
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
        auto const position = std::lower_bound(items_.begin(), items_.end(), item);
        if (position != items_.end() && *position == item) {
            return {position, false};
        }
        return {items_.insert(position, std::move(item)), true};
    }
    const_iterator find(std::string const& item) const
    {
        auto const position = std::lower_bound(items_.begin(), items_.end(), item);
        return position != items_.end() && *position == item ? position : items_.end();
    }
    std::size_t count(std::string const& item) const { return find(item) == items_.end() ? 0 : 1; }
    bool contains(std::string const& item) const { return find(item) != items_.end(); }
    std::size_t erase(std::string const& item)
    {
        auto const position = find(item);
        if (position == items_.end()) {
            return 0;
        }
        items_.erase(position);
        return 1;
    }
    const_iterator erase(const_iterator position) { return items_.erase(position); }
    void clear() { items_.clear(); }

    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

    friend bool operator==(PropertySet const& a, PropertySet const& b) { return a.items_ == b.items_; }
    friend bool operator!=(PropertySet const& a, PropertySet const& b) { return a.items_ != b.items_; }

private:
    std::vector<std::string> items_;
};

} // namespace nox
