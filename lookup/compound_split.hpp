#pragma once
// Cutting a word into consecutive sections of a section lexicon: every way of
// covering the word with lexicon entries (a split), with linking letters and,
// on request, digit runs between them, and the choice of the most likely
// splits. The compound lookups and the tag lookup build on it.
//
// Section lexicons mark some entries by their tags: "+Prefix..." entries may
// only stand first or second and "+Affix..." entries anywhere, both without
// analysis; entries ending in "+gen" or "+def" never start a compound; "Num-Std"
// ends a number and "Conj-Coord" a coordinating conjunction.

#include "lookup/network_walk.hpp"
#include "lookup/prepared_network.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace nox::afst {

// One section of a split. Fresh from the section walk its offsets count from
// where that walk started; placed on a path they count from the begin of the
// search.
struct EndOffsetResultPartV2 {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::string label; // the section's analysis; blank for prefixes and affixes
    std::uint16_t score = 100;

    EndOffsetResultPartV2() = default;
    EndOffsetResultPartV2(std::int64_t s, std::int64_t e, std::string l, std::uint16_t sc = 100)
        : start(s), end(e), label(std::move(l)), score(sc)
    {}

    // The label before its first '+' (the whole label without one).
    std::string_view literal() const;
    // The label from its first '+' on (empty without one).
    std::string_view tags() const;
};

using Sections = std::vector<EndOffsetResultPartV2>;

// The state of one search: the sections placed so far and every complete
// split found, in the order found.
struct ResultsMementoV2 {
    Sections path;
    std::vector<Sections> splits;
};

// Fewer sections first.
struct SortByNumberOfParts {
    bool operator()(Sections const& a, Sections const& b) const { return a.size() < b.size(); }
};

// The label ends with "+gen" or "+def": it may not start a compound.
bool has_invalid_tags(std::string_view label);
// The label's tags (from its first '+') begin with "+Prefix" / "+Affix".
bool has_prefix_tag(std::string_view label);
bool has_affix_tag(std::string_view label);
// A decimal digit (ICU) or '_': what the number-skipping search passes over.
bool skip_characters(std::uint32_t c);
// A linking letter between sections: '-' or 's'.
bool is_linking_letter(std::uint32_t c);
// False when `section` is a number ("...Num-Std") and some section on the
// path is neither a number nor a coordinating conjunction ("...Conj-Coord").
bool is_valid_compound(ResultsMementoV2 const& memento, EndOffsetResultPartV2 const& section);

// Collects the sections of a section walk into a list whose first `used`
// entries count: each section overwrites the next entry (its label keeps the
// entry's memory), so a list reused from walk to walk stops allocating once
// it has grown. The label is the concatenated outputs of the path, `start`
// 0, `end` the bytes from where the walk started, `score` 100.
class EndOffsetResultCollectorV2 {
public:
    EndOffsetResultCollectorV2(Sections& out, std::size_t& used, char const* from)
        : out_(&out), used_(&used), from_(from)
    {}

    template <typename Match>
    void collect(Match const& match)
    {
        if (*used_ == out_->size()) {
            out_->emplace_back();
        }
        EndOffsetResultPartV2& section = (*out_)[(*used_)++];
        detail::concatenated_text(match, section.label);
        section.start = 0;
        section.end = static_cast<std::int32_t>(match.end - from_);
        section.score = 100;
    }
    std::size_t size() const { return *used_; }

private:
    Sections* out_;
    std::size_t* used_;
    char const* from_;
};

// The graph a walk reads for a search over `Graph`: an OpenFst network is
// read in place through FstGraph, an arc array directly.
template <typename Graph>
struct SectionGraph {
    using type = Graph;
    static Graph const& of(Graph const& network) { return network; }
};
template <>
struct SectionGraph<StdVectorFst> {
    using type = FstGraph;
    static FstGraph of(StdVectorFst const& network) { return FstGraph(network); }
};

// The section walk over a graph: any position ends a match, direct
// comparison for labels of at most 5 bytes, at most 10,000 steps.
template <typename Graph>
using SectionWalk = ArcMatcher<Graph, Utf8Input, AlwasyTrueEndPolicy, EndOffsetResultCollectorV2, DefauldSymbolTraits,
                               StepLimits, RangeLabelRules>;

// The section walk: every lexicon section beginning at `it`, appended to
// `out` (start 0, end in bytes from `it`, score 100). Any final state ends a
// section; at most 10,000 steps. Invalid UTF-8 raises the utf8:: exceptions.
void walk_sections(StdVectorFst const& network, NetworkLabels const& labels, char const* it, char const* end,
                   Sections& out);
void walk_sections(CompactNetwork const& network, NetworkLabels const& labels, char const* it, char const* end,
                   Sections& out);

// Skip policies of the search.
struct NoSkipper {
    static constexpr bool skips_numbers = false;
};
struct NumSkipper {
    static constexpr bool skips_numbers = true;
};

// The search as a function object; `max_level` is the most word sections
// allowed before the one being placed (a search that would place more is
// abandoned). The network's labels are prepared once per search. `Graph` is
// where the arcs are read: the OpenFst network (StdVectorFst) or its arc array
// (CompactNetwork).
//
// The object keeps the walker and one section list per level and reuses them
// from step to step, so a search allocates only while they grow: one object
// serves one search at a time.
template <typename Skipper, typename Graph = StdVectorFst>
class MatchSectionV2 {
public:
    MatchSectionV2(Graph const& network, NetworkLabels const& labels, std::int32_t max_level)
        : network_(&network), labels_(&labels), max_level_(max_level)
    {}

    MatchSectionV2(MatchSectionV2 const&) = delete;
    MatchSectionV2& operator=(MatchSectionV2 const&) = delete;

    // One search step at `it`, `level` word sections being placed already.
    // False when the search was abandoned at the depth limit.
    bool operator()(ResultsMementoV2& memento, char const* it, char const* begin, char const* end,
                    std::int32_t level) const;

private:
    bool number_run(ResultsMementoV2& memento, char const* at, char const* begin, char const* end,
                    std::int32_t level) const;
    // Appends the sections beginning at `at` to `list` after its first
    // `used` entries.
    void walk(char const* at, char const* end, Sections& list, std::size_t& used) const;

    Graph const* network_;
    NetworkLabels const* labels_;
    std::int32_t max_level_;
    // Scratch of the search: the walker (each step's walks end before the
    // next step starts) and the section list of each level (one step per
    // level is under way at a time; a deque keeps the lists in place while
    // deeper levels are added).
    mutable SectionWalk<typename SectionGraph<Graph>::type> walker_;
    mutable std::deque<Sections> lists_;
};

namespace utf8_iterator {

// Every split of [it, end) into sections of `network`, offsets counted from
// `begin`, into memento.splits. False when the search was abandoned because a
// split would need more than max + 1 sections; the splits found before stay.
bool match_section(ResultsMementoV2& memento, StdVectorFst const& network, char const* it, char const* begin,
                   char const* end, std::int32_t max);
// The same, passing over digit runs between sections (a run of digits becomes
// a "digits+Num" section, a run starting with '_' is absorbed).
bool match_section_skip_numbers(ResultsMementoV2& memento, StdVectorFst const& network, char const* it,
                                char const* begin, char const* end, std::int32_t max);

// The same over a network prepared once (its label tables, and its arc
// array when it has one).
bool match_section(ResultsMementoV2& memento, PreparedNetwork const& network, char const* it, char const* begin,
                   char const* end, std::int32_t max);
bool match_section_skip_numbers(ResultsMementoV2& memento, PreparedNetwork const& network, char const* it,
                                char const* begin, char const* end, std::int32_t max);

} // namespace utf8_iterator

// Keeps the most likely of the splits (fewest sections; among equally many,
// the ones whose lemmas spell `word`, or a head tagged "N..."). Returns -1
// (and no splits) when there is none or the word is a single section, else
// the number of splits kept (0 for one split left as it was, 1 when one was
// chosen out of several).
std::int32_t get_most_likely_components(std::string const& word, std::vector<Sections>& splits);

} // namespace nox::afst
