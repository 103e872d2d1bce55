#include "compiler/builder/lexicon_dawg.hpp"

#include "compiler/builder/mapped_allocator.hpp"
#include "compiler/builder/parallel_ranges.hpp"
#include "foundation/unicode.hpp"

#include <fst/fst.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace nox::compiler {

using nox::afst::Label;

namespace {

namespace unicode = nox::string::unicode;

constexpr std::uint32_t no_target = 0xFFFFFFFF;

constexpr std::uint32_t output_bit = 0x80000000;

std::uint32_t input_letter(Label label)
{
    return static_cast<std::uint32_t>(label);
}

std::uint32_t output_letter(Label label)
{
    return static_cast<std::uint32_t>(label) | output_bit;
}

std::uint64_t letter_pair(std::uint32_t letter)
{
    return (letter & output_bit) != 0 ? pair_label(0, static_cast<Label>(letter & ~output_bit))
                                      : pair_label(static_cast<Label>(letter), 0);
}

// A register's own slots stay on the heap: the registers that grow out of
// the common block would otherwise each cost a call that gives pages back.
using Slots = std::vector<std::uint64_t>;

std::uint64_t mix(std::uint64_t value)
{
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ULL;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

// An array in segments of a fixed size on huge pages, which never move:
// threads read what others added before while more is added.
template <typename T>
class Segments {
public:
    static constexpr unsigned bits = 20;
    static constexpr std::uint64_t size = std::uint64_t{1} << bits;

    Segments() : table_(std::make_unique<std::atomic<T*>[]>(most)) {}
    ~Segments() { clear(); }
    Segments(Segments const&) = delete;
    Segments& operator=(Segments const&) = delete;

    T* at(std::uint64_t index) const
    {
        return table_[index >> bits].load(std::memory_order_acquire) + (index & (size - 1));
    }
    // Makes the segment of `index` present.
    void ensure(std::uint64_t index)
    {
        auto& slot = table_[index >> bits];
        if (slot.load(std::memory_order_acquire) == nullptr) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (slot.load(std::memory_order_relaxed) == nullptr) {
                slot.store(MappedAllocator<T, true>().allocate(size), std::memory_order_release);
            }
        }
    }
    void clear()
    {
        for (std::size_t i = 0; i < most; ++i) {
            if (auto* const block = table_[i].exchange(nullptr)) {
                MappedAllocator<T, true>().deallocate(block, size);
            }
        }
    }

private:
    static constexpr std::size_t most = (std::uint64_t{1} << 32) >> bits;
    std::unique_ptr<std::atomic<T*>[]> table_;
    std::mutex mutex_;
};

// The states taken per room, and the arcs at least.
constexpr std::uint64_t state_room = 4096;
constexpr std::uint64_t arc_room = 8192;
// Ids from here on are never given (the union walk's marks).
constexpr std::uint64_t id_limit = 0xFFFFFF00;

// `count` consecutive slots of `next`, never across two segments.
std::uint64_t take(std::atomic<std::uint64_t>& next, std::uint64_t count, std::uint64_t segment)
{
    auto at = next.load(std::memory_order_relaxed);
    for (;;) {
        auto first = at;
        if ((first & (segment - 1)) + count > segment) {
            first = (first | (segment - 1)) + 1;
        }
        if (next.compare_exchange_weak(at, first + count, std::memory_order_relaxed)) {
            return first;
        }
    }
}

} // namespace

// The states and arcs of every shard.
struct PlainStates::Store {
    Segments<PlainBucket::State> states;
    Segments<PlainBucket::PairArc> arcs;
    std::atomic<std::uint64_t> next_state{0};
    std::atomic<std::uint64_t> next_arc{0};

    PlainBucket::State const& state(std::uint32_t id) const { return *states.at(id); }
    PlainBucket::PairArc const* arcs_of(PlainBucket::State const& state) const
    {
        return state.arc_count == 0 ? nullptr : arcs.at(state.first_arc);
    }
    // Adds the state in the caller's room; answers its id.
    std::uint32_t add(PlainStates::Room& room, PlainBucket::PairArc const* first, std::size_t count, bool final)
    {
        if (room.state == room.state_end) {
            room.state = take(next_state, state_room, Segments<PlainBucket::State>::size);
            room.state_end = room.state + state_room;
            if (room.state_end > id_limit) {
                throw std::length_error("lexicon network of too many states");
            }
            states.ensure(room.state);
        }
        if (room.arc_end - room.arc < count) {
            if (count > Segments<PlainBucket::PairArc>::size) {
                throw std::length_error("lexicon state of too many arcs");
            }
            auto const taken = std::max<std::uint64_t>(count, arc_room);
            room.arc = take(next_arc, taken, Segments<PlainBucket::PairArc>::size);
            room.arc_end = room.arc + taken;
            if (room.arc_end > id_limit) {
                throw std::length_error("lexicon network of too many arcs");
            }
            arcs.ensure(room.arc);
        }
        auto const id = static_cast<std::uint32_t>(room.state++);
        *states.at(id) = {static_cast<std::uint32_t>(room.arc), static_cast<std::uint32_t>(count), final};
        if (count != 0) {
            std::copy(first, first + count, arcs.at(room.arc));
            room.arc += count;
        }
        return id;
    }
};

namespace {

constexpr std::size_t min_register_slots = 1024;

// Frozen states shared by content (final flag and arcs): a state equal to
// one registered before is dropped and the earlier one answered. Open
// addressing over state ids, so that a lookup touches one slot array and
// the states it compares.
class StateRegister {
public:
    explicit StateRegister(PlainStates::Store& store) : store_(store) { clear(); }

    // The state's id, and whether it is new.
    // `hash`: hash_of the state.
    std::pair<std::uint32_t, bool> freeze(std::uint64_t hash, PlainStates::Room& room, PlainBucket::PairArc const* arcs,
                                          std::size_t count, bool final)
    {
        if (size_ == 0) {
            throw std::logic_error("lexicon state frozen after its states were sealed");
        }
        auto const tag = hash >> 32;
        auto const mask = size_ - 1;
        for (auto slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
            auto const held = slots_[slot];
            if (held == 0) {
                auto const id = store_.add(room, arcs, count, final);
                slots_[slot] = tag << 32 | (static_cast<std::uint64_t>(id) + 1);
                if (++count_ * 2 > size_) {
                    grow();
                }
                return {id, true};
            }
            if ((held >> 32) == tag) {
                auto const id = static_cast<std::uint32_t>((held & 0xFFFFFFFF) - 1);
                if (equal(id, arcs, count, final)) {
                    return {id, false};
                }
            }
        }
    }

    static std::uint64_t hash_of(PlainBucket::PairArc const* arcs, std::size_t count, bool final)
    {
        std::uint64_t hash = final ? 0x9e3779b97f4a7c15ULL : 0;
        for (std::size_t i = 0; i < count; ++i) {
            hash = mix(hash ^ arcs[i].label);
            hash = mix(hash ^ arcs[i].target);
        }
        return hash;
    }

    void clear()
    {
        own_.assign(min_register_slots, 0);
        slots_ = own_.data();
        size_ = own_.size();
        count_ = 0;
    }
    // The number of slots that hold this many states without growing.
    std::size_t slots_for(std::size_t states) const
    {
        auto size = std::max<std::size_t>(size_, min_register_slots);
        while (size < 2 * states) {
            size *= 2;
        }
        return size;
    }
    std::size_t size() const { return size_; }
    std::size_t count() const { return count_; }
    // Moves the slots into `slots` (`size` of them, all 0, larger than
    // now), which the caller keeps until `release` or `clear`.
    void adopt(std::uint64_t* slots, std::size_t size)
    {
        move_into(slots, size);
        Slots().swap(own_);
        slots_ = slots;
        size_ = size;
    }
    void release()
    {
        Slots().swap(own_);
        slots_ = nullptr;
        size_ = 0;
        count_ = 0;
    }

private:
    bool equal(std::uint32_t id, PlainBucket::PairArc const* arcs, std::size_t count, bool final) const
    {
        auto const& state = store_.state(id);
        if (state.final != final || state.arc_count != count) {
            return false;
        }
        auto const* held = store_.arcs_of(state);
        for (std::uint32_t i = 0; i < state.arc_count; ++i) {
            if (held[i].label != arcs[i].label || held[i].target != arcs[i].target) {
                return false;
            }
        }
        return true;
    }
    void grow()
    {
        Slots grown(size_ * 2, 0);
        move_into(grown.data(), grown.size());
        own_.swap(grown);
        slots_ = own_.data();
        size_ = own_.size();
    }
    void move_into(std::uint64_t* slots, std::size_t size) const
    {
        auto const mask = size - 1;
        for (std::size_t i = 0; i < size_; ++i) {
            auto const held = slots_[i];
            if (held == 0) {
                continue;
            }
            auto const& state = store_.state(static_cast<std::uint32_t>((held & 0xFFFFFFFF) - 1));
            auto const hash = hash_of(store_.arcs_of(state), state.arc_count, state.final);
            auto slot = static_cast<std::size_t>(hash) & mask;
            while (slots[slot] != 0) {
                slot = (slot + 1) & mask;
            }
            slots[slot] = held;
        }
    }

    PlainStates::Store& store_;
    // The slots: the register's own, or a part of its states' common block.
    Slots own_;
    std::uint64_t* slots_ = nullptr;
    std::size_t size_ = 0;
    std::size_t count_ = 0;
};

constexpr unsigned shard_bits = 6;
constexpr std::uint32_t shard_count = 1U << shard_bits;
// The registers' common block is mapped, so its fresh pages are zero.
static_assert(min_register_slots * shard_count * sizeof(std::uint64_t) >= mapped_block_bytes);

// The labels one bucket has met, in front of the shared tables.
class LocalSymbols {
public:
    explicit LocalSymbols(LexiconSymbols& shared) : shared_(shared), code_points_(0x3000, 0), bytes_(256, 0) {}

    Label code_point(std::uint32_t cp)
    {
        if (cp < code_points_.size()) {
            auto& label = code_points_[cp];
            if (label == 0) {
                label = shared_.input(text_of(cp));
            }
            return label;
        }
        return cached(other_code_points_, cp, [&] { return shared_.input(text_of(cp)); });
    }
    Label input(std::string const& text)
    {
        return cached(inputs_, text, [&] { return shared_.input(text); });
    }
    Label byte(unsigned char value)
    {
        auto& label = bytes_[value];
        if (label == 0) {
            label = shared_.output(std::string(1, static_cast<char>(value)));
        }
        return label;
    }
    Label output(std::string const& text)
    {
        return cached(outputs_, text, [&] { return shared_.output(text); });
    }

private:
    static std::string text_of(std::uint32_t cp)
    {
        std::string text;
        nox::string::append_utf8(text, cp);
        return text;
    }
    template <typename Map, typename Key, typename Make>
    static Label cached(Map& map, Key const& key, Make make)
    {
        auto const found = map.find(key);
        if (found != map.end()) {
            return found->second;
        }
        return map.emplace(key, make()).first->second;
    }

    LexiconSymbols& shared_;
    std::vector<Label> code_points_;
    std::vector<Label> bytes_;
    std::unordered_map<std::uint32_t, Label> other_code_points_;
    std::unordered_map<std::string, Label> inputs_;
    std::unordered_map<std::string, Label> outputs_;
};

// One entry's word: its labels in the bucket's flat array.
struct Word {
    std::uint32_t offset;
    std::uint32_t input_length; // code points (no marker)
    std::uint32_t length;
    std::uint32_t marker;  // 0: none
    std::string_view text; // the stripped text
};

} // namespace

// A cache line of its own, which the threads that freeze into the shard
// next to it do not write.
struct alignas(64) PlainStates::Shard {
    explicit Shard(Store& store) : frozen(store) {}
    std::mutex mutex;
    StateRegister frozen;
    std::size_t states = 0;
    std::size_t arcs = 0;
};

PlainStates::PlainStates() : store_(std::make_unique<Store>())
{
    for (std::uint32_t i = 0; i < shard_count; ++i) {
        shards_.push_back(std::make_unique<Shard>(*store_));
    }
}

PlainStates::~PlainStates() = default;

std::uint32_t PlainStates::freeze(PlainBucket::PairArc const* arcs, std::size_t count, bool final)
{
    return freeze(own_room_, arcs, count, final);
}

std::uint32_t PlainStates::freeze(Room& room, PlainBucket::PairArc const* arcs, std::size_t count, bool final)
{
    auto const hash = StateRegister::hash_of(arcs, count, final);
    auto& shard = *shards_[static_cast<std::uint32_t>(mix(hash) >> (64 - shard_bits))];
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto const [id, added] = shard.frozen.freeze(hash, room, arcs, count, final);
    if (added) {
        ++shard.states;
        shard.arcs += count;
    }
    return id;
}

void PlainStates::expect(std::size_t entries, std::size_t threads)
{
    // The registers, whose slots are all written, take about two states an
    // entry: each growth copies the slots and frees the old ones, and on
    // some systems freeing pages costs more than writing them.
    std::size_t slots = 0;
    for (auto const& shard : shards_) {
        slots = std::max(slots, shard->frozen.slots_for(shard->frozen.count() + 2 * entries / shard_count));
    }
    if (register_block_.empty() && slots > shards_.front()->frozen.size()) {
        // One block for all registers: freeing it is one call, where the
        // system makes every call that gives pages back costly.
        // Fresh mapped pages are zero (the block is far above the mapped
        // size): only their first touch is paid, on several threads at once
        // (a bucket thread would fault under a shard lock).
        register_block_.resize(slots * shard_count);
        make_pages_present(register_block_.data(), register_block_.size() * sizeof(std::uint64_t), threads);
        for (std::uint32_t i = 0; i < shard_count; ++i) {
            if (shards_[i]->frozen.size() < slots) {
                shards_[i]->frozen.adopt(register_block_.data() + i * slots, slots);
            }
        }
    }
}

bool PlainStates::final(std::uint32_t id) const
{
    return store_->state(id).final;
}

std::pair<PlainBucket::PairArc const*, std::size_t> PlainStates::arcs(std::uint32_t id) const
{
    auto const& state = store_->state(id);
    return {store_->arcs_of(state), state.arc_count};
}

std::size_t PlainStates::id_bound() const
{
    return store_->next_state.load();
}

std::size_t PlainStates::size() const
{
    std::size_t sum = 0;
    for (auto const& shard : shards_) {
        sum += shard->states;
    }
    return sum;
}

std::size_t PlainStates::arc_count() const
{
    std::size_t sum = 0;
    for (auto const& shard : shards_) {
        sum += shard->arcs;
    }
    return sum;
}

void PlainStates::seal()
{
    for (auto& shard : shards_) {
        shard->frozen.release();
    }
    decltype(register_block_)().swap(register_block_);
}

void PlainStates::clear()
{
    for (auto& shard : shards_) {
        shard->frozen.clear();
        shard->states = 0;
        shard->arcs = 0;
    }
    decltype(register_block_)().swap(register_block_);
    store_->states.clear();
    store_->arcs.clear();
    store_->next_state = 0;
    store_->next_arc = 0;
    own_room_ = Room();
}

void sort_by_label(PlainBucket::PairArc* first, PlainBucket::PairArc* last)
{
    std::sort(first, last,
              [](PlainBucket::PairArc const& a, PlainBucket::PairArc const& b) { return a.label < b.label; });
}

namespace {

// A state not frozen yet.
struct Open {
    std::vector<PlainBucket::PairArc> arcs; // the last one's target is the next open state
    bool final = false;
};

// A small state frozen recently, by hash.
struct Recent {
    std::uint64_t hash = 0;
    std::uint32_t id = 0;
    std::uint32_t count = no_target;
    bool final = false;
    PlainBucket::PairArc arcs[2];
};
constexpr std::size_t recent_slots = 4096;

} // namespace

struct PlainBuilder::Work {
    Work(LexiconSymbols& shared, PlainStates& states) : symbols(shared), frozen(states), recent(recent_slots) {}
    LocalSymbols symbols;
    PlainStates& frozen;
    PlainStates::Room room;
    // One 32-bit letter per arc: an input label, or an output label with the
    // top bit set (the other side is "eps").
    std::vector<std::uint32_t, MappedAllocator<std::uint32_t>> labels;
    std::vector<Word, MappedAllocator<Word>> words;
    // path[0 .. top] are the open states; deeper ones are kept for reuse.
    std::vector<Open> path;
    // The small states this thread froze last, by hash, in front of the
    // shared states (a lock and a cache miss away): most states a word
    // freezes are tails that many words share.
    std::vector<Recent, MappedAllocator<Recent>> recent;
};

PlainBuilder::PlainBuilder(LexiconSymbols& symbols, PlainStates& states)
    : work_(std::make_unique<Work>(symbols, states))
{}

PlainBuilder::~PlainBuilder() = default;

PlainBucket PlainBuilder::build(EntryInfo const* const* first, EntryInfo const* const* last)
{
    PlainBucket bucket;
    if (first == last) {
        return bucket;
    }
    auto& symbols = work_->symbols;
    auto& frozen = work_->frozen;
    auto& labels = work_->labels;
    auto& words = work_->words;
    labels.clear();
    words.clear();
    auto const count = static_cast<std::size_t>(last - first);
    words.reserve(count);
    labels.reserve(count * 12);
    for (auto const* const* at = first; at != last; ++at) {
        auto const* info = *at;
        auto const text = stripped_entry(*info);
        Word word{static_cast<std::uint32_t>(labels.size()), 0, 0, info->end, text};
        for (auto it = text.begin(); it != text.end();) {
            labels.push_back(input_letter(symbols.code_point(unicode::next(it, text.end()))));
        }
        word.input_length = static_cast<std::uint32_t>(labels.size() - word.offset);
        if (word.marker != 0) {
            labels.push_back(input_letter(symbols.input(end_marker_symbol(word.marker))));
        }
        if (!info->text.empty()) {
            for (char const c : info->text) {
                labels.push_back(output_letter(symbols.byte(static_cast<unsigned char>(c))));
            }
            labels.push_back(output_letter(symbols.output("+")));
        }
        labels.push_back(output_letter(symbols.output(info->group->uri())));
        if (!info->group->attributes().empty()) {
            std::ostringstream pairs;
            pairs << info->group->attributes();
            labels.push_back(output_letter(symbols.output("@" + pairs.str())));
        }
        word.length = static_cast<std::uint32_t>(labels.size() - word.offset);
        words.push_back(word);
    }

    // Sorted so that a word leaves the path of the word before it for good:
    // by text (a text before its extensions), then marker, then the output
    // labels.
    auto const outputs_less = [&](Word const& a, Word const& b) {
        auto const a_first = labels.begin() + a.offset + a.input_length + (a.marker != 0 ? 1 : 0);
        auto const b_first = labels.begin() + b.offset + b.input_length + (b.marker != 0 ? 1 : 0);
        return std::lexicographical_compare(a_first, labels.begin() + a.offset + a.length, b_first,
                                            labels.begin() + b.offset + b.length);
    };
    auto const less = [&](Word const& a, Word const& b) {
        if (int const order = a.text.compare(b.text); order != 0) {
            return order < 0;
        }
        if (a.marker != b.marker) {
            return a.marker < b.marker;
        }
        return outputs_less(a, b);
    };
    if (!std::is_sorted(words.begin(), words.end(), less)) {
        std::stable_sort(words.begin(), words.end(), less);
    }

    auto& path = work_->path;
    if (path.empty()) {
        path.emplace_back();
    }
    std::size_t top = 0;
    auto& recent = work_->recent;
    using PairArc = PlainBucket::PairArc;
    auto const freeze = [&](Open& open) {
        auto const* first = open.arcs.data();
        auto const count = open.arcs.size();
        sort_by_label(open.arcs.data(), open.arcs.data() + count);
        std::uint32_t id;
        if (count <= 2) {
            auto const hash = StateRegister::hash_of(first, count, open.final);
            auto& slot = recent[hash & (recent_slots - 1)];
            bool const held = slot.hash == hash && slot.count == count && slot.final == open.final &&
                              std::equal(first, first + count, slot.arcs, [](PairArc const& a, PairArc const& b) {
                                  return a.label == b.label && a.target == b.target;
                              });
            if (held) {
                id = slot.id;
            } else {
                id = frozen.freeze(work_->room, first, count, open.final);
                slot.hash = hash;
                slot.id = id;
                slot.count = static_cast<std::uint32_t>(count);
                slot.final = open.final;
                std::copy(first, first + count, slot.arcs);
            }
        } else {
            id = frozen.freeze(work_->room, first, count, open.final);
        }
        open.arcs.clear();
        open.final = false;
        return id;
    };
    // Freezes the open states deeper than `depth`.
    auto const close_to = [&](std::size_t depth) {
        while (top > depth) {
            auto const id = freeze(path[top]);
            --top;
            path[top].arcs.back().target = id;
        }
    };

    Word const* previous = nullptr;
    for (auto const& word : words) {
        std::size_t common = 0;
        if (previous != nullptr) {
            auto const limit = std::min(previous->length, word.length);
            while (common < limit && labels[previous->offset + common] == labels[word.offset + common]) {
                ++common;
            }
            if (common == word.length && common == previous->length) {
                continue; // the same path once more
            }
        }
        close_to(common);
        for (std::size_t i = common; i < word.length; ++i) {
            path[top].arcs.push_back({letter_pair(labels[word.offset + i]), no_target});
            if (++top == path.size()) {
                path.emplace_back();
            }
        }
        path[top].final = true;
        previous = &word;
    }
    if (words.empty()) {
        return bucket;
    }
    close_to(0);
    return PlainBucket(freeze(path.front()));
}

} // namespace nox::compiler
