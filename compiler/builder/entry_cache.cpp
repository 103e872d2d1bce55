/*
 * Collects lexicon entries cheaply and sorts them only when they are read. Adding appends to fixed
 * blocks and notes where the text order breaks; the next read builds slots for the new entries,
 * merges their runs, merges those into the older order and drops repeats. Lookups are then binary
 * searches over that one array. Const reads can do this work too, through mutable members, so
 * settling beforehand, with several threads if wanted, leaves later reads nothing to change until
 * the next add.
 */
#include "compiler/builder/entry_cache.hpp"

#include "compiler/builder/parallel_ranges.hpp"

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace nox::compiler {

namespace {

bool same_group(AssignCaptureGroup const& a, AssignCaptureGroup const& b)
{
    return a.uri() == b.uri() && a.attributes() == b.attributes();
}

// Entries that went through share often hold the same group object, so the pointer test avoids
// most deep comparisons. When the pointers differ both are dereferenced, so neither group may be
// null.
bool same_target(EntryInfo const& a, EntryInfo const& b)
{
    return (a.group == b.group || same_group(*a.group, *b.group)) && a.text == b.text;
}

} // namespace

// Packs the first byte highest, so comparing the integers orders texts as comparing their bytes
// would: "ab" gives 0x6162000000000000. Short texts are padded with zeros, so equal prefixes do
// not prove equal texts and callers must still compare the full text.
std::uint64_t LexiconEntries::prefix_of(std::string const& text)
{
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        prefix = prefix << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0U);
    }
    return prefix;
}

bool LexiconEntries::less(Slot const& a, Slot const& b)
{
    if (a.prefix != b.prefix) {
        return a.prefix < b.prefix;
    }
    return a.entry->entry < b.entry->entry;
}

std::shared_ptr<AssignCaptureGroup const> LexiconEntries::share(AssignCaptureGroup const& group)
{
    // Only the last group is remembered: targets X, X, Y, X produce three objects, and the first
    // and last are still equal by value.
    if (!last_group_ || !same_group(*last_group_, group)) {
        last_group_ = std::make_shared<AssignCaptureGroup const>(group);
    }
    return last_group_;
}

void LexiconEntries::emplace(EntryInfo entry)
{
    // Only entries not yet settled form runs, and an equal text continues a run. Adding "b", "c",
    // "a", "d" to an empty object records one new start, at index 2.
    if (added_ > settled_ && entry.entry < last_->entry) {
        run_starts_.push_back(added_);
    }
    if (blocks_.empty() || blocks_.back().size() == block_size) {
        blocks_.emplace_back();
        // Reserving the full size means a block never reallocates, which keeps last_ and the
        // pointers in the slots valid.
        blocks_.back().reserve(block_size);
    }
    last_ = &blocks_.back().emplace_back(std::move(entry));
    ++added_;
}

std::vector<LexiconEntries::Slot, MappedAllocator<LexiconEntries::Slot, true>> const& LexiconEntries::settled() const
{
    return settled(1);
}

void LexiconEntries::settle(std::size_t threads)
{
    settled(threads);
}

std::vector<LexiconEntries::Slot, MappedAllocator<LexiconEntries::Slot, true>> const& LexiconEntries::settled(
    std::size_t threads) const
{
    if (settled_ == added_) {
        return order_;
    }
    // The new entries' runs merged pairwise (earlier runs first among equal
    // texts), then merged after the entries in order before.
    auto const before = order_.size();
    order_.reserve(before + (added_ - settled_));
    for (auto i = settled_; i < added_; ++i) {
        // All blocks but the last are full, so division finds the entry: number 5000 is in block 1
        // at place 904.
        auto& entry = blocks_[i / block_size][i % block_size];
        order_.push_back({prefix_of(entry.entry), &entry});
    }
    std::vector<std::size_t> bounds{before};
    for (auto const start : run_starts_) {
        // Run starts count added entries, while bounds are positions in order_, which is shorter
        // once repeats were dropped. With 10 settled, 8 of them kept, a run starting at 12 begins
        // at position 10.
        bounds.push_back(before + (start - settled_));
    }
    bounds.push_back(order_.size());
    merge_runs(order_.begin(), std::move(bounds), less, threads);
    // The merge is stable, so older entries stay ahead of new ones with equal text; drop_repeats
    // relies on this to keep the one added first.
    std::inplace_merge(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(before), order_.end(), less);
    settled_ = added_;
    run_starts_.clear();
    drop_repeats();
    return order_;
}

void LexiconEntries::drop_repeats() const
{
    // A run of one text keeps the first of each target and second text;
    // long runs are checked through a set of their entries, so that a run
    // costs linear time.
    constexpr std::size_t long_run = 16;
    struct Hash {
        std::size_t operator()(EntryInfo const* entry) const
        {
            // Attributes enter only by their number. Equal targets still hash alike, as the set
            // requires, and Equal settles the collisions.
            return std::hash<std::string>()(entry->group->uri()) * 31 + std::hash<std::string>()(entry->text) +
                   entry->group->attributes().size();
        }
    };
    struct Equal {
        bool operator()(EntryInfo const* a, EntryInfo const* b) const { return same_target(*a, *b); }
    };
    std::unordered_set<EntryInfo const*, Hash, Equal> seen;
    std::size_t kept = 0;
    for (std::size_t first = 0; first < order_.size();) {
        auto last = first + 1;
        while (last < order_.size() && order_[last].prefix == order_[first].prefix &&
               order_[last].entry->entry == order_[first].entry->entry) {
            ++last;
        }
        if (last - first > long_run) {
            seen.clear();
        }
        auto const run_kept = kept;
        for (auto i = first; i < last; ++i) {
            auto const slot = order_[i];
            bool repeated = false;
            if (last - first > long_run) {
                repeated = !seen.insert(slot.entry).second;
            } else {
                // Compares only with slots kept from this run. Targets X, Y, X with one second
                // text keep the first two.
                for (auto j = run_kept; j < kept && !repeated; ++j) {
                    repeated = same_target(*order_[j].entry, *slot.entry);
                }
            }
            if (!repeated) {
                // kept never passes i, so compacting in place overwrites no slot that is still to
                // be read. Dropped entries lose their slot but stay in their block.
                order_[kept++] = slot;
            }
        }
        first = last;
    }
    order_.resize(kept);
}

std::pair<LexiconEntries::Slot const*, LexiconEntries::Slot const*> LexiconEntries::range_of(
    std::string const& text) const
{
    auto const& order = settled();
    auto const prefix = prefix_of(text);
    // Both comparisons must follow the same order as less, prefix first and full text on a tie, or
    // the binary searches would miss entries.
    auto const below = [&](Slot const& slot, std::string const& key) {
        return slot.prefix != prefix ? slot.prefix < prefix : slot.entry->entry < key;
    };
    auto const above = [&](std::string const& key, Slot const& slot) {
        return slot.prefix != prefix ? prefix < slot.prefix : key < slot.entry->entry;
    };
    auto const first = std::lower_bound(order.begin(), order.end(), text, below);
    auto const last = std::upper_bound(first, order.end(), text, above);
    return {order.data() + (first - order.begin()), order.data() + (last - order.begin())};
}

LexiconEntries::iterator LexiconEntries::lower_bound(std::string const& text)
{
    return iterator(range_of(text).first);
}

LexiconEntries::const_iterator LexiconEntries::lower_bound(std::string const& text) const
{
    return const_iterator(range_of(text).first);
}

std::pair<LexiconEntries::iterator, LexiconEntries::iterator> LexiconEntries::equal_range(std::string const& text)
{
    auto const [first, last] = range_of(text);
    return {iterator(first), iterator(last)};
}

std::pair<LexiconEntries::const_iterator, LexiconEntries::const_iterator> LexiconEntries::equal_range(
    std::string const& text) const
{
    auto const [first, last] = range_of(text);
    return {const_iterator(first), const_iterator(last)};
}

LexiconEntries::iterator LexiconEntries::find(std::string const& text)
{
    auto const [first, last] = range_of(text);
    // Yields the earliest added of the entries with this text. The call to end() sorts nothing
    // again, as range_of has just settled the order.
    return first == last ? end() : iterator(first);
}

std::size_t LexiconEntries::count(std::string const& text) const
{
    auto const [first, last] = range_of(text);
    return static_cast<std::size_t>(last - first);
}

} // namespace nox::compiler
