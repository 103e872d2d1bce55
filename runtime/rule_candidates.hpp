#pragma once
// The rules worth trying on one sentence. Rule execution keeps, per sentence
// and collection, the rules that have not run yet (plain collections) or
// that may still run (priority groups) and asks them for each pass's
// candidates: the rules whose prefilter accepts the sentence's current ids.
//
// The rules stay owned by their RuleCollectionBase; the candidate lists hold
// raw pointers in load order.

#include "document/id_set.hpp"
#include "runtime/id_stream.hpp"
#include "runtime/rule_interface.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace nox {

class Sentence;

// No virtual destructor: collections are handled by value, or through a
// shared pointer made for the concrete class.
class RuleCandidateCollectionBase : public std::vector<RuleInterface*> {
public:
    explicit RuleCandidateCollectionBase(RuleCollectionBaseId kind_ = rule_collection_plain) : kind(kind_) {}

    // The rules of this pass, in order (an empty plain collection here).
    virtual RuleCandidateCollectionBase get_candidates(Sentence const* sentence);
    // For each rule of `other` in order, removes the first rule of this
    // collection with the same id text; stops when this one is empty.
    void remove(std::shared_ptr<RuleCandidateCollectionBase> other);

    RuleCollectionBaseId kind;
};

// A plain collection: each rule runs once per sentence, in the first pass in
// which its prefilter accepts the sentence.
class RuleCandidateCollection final : public RuleCandidateCollectionBase {
public:
    RuleCandidateCollection() : RuleCandidateCollectionBase(rule_collection_plain) {}

    // Moves the rules whose prefilter accepts the sentence out of this
    // collection into the answer; the others stay for the next pass.
    RuleCandidateCollectionBase get_candidates(Sentence const* sentence) override;
};

// A priority group: it runs in the first pass only.
class PriorityGroupRuleCandidateCollection final : public RuleCandidateCollectionBase {
public:
    PriorityGroupRuleCandidateCollection() : RuleCandidateCollectionBase(rule_collection_priority_group) {}

    // Takes every rule out of this collection; the answer keeps, in order,
    // those whose prefilter accepts the sentence.
    RuleCandidateCollectionBase get_candidates(Sentence const* sentence) override;
};

// An empty collection of the same kind (a priority group stays one; any
// other kind becomes plain).
RuleCandidateCollectionBase make_new_collection(RuleCandidateCollectionBase const& like);
// A new empty plain collection or priority group like `like`; empty for any
// other kind.
std::shared_ptr<RuleCandidateCollectionBase> make_new_collection_v1(RuleCandidateCollectionBase const& like);

// A sentence's ids with one bit per token id below `span`, set while the
// sentence is read: its start tests ask the sentence for ids many times per
// sentence and collection, and a bit answers where the set would be
// searched. While it is read the set may only gain concept ids (which are
// asked of the set), as rule insertions add them; sync() sets the bits again
// should the token ids have changed all the same. Reads the set's elements
// like the set.
class SentenceIdBits {
public:
    SentenceIdBits() = default;
    SentenceIdBits(SentenceIdBits const&) = delete;
    SentenceIdBits& operator=(SentenceIdBits const&) = delete;

    // Reads `ids` from now on, forgetting the set read before.
    void attach(IdSet const& ids);
    // Sets the bits again when the set's token ids are no longer as many as
    // the bits hold (asked only when the set's size changed).
    void sync();
    // Forgets the set (its bits are cleared).
    void detach();
    // Whether `ids` is the set read.
    bool reads(IdSet const& ids) const { return ids_ == &ids; }

    bool contains(std::uint32_t id) const
    {
        std::uint32_t const n = id - token_kind;
        if (n >= span) {
            return ids_->contains(id);
        }
        return ((bits_[n >> 6] >> (n & 63)) & 1) != 0;
    }
    std::size_t size() const { return ids_->size(); }
    IdSet::const_iterator begin() const { return ids_->begin(); }
    IdSet::const_iterator end() const { return ids_->end(); }
    bool may_hold_any(IdSet::Filter const& filter) const { return ids_->may_hold_any(filter); }

private:
    // Token ids carry this kind; those below token_kind + span have a bit:
    // 32 KiB.
    static constexpr std::uint32_t token_kind = token_id_flag;
    static constexpr std::uint32_t span = std::uint32_t{1} << 18;
    void clear_bits();
    void set_bits();

    IdSet const* ids_ = nullptr;
    std::size_t start_ = 0;           // where the set's token ids began when the bits were set
    std::size_t tokens_ = 0;          // how many they were
    std::size_t size_ = 0;            // its size then, or at the last sync
    std::vector<std::uint64_t> bits_; // span bits once a set was read
    std::vector<std::uint32_t> set_;  // the bits set: set_[0 .. set_count_)
    std::size_t set_count_ = 0;
};

// Reads a sentence's ids through `bits` for as long as it lives.
class ReadingIds {
public:
    ReadingIds(SentenceIdBits& bits, IdSet const& ids) : bits_(bits) { bits_.attach(ids); }
    ReadingIds(ReadingIds const&) = delete;
    ReadingIds& operator=(ReadingIds const&) = delete;
    ~ReadingIds() { bits_.detach(); }

private:
    SentenceIdBits& bits_;
};

// A collection's rules by the labels their prefilters start with, so that a
// sentence asks only the rules one of whose start labels it holds (and those
// that are candidates for every sentence). Made once per loaded collection
// and shared read-only.
class StartLabelIndex {
public:
    explicit StartLabelIndex(RuleCollectionBase const& collection);

    // Appends to `out` the positions (in the collection's rule list) of the
    // rules that may be candidates for a sentence holding `ids` (an IdSet or
    // the SentenceIdBits reading one), ascending and distinct; `out` is
    // emptied first and keeps its memory.
    template <typename Ids>
    void rules_for(Ids const& ids, std::vector<std::uint32_t>& out) const;

    // False when no rule may be a candidate for a sentence holding `ids`
    // (a test of one cache line, made for every sentence and collection).
    // Exact for a collection of a few start labels (a chain): the set is
    // asked for each, so that a false hit of the filter costs no rules_for.
    bool may_start(IdSet const& ids) const
    {
        if (paths_decide_) {
            // A few rules, each with a path: exact, so that a sentence
            // holding one rule's start label but not the rest of any path
            // costs no rules_for.
            for (std::uint32_t position = 0; position < rule_count_; ++position) {
                if (path_holds(position, ids)) {
                    return true;
                }
            }
            return false;
        }
        if (!always_.empty()) {
            return true;
        }
        if (labels_.size() <= few_labels) {
            for (std::uint32_t const label : labels_) {
                if (ids.contains(label)) {
                    return true;
                }
            }
            return false;
        }
        return ids.may_hold_any(filter_);
    }

    std::size_t size() const { return rule_count_; }
    // Whether rules_for names exactly the rules whose path holds (a few
    // rules, each with a path): those need not be asked again.
    bool paths_decide() const { return paths_decide_; }

    // Appends may_start's test to `program`, so that the tests of the many
    // collections of a cluster are read from one array in order instead of
    // from each index's own memory (for every sentence).
    void append_start_test(std::vector<std::uint32_t>& program) const;
    // Runs a test append_start_test wrote for this index: what may_start
    // answers.
    template <typename Ids>
    bool start_test(std::uint32_t const* test, Ids const& ids) const
    {
        return start_test(test, ids, [this]() -> IdSet::Filter const& { return filter_; });
    }
    // The same, where `filter()` gives the filter of the index that wrote
    // the test (asked by a test by the filter only).
    template <typename Ids, typename Filter>
    static bool start_test(std::uint32_t const* test, Ids const& ids, Filter&& filter)
    {
        switch (static_cast<StartTest>(test[0])) {
        case StartTest::paths:
            // Rules, then each rule's path: its length and its labels.
            for (std::uint32_t rules = test[1], at = 2; rules > 0; --rules) {
                std::uint32_t const length = test[at];
                std::uint32_t const* label = test + at + 1;
                std::uint32_t const* const end = label + length;
                while (label != end && ids.contains(*label)) {
                    ++label;
                }
                if (label == end) {
                    return true;
                }
                at += 1 + length;
            }
            return false;
        case StartTest::always:
            return true;
        case StartTest::labels:
            for (std::uint32_t n = 0; n < test[1]; ++n) {
                if (ids.contains(test[2 + n])) {
                    return true;
                }
            }
            return false;
        case StartTest::filter:
            break;
        }
        return ids.may_hold_any(filter());
    }
    // The filter the index's tests by the filter ask.
    IdSet::Filter const& start_filter() const { return filter_; }

    // Calls `take(labels, length)` for each group of labels of which a test
    // append_start_test wrote needs one to hold: each path (all its labels),
    // each label of a list (any one of them), and one empty group for a test
    // that may hold for any sentence.
    template <typename Take>
    static void for_each_needed_group(std::uint32_t const* test, Take&& take)
    {
        switch (static_cast<StartTest>(test[0])) {
        case StartTest::paths:
            for (std::uint32_t rules = test[1], at = 2; rules > 0; --rules) {
                take(test + at + 1, test[at]);
                at += 1 + test[at];
            }
            break;
        case StartTest::labels:
            for (std::uint32_t n = 0; n < test[1]; ++n) {
                take(test + 2 + n, 1);
            }
            break;
        case StartTest::always:
        case StartTest::filter:
            take(test, 0);
            break;
        }
    }

    // Whether the prefilter of the rule at `position` is one path of labels
    // (StartLabels::path), which path_holds answers without the rule.
    bool has_path(std::uint32_t position) const { return path_first_[position + 1] != path_first_[position]; }
    // For such a rule: whether `ids` holds every label of its path, which is
    // what the rule's is_candidate answers for a sentence holding `ids`.
    template <typename Ids>
    bool path_holds(std::uint32_t position, Ids const& ids) const
    {
        for (std::uint32_t n = path_first_[position]; n < path_first_[position + 1]; ++n) {
            if (!ids.contains(paths_[n])) {
                return false;
            }
        }
        return true;
    }

private:
    enum class StartTest : std::uint32_t { paths, always, labels, filter };
    static constexpr std::size_t few_labels = 4;
    IdSet::Filter filter_{};
    std::vector<std::uint32_t> always_;
    // Start labels ascending; rules_[first_[i] .. first_[i + 1]) start with
    // labels_[i].
    std::vector<std::uint32_t> labels_;
    std::vector<std::uint32_t> first_;
    std::vector<std::uint32_t> rules_;
    // The path of the rule at position p: paths_[path_first_[p] ..
    // path_first_[p + 1]), empty when its prefilter is no path.
    std::vector<std::uint32_t> path_first_;
    std::vector<std::uint32_t> paths_;
    std::size_t rule_count_ = 0;
    // At most `few_labels` rules, every one with a path: may_start asks the
    // paths themselves.
    bool paths_decide_ = false;
};

} // namespace nox
