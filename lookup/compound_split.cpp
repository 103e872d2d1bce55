/*
 * Splits a word by depth-first search with backtracking. Each step of MatchSectionV2 walks the
 * network from one position, sorts the sections found so that the longest come first, places them
 * in turn on memento.path and recurses from where each one ends. A path that reaches the end of
 * the word is copied to memento.splits. The utf8_iterator functions pick the graph to read and
 * start the search at level 0. get_most_likely_components runs afterwards on the gathered splits
 * and thins them out by section count, lemma lengths and tags.
 */
#include "lookup/compound_split.hpp"

#include "foundation/string_utils.hpp"
#include "foundation/unicode.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace nox::afst {

namespace {

template <typename Graph>
void walk_graph(Graph const& graph, NetworkLabels const& labels, char const* it, char const* end, Sections& out)
{
    SectionWalk<Graph> walk;
    // Starting the count at the list's present size makes each collected section an append, so
    // entries already in `out` are kept.
    std::size_t used = out.size();
    EndOffsetResultCollectorV2 collector(out, used, it);
    walk.run(graph, DefauldSymbolTraits(labels), Utf8Input{it, end}, collector);
}

constexpr std::string_view linking_letters = "-s";

std::string_view tags_of(std::string_view label)
{
    auto const plus = label.find('+');
    return plus == std::string_view::npos ? std::string_view() : label.substr(plus);
}

// Where a section's label sorts among sections of equal end: its first '#'
// (its length without one), further right first.
std::size_t hash_position(std::string const& label)
{
    // "ab#cd+N" gives 2, while "abcd+N" gives its full length 6 and sorts before it. A blanked
    // label gives 0.
    auto const hash = label.find('#');
    return hash == std::string::npos ? label.size() : hash;
}

// The label has a '+' followed by more than two bytes beginning with 'N'.
bool has_n_tags(std::string const& label)
{
    auto const plus = label.find('+');
    // "x+Noun" passes with four bytes after the '+'; "x+Nn" has only two and fails.
    return plus != std::string::npos && label.size() - plus - 1 > 2 && label[plus + 1] == 'N';
}

char const* next_position(char const* p, char const* end)
{
    nox::string::unicode::next(p, end);
    return p;
}

} // namespace

std::string_view EndOffsetResultPartV2::literal() const
{
    // The view points into `label`, so it must not be used after the label is moved, cleared or
    // destroyed.
    std::string_view const view(label);
    return view.substr(0, view.find('+'));
}

std::string_view EndOffsetResultPartV2::tags() const
{
    return tags_of(label);
}

bool has_invalid_tags(std::string_view label)
{
    return nox::string::ends_with(label, "+gen") || nox::string::ends_with(label, "+def");
}

bool has_prefix_tag(std::string_view label)
{
    return nox::string::starts_with(tags_of(label), "+Prefix");
}

bool has_affix_tag(std::string_view label)
{
    return nox::string::starts_with(tags_of(label), "+Affix");
}

bool skip_characters(std::uint32_t c)
{
    // u_isdigit accepts decimal digits of every script, not only ASCII 0 to 9.
    return c == '_' || u_isdigit(static_cast<UChar32>(c));
}

bool is_linking_letter(std::uint32_t c)
{
    // The range test must come before the cast: narrowed to char, U+0173 would become 0x73 and
    // pass for 's'.
    return c < 0x80 && linking_letters.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_valid_compound(ResultsMementoV2 const& memento, EndOffsetResultPartV2 const& section)
{
    if (!nox::string::ends_with(section.label, "Num-Std")) {
        return true;
    }
    // The search calls this with the section already on the path; being a number itself, it passes
    // its own test. A blanked prefix or affix on the path makes the result false, and so does a
    // "12+Num" section from a digit run.
    for (EndOffsetResultPartV2 const& placed : memento.path) {
        if (!nox::string::ends_with(placed.label, "Num-Std") && !nox::string::ends_with(placed.label, "Conj-Coord")) {
            return false;
        }
    }
    return true;
}

void walk_sections(StdVectorFst const& network, NetworkLabels const& labels, char const* it, char const* end,
                   Sections& out)
{
    walk_graph(FstGraph(network), labels, it, end, out);
}

void walk_sections(CompactNetwork const& network, NetworkLabels const& labels, char const* it, char const* end,
                   Sections& out)
{
    walk_graph(network, labels, it, end, out);
}

template <typename Skipper, typename Graph>
void MatchSectionV2<Skipper, Graph>::walk(char const* at, char const* end, Sections& list, std::size_t& used) const
{
    EndOffsetResultCollectorV2 collector(list, used, at);
    walker_.run(SectionGraph<Graph>::of(*network_), DefauldSymbolTraits(*labels_), Utf8Input{at, end}, collector);
}

template <typename Skipper, typename Graph>
bool MatchSectionV2<Skipper, Graph>::operator()(ResultsMementoV2& memento, char const* it, char const* begin,
                                                char const* end, std::int32_t level) const
{
    // Past the depth limit the whole search is abandoned. Checked before the
    // walk: its sections would not be used.
    if (level >= 1 && level > max_level_) {
        // With max_level_ 12, the step at level 13 ends the search. False travels up through every
        // caller, and none of them may touch the emptied path.
        memento.path.clear();
        return false;
    }
    // Each call one level deeper: the list of this level is free.
    auto const slot = static_cast<std::size_t>(level);
    while (lists_.size() <= slot) {
        lists_.emplace_back();
    }
    // The reference stays valid while deeper steps append lists, because a deque does not move its
    // elements when it grows at the end.
    Sections& found = lists_[slot];
    std::size_t used = 0;
    walk(it, end, found, used);
    // Removal only lowers `used`; the entries behind it stay in the list as spare storage for
    // later walks.
    auto const drop = [&found, &used](auto const& unwanted) {
        used = static_cast<std::size_t>(
            std::remove_if(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(used), unwanted) - found.begin());
    };
    if (level == 0) {
        drop([](EndOffsetResultPartV2 const& s) { return has_invalid_tags(s.label); });
        if (used == 0) {
            return true;
        }
    } else {
        // A step can begin at the end of the word after a trailing digit run, and then there is no
        // character to decode.
        if (it != end) {
            char const* after = it;
            std::uint32_t const c = nox::string::unicode::next(after, end);
            if (is_linking_letter(c)) {
                std::size_t const direct = used;
                walk(after, end, found, used);
                // The second walk counted from behind the letter, so its ends are moved to count
                // from `it`: a 3-byte section after 's' ends at 4 and starts at 1. The halved
                // score, 50 against 100, ranks it below a section found directly.
                for (std::size_t i = direct; i < used; ++i) {
                    found[i].end += after - it;
                    found[i].start = after - it;
                    found[i].score = static_cast<std::uint16_t>(found[i].score / 2);
                }
            }
        }
        if (used == 0) {
            // Finding no section is an ordinary dead end: true lets the caller go on with its next
            // candidate, while false would stop the whole search.
            return true;
        }
        if (level >= 2) {
            drop([](EndOffsetResultPartV2 const& s) { return has_prefix_tag(s.label); });
            if (used == 0) {
                return true;
            }
        }
    }
    auto const first = found.begin();
    auto const last = found.begin() + static_cast<std::ptrdiff_t>(used);
    // Blanking has to follow the tag filters and precede the sort: the filters read the tags, and
    // the blank label puts these sections last among those of equal end.
    for (auto s = first; s != last; ++s) {
        if ((level <= 1 && has_prefix_tag(s->label)) || has_affix_tag(s->label)) {
            s->label.clear();
        }
    }
    std::sort(first, last, [](EndOffsetResultPartV2 const& a, EndOffsetResultPartV2 const& b) {
        if (a.end != b.end) {
            return a.end > b.end;
        }
        return hash_position(a.label) > hash_position(b.label);
    });

    // Once a direct section has been placed, the remaining sections behind a linking letter are
    // skipped. One that reaches further is sorted earlier and is still tried.
    std::uint16_t previous_score = 0;
    for (std::size_t i = 0; i < used; ++i) {
        EndOffsetResultPartV2& s = found[i];
        // An empty match would recurse from the same position without advancing.
        if (s.end == 0 || s.score < previous_score) {
            continue;
        }
        char const* at = it;
        // Stepping by code points keeps `at` on a character boundary.
        while (at != end && at - it < s.end) {
            at = next_position(at, end);
        }
        std::size_t const depth = memento.path.size();
        // The label moves to the path and back: no copy per placed section.
        memento.path.emplace_back(s.start + (it - begin), at - begin, std::move(s.label), 100);
        if (at != end) {
            bool going_on = true;
            if constexpr (Skipper::skips_numbers) {
                going_on = number_run(memento, at, begin, end, level);
            } else {
                going_on = (*this)(memento, at, begin, end, level + 1);
            }
            if (!going_on) {
                // This return must come before the label is handed back, since an abandoned search
                // has cleared the path and path[depth] no longer exists.
                return false;
            }
        } else if (is_valid_compound(memento, memento.path.back())) {
            memento.splits.push_back(memento.path);
        }
        s.label = std::move(memento.path[depth].label);
        // Also removes a number section that number_run left above this one.
        memento.path.resize(depth);
        previous_score = s.score;
    }
    return true;
}

template <typename Skipper, typename Graph>
bool MatchSectionV2<Skipper, Graph>::number_run(ResultsMementoV2& memento, char const* at, char const* begin,
                                                char const* end, std::int32_t level) const
{
    // The caller guarantees at != end and a section on the path; the decoding here and path.back()
    // below depend on both.
    char const* after = at;
    std::uint32_t const first = nox::string::unicode::next(after, end);
    if (!skip_characters(first)) {
        return (*this)(memento, at, begin, end, level + 1);
    }
    char const* run_end = after;
    while (run_end != end) {
        char const* next = run_end;
        if (!skip_characters(nox::string::unicode::next(next, end))) {
            break;
        }
        run_end = next;
    }
    // The first character alone decides: in "ab12_3cd" the run becomes "12_3+Num" with offsets 2
    // to 6, while in "ab_12cd" it gets no section of its own.
    bool number = first != '_';
    if (number) {
        memento.path.emplace_back(at - begin, run_end - begin, std::string(at, run_end) + "+Num", 100);
    }
    if (run_end == end) {
        // The path is copied while the number is still on it, so the split keeps its final digits.
        memento.splits.push_back(memento.path);
        if (number) {
            memento.path.pop_back();
            number = false;
        }
    }
    // For a run starting with '_' this stretches the word section before it: in "ab_12cd" the end
    // of "ab" moves from 2 to 5. For a number section in mid-word the value is already the same.
    memento.path.back().end = run_end - begin;
    // The level rises by one for the word section only, so number sections do not count towards
    // the depth limit.
    return (*this)(memento, run_end, begin, end, level + 1);
    // The caller restores the path to its depth before the section.
}

// The member templates are defined in this file, so another skipper or graph type needs its own
// instantiation here before other sources can link to it.
template class MatchSectionV2<NoSkipper, StdVectorFst>;
template class MatchSectionV2<NumSkipper, StdVectorFst>;
template class MatchSectionV2<NoSkipper, CompactNetwork>;
template class MatchSectionV2<NumSkipper, CompactNetwork>;

namespace utf8_iterator {

template <typename Skipper>
bool search(ResultsMementoV2& memento, PreparedNetwork const& network, char const* it, char const* begin,
            char const* end, std::int32_t max)
{
    if (CompactNetwork const* compact = network.compact()) {
        return MatchSectionV2<Skipper, CompactNetwork>(*compact, network.labels(), max)(memento, it, begin, end, 0);
    }
    return MatchSectionV2<Skipper, StdVectorFst>(*network.network()->network, network.labels(), max)(memento, it, begin,
                                                                                                     end, 0);
}

bool match_section(ResultsMementoV2& memento, PreparedNetwork const& network, char const* it, char const* begin,
                   char const* end, std::int32_t max)
{
    return search<NoSkipper>(memento, network, it, begin, end, max);
}

bool match_section_skip_numbers(ResultsMementoV2& memento, PreparedNetwork const& network, char const* it,
                                char const* begin, char const* end, std::int32_t max)
{
    return search<NumSkipper>(memento, network, it, begin, end, max);
}

bool match_section(ResultsMementoV2& memento, StdVectorFst const& network, char const* it, char const* begin,
                   char const* end, std::int32_t max)
{
    // The matcher keeps a pointer to these labels, so they must outlive the search. They are built
    // anew on every call, unlike those of a PreparedNetwork.
    NetworkLabels const labels(network);
    return MatchSectionV2<NoSkipper>(network, labels, max)(memento, it, begin, end, 0);
}

bool match_section_skip_numbers(ResultsMementoV2& memento, StdVectorFst const& network, char const* it,
                                char const* begin, char const* end, std::int32_t max)
{
    NetworkLabels const labels(network);
    return MatchSectionV2<NumSkipper>(network, labels, max)(memento, it, begin, end, 0);
}

} // namespace utf8_iterator

std::int32_t get_most_likely_components(std::string const& word, std::vector<Sections>& splits)
{
    if (splits.empty()) {
        return -1;
    }
    if (splits.size() == 1) {
        if (splits.front().size() == 1) {
            splits.clear();
            return -1;
        }
        return 0;
    }
    // A stable sort keeps splits of equal size in the order found, so among them the search's
    // preference for long early sections decides which two are compared.
    std::stable_sort(splits.begin(), splits.end(), SortByNumberOfParts());
    Sections const& a = splits[0];
    Sections const& b = splits[1];
    if (a.size() == 1) {
        splits.clear();
        return -1;
    }
    // Both helpers change `splits` and so invalidate `a` and `b`; their result has to be returned
    // at once.
    auto keep_first = [&splits](std::size_t n) {
        splits.resize(n);
        return static_cast<std::int32_t>(n);
    };
    auto keep_second = [&splits]() {
        splits.erase(splits.begin());
        splits.resize(1);
        return 1;
    };
    if (a.size() < b.size()) {
        return keep_first(1);
    }
    std::size_t const n = a.size();
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        // Lemmas are compared by byte length alone. While the lengths agree, the first split's
        // lemmas stand for both in `text`.
        if (a[i].literal().size() == b[i].literal().size()) {
            text.append(a[i].literal());
            if (i + 1 == n) {
                return keep_first(2);
            }
            continue;
        }
        if (i == 0) {
            return keep_first(2);
        }
        std::string other = text;
        text.append(a[i].literal());
        other.append(b[i].literal());
        // The first split is tested first and wins if both fit. With "abcex", lemmas ab+cd spell
        // "abcd" and fail, then ab+cex spells the word and the second split is kept.
        if (nox::string::starts_with(word, text)) {
            return keep_first(1);
        }
        if (nox::string::starts_with(word, other)) {
            return keep_second();
        }
        // Neither spelling fits and this is the head, so the tags decide: the first split wins
        // with N tags, the second only if the first head has no tags at all. Otherwise the list
        // stays whole, longer splits included.
        if (i + 1 == n) {
            if (a[i].label.find('+') != std::string::npos) {
                if (has_n_tags(a[i].label)) {
                    return keep_first(1);
                }
            } else if (has_n_tags(b[i].label)) {
                return keep_second();
            }
            return static_cast<std::int32_t>(splits.size());
        }
        return keep_first(2);
    }
    return static_cast<std::int32_t>(splits.size());
}

} // namespace nox::afst
