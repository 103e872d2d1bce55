/*
 * Narrows a collection's rules to those worth trying on a sentence. The candidate lists ask each
 * rule's prefilter and hand over the accepted rules, shrinking as they do so. StartLabelIndex
 * works ahead of the prefilters: it sorts the rules by start label once, then turns a sentence's
 * ids into ascending rule positions. Those ids come from an IdSet or from SentenceIdBits, which
 * mirrors the set's token ids as bits and must be attached before it is read, synced after the set
 * grows, and detached before the set goes away.
 */
#include "runtime/rule_candidates.hpp"

#include "document/annotation.hpp"
#include "document/id_set.hpp"

#include <algorithm>
#include <utility>

namespace nox {

// The derived classes also answer with objects of this base class, so asking such an answer for
// candidates again lands here and gives an empty list.
RuleCandidateCollectionBase RuleCandidateCollectionBase::get_candidates(Sentence const* /*sentence*/)
{
    return RuleCandidateCollectionBase(rule_collection_plain);
}

void RuleCandidateCollectionBase::remove(std::shared_ptr<RuleCandidateCollectionBase> other)
{
    if (other == nullptr) {
        return;
    }
    for (RuleInterface const* gone : *other) {
        if (empty()) {
            return;
        }
        // The pointers are compared first, and the id texts only when both are non-null; a null
        // entry thus matches only another null. One entry goes for each rule of `other`: removing
        // A from A, B, A leaves B, A.
        auto const same = std::find_if(begin(), end(), [&](RuleInterface const* rule) {
            return rule == gone || (rule != nullptr && gone != nullptr && rule->id() == gone->id());
        });
        if (same != end()) {
            erase(same);
        }
    }
}

RuleCandidateCollectionBase RuleCandidateCollection::get_candidates(Sentence const* sentence)
{
    RuleCandidateCollectionBase candidates = make_new_collection(*this);
    // The test is negated so that refused rules gather at the front and accepted ones form the
    // tail. The partition is stable, which keeps both parts in load order: with 1 and 3 accepted
    // out of 0, 1, 2, 3, the list becomes 0, 2, 1, 3 and the tail 1, 3 is handed over.
    auto const kept =
        std::stable_partition(begin(), end(), [&](RuleInterface const* rule) { return !rule->is_candidate(sentence); });
    // The tail is copied before it is erased, since erasing ends the life of the elements `kept`
    // points to.
    candidates.assign(kept, end());
    erase(kept, end());
    return candidates;
}

RuleCandidateCollectionBase PriorityGroupRuleCandidateCollection::get_candidates(Sentence const* sentence)
{
    RuleCandidateCollectionBase candidates = make_new_collection(*this);
    for (RuleInterface* rule : *this) {
        if (rule->is_candidate(sentence)) {
            candidates.push_back(rule);
        }
    }
    // Refused rules are dropped along with the accepted ones, so a second call answers an empty
    // group.
    clear();
    return candidates;
}

RuleCandidateCollectionBase make_new_collection(RuleCandidateCollectionBase const& like)
{
    return RuleCandidateCollectionBase(like.kind == rule_collection_priority_group ? rule_collection_priority_group
                                                                                   : rule_collection_plain);
}

std::shared_ptr<RuleCandidateCollectionBase> make_new_collection_v1(RuleCandidateCollectionBase const& like)
{
    // Makes the concrete classes, so that get_candidates reaches their overrides through the base
    // pointer and the shared pointer destroys the right type.
    switch (like.kind) {
    case rule_collection_plain:
        return std::make_shared<RuleCandidateCollection>();
    case rule_collection_priority_group:
        return std::make_shared<PriorityGroupRuleCandidateCollection>();
    }
    return nullptr;
}

// Builds flat arrays addressed by offsets. Rules starting with 7, 5 and 7 give the sorted pairs
// (5,1), (7,0), (7,2), hence labels_ 5, 7, rules_ 1, 0, 2 and first_ 0, 1, 3.
StartLabelIndex::StartLabelIndex(RuleCollectionBase const& collection) : rule_count_(collection.rules.size())
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs; // (label, rule position)
    path_first_.reserve(collection.rules.size() + 1);
    for (std::size_t i = 0; i < collection.rules.size(); ++i) {
        StartLabels const& start = collection.rules[i]->start_labels();
        auto const position = static_cast<std::uint32_t>(i);
        path_first_.push_back(static_cast<std::uint32_t>(paths_.size()));
        // A path is stored only if its first label is the rule's single start label, so that
        // holding the path implies holding the start label. Any other rule adds nothing to paths_,
        // and its two equal offsets make has_path answer false.
        if (!start.always && start.labels.size() == 1 && !start.path.empty() &&
            start.path.front() == start.labels.front()) {
            paths_.insert(paths_.end(), start.path.begin(), start.path.end());
        }
        if (start.always) {
            always_.push_back(position);
            continue;
        }
        for (std::uint32_t const label : start.labels) {
            pairs.emplace_back(label, position);
        }
    }
    // The closing offset lets the last rule's path end like the others: path lengths 2, 0 and 3
    // give 0, 2, 2, 5.
    path_first_.push_back(static_cast<std::uint32_t>(paths_.size()));
    std::sort(pairs.begin(), pairs.end());
    // A rule that lists a label twice would otherwise stand twice under it.
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    rules_.reserve(pairs.size());
    for (auto const& [label, position] : pairs) {
        IdSet::add_to_filter(filter_, label);
        if (labels_.empty() || labels_.back() != label) {
            labels_.push_back(label);
            first_.push_back(static_cast<std::uint32_t>(rules_.size()));
        }
        rules_.push_back(position);
    }
    first_.push_back(static_cast<std::uint32_t>(rules_.size()));
    // One rule without a path turns this off for the whole collection, because the path tests
    // alone could not answer for that rule. An empty collection is left to the label test, which
    // then has no labels and fails.
    paths_decide_ = rule_count_ != 0 && rule_count_ <= few_labels;
    for (std::uint32_t position = 0; paths_decide_ && position < rule_count_; ++position) {
        paths_decide_ = has_path(position);
    }
}

// The branches must keep the order of may_start and the layout start_test reads: the kind, then
// its operands. Two paths {5, 9} and {7} are written as the kind, 2, 2, 5, 9, 1, 7.
void StartLabelIndex::append_start_test(std::vector<std::uint32_t>& program) const
{
    auto const put = [&](StartTest kind) { program.push_back(static_cast<std::uint32_t>(kind)); };
    if (paths_decide_) {
        put(StartTest::paths);
        program.push_back(static_cast<std::uint32_t>(rule_count_));
        for (std::size_t position = 0; position < rule_count_; ++position) {
            program.push_back(path_first_[position + 1] - path_first_[position]);
            program.insert(program.end(), paths_.begin() + path_first_[position],
                           paths_.begin() + path_first_[position + 1]);
        }
    } else if (!always_.empty()) {
        put(StartTest::always);
    } else if (labels_.size() <= few_labels) {
        put(StartTest::labels);
        program.push_back(static_cast<std::uint32_t>(labels_.size()));
        program.insert(program.end(), labels_.begin(), labels_.end());
    } else {
        // No operands follow: the filter stays in the index, and the caller of start_test supplies
        // it.
        put(StartTest::filter);
    }
}

template <typename Ids>
void StartLabelIndex::rules_for(Ids const& ids, std::vector<std::uint32_t>& out) const
{
    if (paths_decide_) {
        // A few rules, each with a path that holds only where its start
        // label is held: the paths answer at once.
        out.clear();
        for (std::uint32_t position = 0; position < rule_count_; ++position) {
            if (path_holds(position, ids)) {
                out.push_back(position);
            }
        }
        return;
    }
    // Up to this many rules, the positions found are marked in a bitmap on
    // the stack and read back in order: ascending and distinct without a
    // sort. Larger collections sort.
    constexpr std::size_t bitmap_words = 64;
    // Rounded up to whole words: 130 rules need 3. The 64 words on the stack serve up to 4096
    // rules.
    std::size_t const words = (rule_count_ + 63) / 64;
    std::uint64_t bits[bitmap_words];
    bool const marking = words <= bitmap_words;
    if (marking) {
        std::fill_n(bits, words, std::uint64_t{0});
    }
    out.clear();
    auto const take = [&](std::uint32_t const* first, std::uint32_t const* last) {
        if (marking) {
            for (; first != last; ++first) {
                // Position 70 sets bit 6 of word 1. A rule reached through several labels sets the
                // same bit again, which is how duplicates vanish.
                bits[*first >> 6] |= std::uint64_t{1} << (*first & 63);
            }
        } else {
            out.insert(out.end(), first, last);
        }
    };
    take(always_.data(), always_.data() + always_.size());
    if (labels_.size() <= ids.size()) {
        // Few labels (a chain, a small namespace): ask the sentence's set,
        // whose filter answers most misses at once.
        for (std::size_t n = 0; n < labels_.size(); ++n) {
            if (ids.contains(labels_[n])) {
                take(rules_.data() + first_[n], rules_.data() + first_[n + 1]);
            }
        }
    } else {
        // Both lists ascend: walk the sentence's ids, jumping through the
        // labels.
        auto label = labels_.begin();
        for (std::uint32_t const id : ids) {
            // The search resumes from the last label reached, which is sound only because the ids
            // ascend. With labels 5, 7, 40, the id 6 moves to 7 without a match, and the id 40
            // then moves on and matches.
            label = std::lower_bound(label, labels_.end(), id);
            if (label == labels_.end()) {
                break;
            }
            if (*label == id) {
                auto const n = static_cast<std::size_t>(label - labels_.begin());
                take(rules_.data() + first_[n], rules_.data() + first_[n + 1]);
            }
        }
    }
    if (marking) {
        for (std::size_t w = 0; w < words; ++w) {
            // Each round takes the lowest set bit and then clears it, so positions come out
            // ascending and empty words cost one test.
            for (std::uint64_t word = bits[w]; word != 0; word &= word - 1) {
                out.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(word))));
            }
        }
    } else if (out.size() > 1) {
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
}

// The template's body is in this source file, so each id type that callers elsewhere use needs an
// instantiation here.
template void StartLabelIndex::rules_for(IdSet const& ids, std::vector<std::uint32_t>& out) const;
template void StartLabelIndex::rules_for(SentenceIdBits const& ids, std::vector<std::uint32_t>& out) const;

void SentenceIdBits::clear_bits()
{
    // Clears only the words noted in set_, which costs as much as the last set had token ids, not
    // the whole bitmap. Zeroing a full word is right because all its bits came from that same set.
    for (std::size_t k = 0; k < set_count_; ++k) {
        bits_[set_[k] >> 6] = 0;
    }
    set_count_ = 0;
}

void SentenceIdBits::set_bits()
{
    // The list grows before any bit changes, so the loop below can write without checking for
    // room. Resizing keeps the old entries, which clear_bits still needs.
    if (set_.size() < ids_->size()) {
        try {
            set_.resize(ids_->size());
        } catch (...) {
            detach(); // no set is read through bits left from another
            throw;
        }
    }
    clear_bits();
    IdSet::const_iterator const begin = ids_->begin();
    IdSet::const_iterator const end = ids_->end();
    IdSet::const_iterator id = begin;
    // The ids ascend, so the token ids form one run; start_ counts the ids before it.
    while (id != end && *id < token_kind) {
        ++id;
    }
    start_ = static_cast<std::size_t>(id - begin);
    for (; id != end && *id < 2 * token_kind; ++id) {
        std::uint32_t const n = *id - token_kind;
        // Token ids past the span get no bit, and contains asks the set for them. They still count
        // in tokens_, which describes the whole run.
        if (n < span) {
            bits_[n >> 6] |= std::uint64_t{1} << (n & 63);
            set_[set_count_++] = n;
        }
    }
    tokens_ = static_cast<std::size_t>(id - begin) - start_;
    size_ = ids_->size();
}

void SentenceIdBits::attach(IdSet const& ids)
{
    // The old bits must go before the new set is read, or its lookups would find token ids of the
    // previous one. The bitmap is allocated on the first attach and kept afterwards; only a
    // pointer to `ids` is held, so the set must stay in place until detach.
    detach();
    if (bits_.empty()) {
        bits_.assign(span / 64, 0);
    }
    ids_ = &ids;
    set_bits();
}

void SentenceIdBits::sync()
{
    if (ids_ == nullptr || ids_->size() == size_) {
        return;
    }
    size_ = ids_->size();
    // The set only grows: its token ids are those the bits hold when they
    // still stand at the same places, a concept id or the end after them.
    if (start_ + tokens_ > ids_->size()) {
        set_bits();
        return;
    }
    IdSet::const_iterator const first = ids_->begin() + start_;
    IdSet::const_iterator const last = first + tokens_;
    // Looking at the run's two ends and their neighbours is enough in an ascending set that only
    // gains ids. If 3 concept ids stood before the tokens and a fourth joins them, place 3 now
    // holds a concept id, the test fails and the bits are set anew.
    bool const same = (start_ == 0 || first[-1] < token_kind) && (tokens_ == 0 || *first >= token_kind) &&
                      (tokens_ == 0 || last[-1] < 2 * token_kind) && (last == ids_->end() || *last >= 2 * token_kind);
    if (!same) {
        set_bits();
    }
}

void SentenceIdBits::detach()
{
    clear_bits();
    ids_ = nullptr;
    start_ = 0;
    tokens_ = 0;
    size_ = 0;
}

} // namespace nox
