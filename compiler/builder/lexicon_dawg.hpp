#pragma once
// The plain entries of a lexicon (no pattern operator in their text) built
// straight into a minimal acyclic network, without the general network
// builder and its determinisation and minimisation of the whole lexicon.
//
// A plain entry's path is fixed by its texts: one arc per code point of the
// entry text (input side, "eps" output), its end marker as one input symbol,
// then the output symbols (second text byte by byte and "+", uri, "@" +
// attributes) on "eps" input. Taking each arc's (input, output) pair as one
// letter, the entries form a finite set of words; added in sorted order they
// build the minimal acyclic automaton of that set incrementally (each state
// is frozen, and shared with an equal frozen state, once no later word can
// pass through it).
//
// The buckets of one lexicon build on threads of their own into one set of
// frozen states shared by content (`PlainStates`), so that equal suffixes
// are one state across buckets; the buckets' start states are then united
// by copying only the states of the paths they share (key ranges meet at
// their ends), the network of the other entries is attached to the start by
// one epsilon arc, and the states are numbered by a walk in label order
// (lexicon_union.hpp). The united network has exactly the paths the general
// builder gives the same entries.

#include "compiler/builder/json_tables.hpp"
#include "compiler/builder/lexicon_symbols.hpp"
#include "compiler/builder/mapped_allocator.hpp"
#include "core-afst/src/network.hpp"

#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nox::compiler {

class PlainStates;

// One bucket's minimal acyclic network: its start among the shared states.
class PlainBucket {
public:
    PlainBucket() = default;
    explicit PlainBucket(std::uint32_t start_state) : start(start_state), built_(true) {}

    struct State {
        std::uint32_t first_arc = 0;
        std::uint32_t arc_count = 0;
        bool final = false;
    };
    struct PairArc {
        std::uint64_t label; // input label << 32 | output label
        std::uint32_t target;
    };
    std::uint32_t start = 0;
    bool empty() const { return !built_; }

private:
    bool built_ = false;
};

// Builds buckets one after the other on one thread, its buffers and the
// states it froze last kept from one to the next.
class PlainBuilder {
public:
    PlainBuilder(LexiconSymbols& symbols, PlainStates& states);
    ~PlainBuilder();
    PlainBuilder(PlainBuilder const&) = delete;
    PlainBuilder& operator=(PlainBuilder const&) = delete;

    // [first, last): plain entries (is_plain_lexicon_text of the stripped
    // text) with their end markers decided, built at once into the states;
    // throws what the symbol tables or memory throw.
    PlainBucket build(EntryInfo const* const* first, EntryInfo const* const* last);

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

// The arc label of an (input, output) pair.
inline std::uint64_t pair_label(nox::afst::Label input, nox::afst::Label output)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(input)) << 32) | static_cast<std::uint32_t>(output);
}

// Sorts arcs by label, the order a state keeps them in.
void sort_by_label(PlainBucket::PairArc* first, PlainBucket::PairArc* last);

// The frozen states of the plain buckets of one lexicon, shared by content
// (final flag and arcs, the arcs sorted by label): a state equal to one
// frozen before, by any bucket, is that one. Safe to freeze from several
// threads, each with a `Room` of its own (the registers are cut into shards
// by hash, one lock each); reading needs every freeze to have ended.
class PlainStates {
public:
    // The ids and arc slots a thread has taken for the states it adds next:
    // the states one thread freezes lie together, as the walk that numbers
    // them reads them.
    struct Room {
        std::uint64_t state = 0;
        std::uint64_t state_end = 0;
        std::uint64_t arc = 0;
        std::uint64_t arc_end = 0;
    };

    PlainStates();
    ~PlainStates();
    PlainStates(PlainStates const&) = delete;
    PlainStates& operator=(PlainStates const&) = delete;

    // Makes room for the states of about this many entries (its pages made
    // present on up to `threads` threads).
    void expect(std::size_t entries, std::size_t threads = 1);
    // The id of the state with these arcs (sorted by label) and finality;
    // throws std::length_error when the ids run out. The first form uses a
    // room of the states' own: one thread at a time.
    std::uint32_t freeze(PlainBucket::PairArc const* arcs, std::size_t count, bool final);
    std::uint32_t freeze(Room& room, PlainBucket::PairArc const* arcs, std::size_t count, bool final);
    bool final(std::uint32_t id) const;
    // The state's arcs, valid until `clear`.
    std::pair<PlainBucket::PairArc const*, std::size_t> arcs(std::uint32_t id) const;
    // Every id is below this bound.
    std::size_t id_bound() const;
    std::size_t size() const;
    std::size_t arc_count() const;
    // Drops what finds equal states: no freeze may follow (until clear).
    void seal();
    // Drops every state; rooms taken before must not be used again.
    void clear();

    struct Store;

private:
    struct Shard;
    std::unique_ptr<Store> store_;
    std::vector<std::unique_ptr<Shard>> shards_;
    Room own_room_;
    // The registers' slots from `expect` (each register's part until it
    // grows), in pages of their own: huge ones, as every probe lands on a
    // page of its own.
    std::vector<std::uint64_t, MappedAllocator<std::uint64_t, true>> register_block_;
};

} // namespace nox::compiler
