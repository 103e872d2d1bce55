/*
 * Answers range queries over the earlier concepts of one name: how many in a stretch of the list
 * are accepted, and which of them is best. A ranking scores the list as far as it has been read,
 * keeps the accepted ones in list order, and for each set of required items it is asked about
 * builds a tree of winners over those that remain eligible. Queries first catch up with the list,
 * then use binary search to turn list positions into positions in these narrower sequences.
 * Rankings shares one ranking among calls with the same name and items, and drops it when an
 * attribute it depends on changes.
 */
#include "functions/anaphora_ranking.hpp"

#include "runtime/annotation_navigation.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace nox::anaphora {

namespace {

// Marks a tree node with no entry under it; catch_up() keeps real entry numbers below this value.
constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

// The items as one text: calls with equal texts score every candidate alike.
std::string key_of(std::string const& name, Items const& items)
{
    std::string key = name;
    // The length before each text keeps the boundaries unambiguous: "ab" and "c" add "2:ab" and
    // "1:c", which "a" and "bc" cannot produce.
    auto const add = [&key](std::string const& text) {
        key += '\0';
        key += std::to_string(text.size());
        key += ':';
        key += text;
    };
    for (auto const& [item, value] : items.required) {
        add(item);
        add(value);
    }
    key += '\1';
    for (Items::Relevancy const& item : items.relevancy) {
        add(item.name);
        add(item.value);
        char bytes[sizeof item.weight];
        // The weight goes in as its raw bytes, so no rounding to text can merge two different
        // weights.
        std::memcpy(bytes, &item.weight, sizeof bytes);
        key.append(bytes, sizeof bytes);
    }
    key += items.no_attributes ? '\2' : '\3';
    return key;
}

} // namespace

Ranking::Ranking(Blackboard const& document, std::vector<Concept*> const& named, Items items)
    : document_(document), named_(named), items_(std::move(items))
{}

// Resumes at read_, so a candidate is scored once however many windows cover it. Indexes are
// appended in rising order, which the binary searches over accepted_ need.
void Ranking::catch_up()
{
    for (; read_ < named_.size(); ++read_) {
        Concept const* const candidate = named_[read_];
        if (candidate->is_deleted()) {
            continue;
        }
        auto const [accepted, score] = relevancy_of(items_, *candidate);
        if (accepted) {
            accepted_.push_back({read_, score});
        }
    }
}

// Takes a half-open range of positions in the named list. The count comes before the required and
// no-referent filters of best(), because the caller treats a single accepted candidate
// differently.
Ranking::Accepted Ranking::accepted(std::size_t first, std::size_t last)
{
    catch_up();
    auto const by_index = [](Scored const& scored, std::size_t index) { return scored.index < index; };
    auto const from = std::lower_bound(accepted_.begin(), accepted_.end(), first, by_index);
    auto const to = std::lower_bound(from, accepted_.end(), last, by_index);
    Accepted found;
    found.count = static_cast<std::size_t>(to - from);
    if (found.count != 0) {
        found.last = named_[(to - 1)->index];
        found.score = (to - 1)->score;
    }
    return found;
}

// A higher score wins, then a later sentence, then an earlier begin within it, and finally the
// lower list index. As indexes differ, two entries never tie, so the order in which the tree
// compares them cannot change the winner.
bool Ranking::beats(Eligible const& eligible, std::uint32_t a, std::uint32_t b) const
{
    if (b == none) {
        return a != none;
    }
    if (a == none) {
        return false;
    }
    Entry const& x = eligible.entries[a];
    Entry const& y = eligible.entries[b];
    if (x.score != y.score) {
        return x.score > y.score;
    }
    if (x.start != y.start) {
        return x.start > y.start;
    }
    if (x.candidate->begin != y.candidate->begin) {
        return x.candidate->begin < y.candidate->begin;
    }
    return x.index < y.index;
}

// The tree is an array with its root at 1, the children of node n at 2n and 2n + 1, and entry i at
// leaf width + i. The entry must already be in `entries`, since beats() reads it there.
void Ranking::place(Eligible& eligible, std::size_t entry)
{
    if (entry >= eligible.width) {
        // Doubled and filled again: each entry is placed a bounded number of
        // times on average.
        eligible.width = std::max<std::size_t>(16, eligible.width * 2);
        // With width 16, entry 16 doubles it to 32: entries 0 to 15 are put back at leaves 32 to
        // 47, and the new one goes to leaf 48.
        eligible.tree.assign(2 * eligible.width, none);
        for (std::size_t at = 0; at < entry; ++at) {
            eligible.tree[eligible.width + at] = static_cast<std::uint32_t>(at);
        }
        for (std::size_t node = eligible.width - 1; node > 0; --node) {
            std::uint32_t const left = eligible.tree[2 * node];
            std::uint32_t const right = eligible.tree[2 * node + 1];
            eligible.tree[node] = beats(eligible, right, left) ? right : left;
        }
    }
    std::size_t node = eligible.width + entry;
    eligible.tree[node] = static_cast<std::uint32_t>(entry);
    // Only the ancestors of the new leaf can change: for leaf 48 these are 24, 12, 6, 3 and 1.
    for (node /= 2; node > 0; node /= 2) {
        std::uint32_t const left = eligible.tree[2 * node];
        std::uint32_t const right = eligible.tree[2 * node + 1];
        eligible.tree[node] = beats(eligible, right, left) ? right : left;
    }
}

void Ranking::catch_up(Eligible& eligible)
{
    for (; eligible.read < accepted_.size(); ++eligible.read) {
        Scored const& scored = accepted_[eligible.read];
        Concept* const candidate = named_[scored.index];
        if (breaks_required(eligible.refusing, *candidate) || refuses_reference(*candidate)) {
            continue;
        }
        SentenceInfo const* sentence = get_sentence(document_.sentence_index, candidate->begin, hint_);
        std::uint32_t const start = sentence != nullptr ? sentence->sentence->begin : 0;
        eligible.entries.push_back({scored.index, candidate, scored.score, start});
        if (eligible.entries.size() >= none) {
            throw std::length_error("too many anaphora candidates");
        }
        place(eligible, eligible.entries.size() - 1);
    }
}

// `required` may differ from this ranking's own items, as the caller passes those of the
// position's first call with a candidate; hence one tree for each set.
Ranking::Best Ranking::best(std::size_t first, std::size_t last, RequiredItems const& required)
{
    catch_up();
    auto const [found, made] = eligible_.try_emplace(required);
    Eligible& eligible = found->second;
    if (made) {
        eligible.refusing.required = required;
    }
    catch_up(eligible);
    auto const by_index = [](Entry const& entry, std::size_t index) { return entry.index < index; };
    auto const& entries = eligible.entries;
    auto const from = std::lower_bound(entries.begin(), entries.end(), first, by_index);
    auto const to = std::lower_bound(from, entries.end(), last, by_index);
    // The maximum over the leaves [low, high) of the tree, bottom up.
    std::size_t low = eligible.width + static_cast<std::size_t>(from - entries.begin());
    std::size_t high = eligible.width + static_cast<std::size_t>(to - entries.begin());
    std::uint32_t winner = none;
    // An odd low or high marks a node whose parent also covers entries outside the range, so it is
    // taken alone. For leaves 17 to 19 (low 17, high 20), 17 is taken, then node 9, which covers
    // 18 and 19. An empty range skips the loop and leaves no winner.
    for (; low < high; low /= 2, high /= 2) {
        if ((low & 1U) != 0) {
            std::uint32_t const node = eligible.tree[low++];
            winner = beats(eligible, node, winner) ? node : winner;
        }
        if ((high & 1U) != 0) {
            std::uint32_t const node = eligible.tree[--high];
            winner = beats(eligible, node, winner) ? node : winner;
        }
    }
    if (winner == none) {
        return {};
    }
    Entry const& entry = entries[winner];
    return {entry.candidate, entry.score, entry.start};
}

bool Ranking::reads(std::string const& key) const
{
    return std::any_of(items_.required.begin(), items_.required.end(),
                       [&](auto const& item) { return item.first == key; }) ||
           std::any_of(items_.relevancy.begin(), items_.relevancy.end(),
                       [&](Items::Relevancy const& item) { return item.name == key; });
}

Ranking& Rankings::of(std::string const& name, std::vector<Concept*> const& named, Items const& items)
{
    std::string key = key_of(name, items);
    auto found = rankings_.find(key);
    if (found == rankings_.end()) {
        found = rankings_.emplace(std::move(key), Ranking(document_, named, items)).first;
    }
    return found->second;
}

// Erasing is enough: the next of() for such a key builds a fresh ranking that scores the list from
// its start. References that of() returned to an erased ranking become invalid.
void Rankings::forget_readers_of(std::string const& key)
{
    if (key == no_referent_key) {
        rankings_.clear(); // every ranking leaves the concepts refusing reference out
        return;
    }
    for (auto at = rankings_.begin(); at != rankings_.end();) {
        at = at->second.reads(key) ? rankings_.erase(at) : std::next(at);
    }
}

} // namespace nox::anaphora
