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
#include <vector>

namespace nox {

class LexiconWalkMemo {
public:
    using RangeMemory = core::LexiconFacade::RangeMemory;

    // One output of a walk, split at its first '@' into the concept name and
    // the attribute text (from the '@' on; empty without one), as the pass
    // hands them to the collector.
    struct Output {
        std::int32_t length = 0; // bytes from the range's first byte
        std::string uri;
        std::string attributes;
    };
    // A walk's outputs in the order found, valid until the memo is next used
    // or emptied.
    struct Outputs {
        Output const* first = nullptr;
        Output const* last = nullptr;
        Output const* begin() const { return first; }
        Output const* end() const { return last; }
        bool empty() const { return first == last; }
    };

    // The outputs of the last walk in `walk`, split, into `into`.
    static void split(RangeMemory const& walk, std::vector<Output>& into);

    // The outputs of `lexicon`'s range walk over [first, last): kept ones when
    // a walk of the same network read bytes the range begins with and goes
    // on past; else the walk runs in `walk` and its outputs are kept unless
    // it read up to the range's end.
    Outputs up(core::LexiconFacade const& lexicon, char const* first, char const* last, RangeMemory& walk);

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
        std::string text;            // the bytes each walk read
        std::vector<Output> outputs; // each walk's outputs
        std::size_t entries = 0;
        std::size_t bytes = 0; // read text and outputs of the entries
        // Open addressing by the hash of the first word, at most half full.
        std::vector<Word> words;
        std::size_t words_used = 0;
    };

    Table* table_for(std::shared_ptr<afst::Network> const& network);
    static void append_split(RangeMemory const& walk, std::vector<Output>& into);
    static Word* find_word(Table& table, std::uint64_t hash);
    static Word& add_word(Table& table, std::uint64_t hash);

    std::vector<std::unique_ptr<Table>> tables_;
    Table* last_table_ = nullptr;
    std::size_t kept_ = 0;
    std::size_t kept_bytes_ = 0;
    std::vector<Output> unkept_; // the outputs of a walk not kept
};

// The calling thread's memo while no lexicon pass of the thread holds it
// (a pass inside another walks without one); null while held. Returned
// through `release_thread_lexicon_memo`.
LexiconWalkMemo* take_thread_lexicon_memo();
void release_thread_lexicon_memo(LexiconWalkMemo* memo);

} // namespace nox
