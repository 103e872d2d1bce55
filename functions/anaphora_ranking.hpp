#pragma once
// The referents of one name ranked for the calls that share one set of
// "required" and "relevancy" items: a candidate's score does not depend on
// the anaphor, so each referent is scored once, and the best candidate of a
// window is found by a search over the ranked referents instead of a walk
// over every candidate in it, whatever the window's width and whether or not
// any candidate meets the items.

#include "document/blackboard.hpp"
#include "functions/anaphora_relevancy.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nox::anaphora {

using RequiredItems = std::vector<std::pair<std::string, std::string>>;

class Ranking {
public:
    // `named`: the referents of one name in document order; it may grow at
    // its end between searches, never change before it.
    Ranking(Blackboard const& document, std::vector<Concept*> const& named, Items items);

    // The candidates among named[first, last) the items accept: how many,
    // and the last of them with its score.
    struct Accepted {
        std::size_t count = 0;
        Concept* last = nullptr;
        double score = 0.0;
    };
    Accepted accepted(std::size_t first, std::size_t last);

    // The best candidate among named[first, last) that the items accept,
    // that `required` (a position's first items) does not refuse and that
    // may be a referent: the highest score, then the latest sentence, then
    // the earliest begin and place in the list. Null candidate: none.
    struct Best {
        Concept* candidate = nullptr;
        double score = 0.0;
        std::uint32_t start = 0; // the begin of its sentence
    };
    Best best(std::size_t first, std::size_t last, RequiredItems const& required);

    // Whether the items read the attribute `key`.
    bool reads(std::string const& key) const;

private:
    struct Scored {
        std::size_t index; // in the list of the name
        double score;
    };
    struct Entry {
        std::size_t index;
        Concept* candidate;
        double score;
        std::uint32_t start;
    };
    // The accepted candidates that one set of required items leaves, with a
    // tree of range maxima over them (grown by doubling as they come).
    struct Eligible {
        Items refusing;       // the required items alone
        std::size_t read = 0; // accepted candidates examined
        std::vector<Entry> entries;
        std::vector<std::uint32_t> tree; // entry numbers; `none` for an empty range
        std::size_t width = 0;
    };

    void catch_up();
    void catch_up(Eligible& eligible);
    bool beats(Eligible const& eligible, std::uint32_t a, std::uint32_t b) const;
    void place(Eligible& eligible, std::size_t entry);

    Blackboard const& document_;
    std::vector<Concept*> const& named_;
    Items items_;
    std::size_t read_ = 0; // referents of the list scored
    std::vector<Scored> accepted_;
    std::map<RequiredItems, Eligible> eligible_;
    std::size_t hint_ = 0; // sentence index search hint
};

// The rankings of a pass, one per name and set of items, made on first use.
class Rankings {
public:
    explicit Rankings(Blackboard const& document) : document_(document) {}

    Ranking& of(std::string const& name, std::vector<Concept*> const& named, Items const& items);

    // Drops the rankings whose items read `key` (all of them for the key
    // refusing reference): its values changed on candidates already ranked.
    void forget_readers_of(std::string const& key);

private:
    Blackboard const& document_;
    std::map<std::string, Ranking> rankings_;
};

} // namespace nox::anaphora
