#pragma once
// The lexicon entries of one input type, gathered from every lexicon
// statement of the compilation until the lexicon build turns them into one
// network.

#include "compiler/builder/json_tables.hpp"
#include "compiler/builder/mapped_allocator.hpp"
#include "foundation/attribute_pairs.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nox::compiler {

// Lexicon entries in the order of their texts (`EntryInfo::entry`), equal
// texts in the order they were added; of entries equal in text, target and
// second text only the first is kept. Flat: the entries sit in fixed blocks (an entry never moves) and the
// order is a sorted array of them, made when the entries are next read after
// an add (entries added in text order are merged as one run). Reading after
// an add is not safe while another thread reads.
class LexiconEntries {
public:
    using value_type = EntryInfo;

private:
    struct Slot {
        std::uint64_t prefix; // the text's first 8 bytes, big-endian
        value_type* entry;
    };

public:
    template <typename Value>
    class Iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = Value;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;

        Iterator() = default;
        explicit Iterator(Slot const* slot) : slot_(slot) {}
        template <typename Other, typename = std::enable_if_t<std::is_convertible_v<Other*, Value*>>>
        Iterator(Iterator<Other> const& other) : slot_(other.slot_)
        {}
        Value& operator*() const { return *slot_->entry; }
        Value* operator->() const { return slot_->entry; }
        Iterator& operator++()
        {
            ++slot_;
            return *this;
        }
        Iterator& operator--()
        {
            --slot_;
            return *this;
        }
        // Steps over consecutive entries at once (the order is one array).
        Iterator operator+(difference_type count) const { return Iterator(slot_ + count); }
        friend difference_type operator-(Iterator const& a, Iterator const& b) { return a.slot_ - b.slot_; }
        friend bool operator==(Iterator const& a, Iterator const& b) { return a.slot_ == b.slot_; }
        friend bool operator!=(Iterator const& a, Iterator const& b) { return a.slot_ != b.slot_; }

    private:
        template <typename>
        friend class Iterator;
        Slot const* slot_ = nullptr;
    };
    using iterator = Iterator<value_type>;
    using const_iterator = Iterator<value_type const>;

    LexiconEntries() = default;
    LexiconEntries(LexiconEntries&&) = default;
    LexiconEntries& operator=(LexiconEntries&&) = default;
    LexiconEntries(LexiconEntries const&) = delete;
    LexiconEntries& operator=(LexiconEntries const&) = delete;

    // Adds the entry after the entries of its text added before (it is
    // dropped if one of them has its target and second text).
    void emplace(EntryInfo entry);
    // The group to give an entry of this target: the one given last when
    // equal, so that the entries of one target share it.
    std::shared_ptr<AssignCaptureGroup const> share(AssignCaptureGroup const& group);

    iterator begin() { return iterator(settled().data()); }
    iterator end() { return iterator(settled().data() + order_.size()); }
    const_iterator begin() const { return const_iterator(settled().data()); }
    const_iterator end() const { return const_iterator(settled().data() + order_.size()); }
    std::size_t size() const { return settled().size(); }
    bool empty() const { return added_ == 0; }

    iterator lower_bound(std::string const& text);
    const_iterator lower_bound(std::string const& text) const;
    std::pair<iterator, iterator> equal_range(std::string const& text);
    std::pair<const_iterator, const_iterator> equal_range(std::string const& text) const;
    iterator find(std::string const& text);
    std::size_t count(std::string const& text) const;

private:
    static constexpr std::size_t block_size = 4096;
    static std::uint64_t prefix_of(std::string const& text);
    static bool less(Slot const& a, Slot const& b);
    std::vector<Slot, MappedAllocator<Slot, true>> const& settled() const;
    std::pair<Slot const*, Slot const*> range_of(std::string const& text) const;
    void drop_repeats() const;

    mutable std::vector<std::vector<value_type>> blocks_;
    mutable std::vector<Slot, MappedAllocator<Slot, true>> order_;
    // Entries added so far; the first `settled_` of them are in `order_`;
    // `run_starts_`: where added entries after those go back in text order.
    std::size_t added_ = 0;
    value_type const* last_ = nullptr;
    mutable std::size_t settled_ = 0;
    mutable std::vector<std::size_t> run_starts_;
    std::shared_ptr<AssignCaptureGroup const> last_group_;
};

struct EntryCache {
    LexiconEntries entries;
    // The options of the last lexicon statement cached here.
    nox::AttributePairs options;
};

} // namespace nox::compiler
