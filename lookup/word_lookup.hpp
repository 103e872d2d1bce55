#pragma once
// The plain lexicon lookup: walks a lexicon network over the code points of a
// word and returns the output texts of every path that consumes the whole
// word and ends in a final state ("stem+Pos+tag..."). Its range walk reports
// every lexicon match that starts at the first byte of a byte range and ends
// at the range's end or before a space, with the byte offset of the end; the
// domain lexicons run it over a document's text streams.

#include "core-afst/src/network_fwd.hpp"
#include "lookup/lookup_interface.hpp"
#include "lookup/word_analyses.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nox::afst {

class PreparedNetwork;

class WordLookup : public LookupInterface {
public:
    // Selects the range walk overload of `up`.
    struct end_on_space {};

    using RangeResults = std::vector<std::pair<std::int32_t, std::string>>;

    // The working memory of range walks for a caller that runs many of them
    // on one thread: the walk's stack and the result pairs keep their storage
    // from walk to walk. The results of a walk stay valid until the next.
    class RangeMemory {
    public:
        using Result = RangeResults::value_type;
        RangeMemory();
        RangeMemory(RangeMemory const&) = delete;
        RangeMemory& operator=(RangeMemory const&) = delete;
        ~RangeMemory();

        bool empty() const;
        Result const* begin() const;
        Result const* end() const;
        // The bytes the last walk read from its first byte on (every byte
        // it decoded or tested, and every position it tested for the end):
        // a walk over a range whose first `examined()` bytes are the same,
        // and which ends there exactly when this one did, finds the same.
        std::int32_t examined() const;

    private:
        friend class WordLookup;
        struct Walkers;
        std::unique_ptr<Walkers> walkers_;
    };

    // Wraps the network in a new AFst (which rejects a null network or one
    // without symbol tables with nox::Exception).
    WordLookup(std::shared_ptr<Network> network, std::shared_ptr<ILookupConverter> converter);
    // Prepares the network's label tables for this lookup alone (cheap) and
    // walks the OpenFst network in place. A null network is accepted here
    // and refused by every look-up.
    WordLookup(std::shared_ptr<AFst> network, std::shared_ptr<ILookupConverter> converter);
    // Over a network prepared once and shared (see prepare_network): no
    // preparation here, and the faster walk over the arc array when the
    // preparation made one. A null pointer is refused by every look-up.
    WordLookup(std::shared_ptr<PreparedNetwork const> network, std::shared_ptr<ILookupConverter> converter);

    // A copy shares the network and converter and walks with its own stack.
    WordLookup(WordLookup const& other);
    WordLookup& operator=(WordLookup const& other);
    WordLookup(WordLookup&&) noexcept;
    WordLookup& operator=(WordLookup&&) noexcept;
    ~WordLookup() override;

    int type() const override { return 1; }

    // The word walk: the analyses of the (converted) word, distinct, in
    // ascending byte order. Reuses this object's stack, so one object serves
    // one caller at a time. Invalid UTF-8 raises the utf8:: exceptions; an
    // arc label outside the network's tables std::out_of_range.
    std::vector<std::string> up(std::string const& word) override;
    // The same analyses into `analyses` (emptied first), reusing its storage:
    // the form for hot paths, which allocates nothing per word once the
    // storage has grown. After an exception `analyses` is empty.
    void up(std::string const& word, WordAnalyses& analyses);

    // The range walk over [begin, end) (no conversion): (end offset, text) for
    // every match ending at `end` or before a space, in the order found; at
    // most 21, within 10,000 steps. Keeps its state in the call, so any
    // number of threads may run it on one object. Throws std::out_of_range
    // "Invalid utf-8 iterator position" when end lies before begin.
    RangeResults up(char const* begin, char const* end, end_on_space) const;
    // The same walk with the caller's memory, which then holds the results;
    // allocates nothing once the memory has grown.
    void up(char const* begin, char const* end, end_on_space, RangeMemory& memory) const;

    // "up [word]", then one "  -- analysis" line per analysis.
    std::int64_t print_results(std::string const& word) override;

    // The loaded network (null when there is none).
    std::shared_ptr<AFst> network() const;
    std::shared_ptr<PreparedNetwork const> const& prepared_network() const { return prepared_; }
    std::shared_ptr<ILookupConverter> const& converter() const { return converter_; }

private:
    // The prepared network; throws nox::Exception when there is none.
    PreparedNetwork const& prepared() const;
    struct Walkers;
    Walkers& walkers();

    // The walk's stacks and scratch text, made by the first word walk.
    std::shared_ptr<PreparedNetwork const> prepared_;
    std::shared_ptr<ILookupConverter> converter_;
    std::unique_ptr<Walkers> walkers_;
};

} // namespace nox::afst
