#pragma once
// What the domain lexicons' range walks found, kept per thread: running text
// meets the same words again and again, and a walk over a 100,000-entry
// network costs thousands of instructions a position. A range walk's outputs
// depend only on its network, on the bytes it read and on whether its range
// ended right behind them (WordLookup::RangeMemory::examined), so the memo
// keeps walks whose range went on past what they read, and answers a range
// only when it begins with the bytes such a walk of the same network read.

#include "lookup/lexicon_facade.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace nox {

class LexiconWalkMemo {
public:
    using RangeMemory = core::LexiconFacade::RangeMemory;

    // One output of a walk, split at its first '@' into the concept name and
    // the attribute text (from the '@' on; empty without one), as the pass
    // hands them to the collector.
    struct Name {
        std::string uri;
        std::string attributes;
    };
    // Where one output ends (bytes from the range's first byte) and its name
    // in a list of names: a table keeps each distinct name once, so that the
    // few names of a lexicon stay in cache while the walks' outputs are
    // 8 bytes each.
    struct Found {
        std::int32_t length = 0;
        std::uint32_t name = 0;
    };
    // One output as the pass reads it: where it ends and its name's two parts
    // (the memo's own texts: nothing is copied per answer).
    struct Output {
        std::int32_t length;
        std::string const& uri;
        std::string const& attributes;
    };
    // A walk's outputs in the order found, valid until the memo is next used
    // or emptied (or, for `Split`'s, until it is next filled).
    class Outputs {
    public:
        class iterator {
        public:
            iterator(Name const* names, Found const* at) : names_(names), at_(at) {}
            Output operator*() const { return {at_->length, names_[at_->name].uri, names_[at_->name].attributes}; }
            iterator& operator++()
            {
                ++at_;
                return *this;
            }
            bool operator!=(iterator const& other) const { return at_ != other.at_; }

        private:
            Name const* names_;
            Found const* at_;
        };
        Outputs() = default;
        Outputs(Name const* names, Found const* first, Found const* last) : names_(names), first_(first), last_(last) {}
        iterator begin() const { return {names_, first_}; }
        iterator end() const { return {names_, last_}; }
        bool empty() const { return first_ == last_; }

    private:
        Name const* names_ = nullptr;
        Found const* first_ = nullptr;
        Found const* last_ = nullptr;
    };
    // The outputs of one walk, split, each with a name of its own.
    struct Split {
        std::vector<Name> names;
        std::vector<Found> found;
        Outputs outputs() const { return {names.data(), found.data(), found.data() + found.size()}; }
    };

    // The outputs of the last walk in `walk`, split, into `into`.
    static void split(RangeMemory const& walk, Split& into);

    // The outputs of `lexicon`'s range walk over [first, last): kept ones when
    // a walk of the same network read bytes the range begins with and goes
    // on past; else the walk runs in `walk` and its outputs are kept unless
    // it read up to the range's end.
    Outputs up(core::LexiconFacade const& lexicon, char const* first, char const* last, RangeMemory& walk);

    // Starts loading the line `up` over [first, last) reads first, for a
    // range asked next (the caller's next position), and keeps its place for
    // that call. A range other than the one asked next only costs the load.
    void prefetch(char const* first, char const* last);

    // Walks kept.
    std::size_t size() const { return kept_; }
    void clear();

    // Forgets the walks of networks no longer in use.
    void drop_expired();

    // At most this many walks, or bytes of read text and outputs, are kept;
    // the next one empties the memo.
    static constexpr std::size_t max_kept = 1u << 17;
    static constexpr std::size_t max_kept_bytes = std::size_t{32} << 20;
    // Walks that read more bytes than this are not kept, nor more walks
    // than this under one word.
    static constexpr std::size_t max_kept_length = 256;
    static constexpr std::size_t max_per_word = 4096;
    // A walk is filed under the range's first word (the bytes before the
    // first space, at most this many).
    static constexpr std::size_t max_key = 64;

private:
    // One kept walk. Its list is ordered by the bytes read; `key` holds the
    // first 8 of them after the first word (big-endian, zero past their
    // end), so that the search compares whole texts only where keys agree.
    struct Kept {
        std::uint64_t key = 0;
        std::uint32_t examined = 0; // offset of the bytes read in Table::text
        std::uint32_t examined_size = 0;
        std::uint32_t first_output = 0; // index in Table::outputs
        std::uint32_t output_count = 0;
    };
    // The walks filed under one first word (a slot of Table::words, empty
    // while `kept` is).
    struct Word {
        std::uint64_t hash = 0;
        std::vector<Kept> kept;
    };
    // The walks of one network. Walks of one network that went on past what
    // they read never read a prefix of what another read (a walk over the
    // longer would have stopped after the shorter), so in a list in
    // ascending order of the bytes read only the greatest not above a text
    // can have read a prefix of it. The read bytes and outputs of all walks
    // lie one after the other, so that an answer reads a few close lines
    // instead of a node, a list and a text per step.
    struct Table {
        std::weak_ptr<afst::Network const> network;
        std::uint64_t tag = 0;                                     // never another table's of this memo
        std::string text;                                          // the bytes each walk read
        std::vector<Found> outputs;                                // each walk's outputs
        std::vector<Name> names;                                   // each distinct name once
        std::unordered_map<std::string, std::uint32_t> name_index; // by the whole output
        std::size_t entries = 0;
        std::size_t bytes = 0; // read text and outputs of the entries
        // Open addressing by the hash of the first word, at most half full.
        std::vector<Word> words;
        std::size_t words_used = 0;
    };

    // The walk that last answered (or was kept for) a range beginning with
    // the same two words, when it read at most `recent_read` bytes and found
    // at most `recent_outputs` outputs: running text repeats its word pairs,
    // so most answers read this one line, outputs included, and not the
    // word's table, list and kept text. It answers only for the table of its
    // tag (tags are never reused, so no table emptied or dropped since), and
    // only a range that begins with the bytes it read, goes on past and has
    // the first word it was filed under: what that word's list would answer.
    static constexpr std::size_t recent_read = 21;
    static constexpr std::size_t recent_outputs = 4;
    struct alignas(64) Recent {
        std::uint64_t tag = 0;       // none while 0
        char read[recent_read] = {}; // zero past `read_size`
        std::uint8_t read_size = 0;
        std::uint8_t word_size = 0; // at most `read_size`
        std::uint8_t count = 0;
        Found found[recent_outputs];
    };
    static_assert(sizeof(Recent) == 64, "a recent answer fills one cache line");
    static constexpr unsigned recent_bits = 16;
    static constexpr std::size_t recent_size = sizeof(Recent) << recent_bits;

    Table* table_for(std::shared_ptr<afst::Network> const& network);
    // Adds the walk's outputs to the table; the bytes its new names cost.
    static std::size_t append_split(RangeMemory const& walk, Table& table);
    static Word* find_word(Table& table, std::uint64_t hash);
    static Word& add_word(Table& table, std::uint64_t hash);

    std::vector<std::unique_ptr<Table>> tables_;
    Table* last_table_ = nullptr;
    std::size_t kept_ = 0;
    std::size_t kept_bytes_ = 0;
    std::uint64_t next_tag_ = 1;
    // The range last prefetched and its slot in `recent_` (the slot only
    // places answers: every answer is checked against the range itself).
    char const* prefetched_first_ = nullptr;
    char const* prefetched_last_ = nullptr;
    std::uint64_t prefetched_tag_ = 0;
    std::size_t prefetched_slot_ = 0;
    // `1 << recent_bits` slots once a table is made, mapped apart from the
    // heap: zero pages touched only as slots are filled (a short run uses a
    // few).
    struct Unmap {
        void operator()(Recent* slots) const;
    };
    std::unique_ptr<Recent, Unmap> recent_;
    Split unkept_; // the outputs of a walk not kept
};

// The calling thread's memo while no lexicon pass of the thread holds it
// (a pass inside another walks without one); null while held. Returned
// through `release_thread_lexicon_memo`.
LexiconWalkMemo* take_thread_lexicon_memo();
void release_thread_lexicon_memo(LexiconWalkMemo* memo);

} // namespace nox
