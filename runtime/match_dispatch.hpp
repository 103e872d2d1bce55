#pragma once
// Running one pass's candidate rules over one sentence: each candidate's
// matcher finds its matches, every match becomes the list of its non-empty
// captures, matches of one rule competing for one place are pruned, and each
// remaining capture goes to the concept collector. Plain collections run
// each candidate over the whole sentence; a priority group scans the
// sentence from left to right and lets the first rule that matches at a
// position win there, going on after the winning match.

#include "document/annotation.hpp"
#include "runtime/add_concept.hpp"
#include "runtime/matcher_interface.hpp"
#include "runtime/token_positions.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nox {

class Blackboard;
class DomainFacade;
class IAddConcept;
class RuleInterface;
class RuleCandidateCollectionBase;
class RuleCandidateCollection;
class PriorityGroupRuleCandidateCollection;

namespace profiler {
class ProfilerInterface;
}

namespace optimisation {

// One capture of one match.
struct Item {
    std::uint32_t capture_id = 0; // the captured concept's id in the domain
    Annotation* first = nullptr;  // where the capture begins
    Annotation* end = nullptr;    // the position after the capture
    std::string output;           // the attribute text following the capture's end, or empty
    bool shortest = false;        // `output` holds match="shortest"
};

using Items = std::vector<Item>;

} // namespace optimisation

// Matchers by rule, made at a rule's first use and cleared before each use.
// Asked once per rule tried: open addressing by the rule's address (at most
// half full) instead of a node per rule.
class MatcherPool {
public:
    // The place of `rule`'s matcher, empty until one is put there; valid
    // until the next call.
    std::shared_ptr<matcher::MatcherInterface>& operator[](RuleInterface const* rule);
    std::size_t size() const { return used_; }
    void clear();

private:
    struct Slot {
        RuleInterface const* rule = nullptr;
        std::shared_ptr<matcher::MatcherInterface> matcher;
    };
    std::size_t slot_of(RuleInterface const* rule) const;

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// The concept name of a capture id and the name's id in the domain (the
// smallest id of the name, which need not be the capture's), for the
// document's own collector to give a new concept without looking the name
// up. A rule's captures repeat a few hundred names and the domain's id map
// is a tree (a dozen pointer steps per lookup), so the answers are kept,
// with the domain's matchers, from document to document: one table slot per
// id (ids a table apart share one), the table at least twice the names.
// Slots point into the maps, whose nodes stay put; another domain or maps
// grown or shrunk empty it.
class CaptureNames {
public:
    struct Slot {
        std::uint32_t id = 0;
        std::string const* name = nullptr; // null: slot unused
        AddConceptToCollection::KnownId known;
    };
    Slot const& of(DomainFacade const& domain, std::uint32_t capture_id);

private:
    std::vector<Slot> slots_;
    DomainFacade const* domain_ = nullptr;
    std::size_t names_count_ = 0; // the maps' sizes when the slots were emptied
    std::size_t ids_count_ = 0;
};

// What an executor may keep from document to document (an executor serves
// one document): the capture names and the memory of the token index.
struct ExecutorMemory {
    CaptureNames names;
    TokenPositions positions;
};

// Counts the "rule_trigger" lines of the process; debug output only.
extern std::atomic<int> global_debug_rule_counter;

// Drops the capture lists of one rule that compete for the same place (see
// match_dispatch.cpp for the moves). `lists` are positions into `results`;
// the survivors stay in `lists`, in order.
void prune_results(std::vector<optimisation::Items> const& results, std::vector<std::size_t>& lists);
// The same over whole lists, for callers holding them by value.
void prune_results(std::vector<optimisation::Items>& results);

class ExecuteCandidatesBase {
public:
    ExecuteCandidatesBase(Blackboard* blackboard_, std::shared_ptr<DomainFacade> domain_, IAddConcept& collector_,
                          bool rule_trigger_, bool rule_info_, profiler::ProfilerInterface* profiler_);

    // A pass's candidates of a known class, run as the executor's call runs
    // them.
    void dispatch_match_type(RuleCandidateCollection const& candidates,
                             AnnotationCollection const& sentence_annotations);
    void dispatch_match_type(PriorityGroupRuleCandidateCollection const& candidates,
                             AnnotationCollection const& sentence_annotations);
    // The two forms over the candidates of either class.
    void run_plain(RuleCandidateCollectionBase const& candidates, AnnotationCollection const& sentence_annotations);
    void run_priority(RuleCandidateCollectionBase const& candidates, AnnotationCollection const& sentence_annotations);

    // Tells that until the next call the tokens of `list` and their ids do
    // not change but through this executor's insertions (null: no list), so
    // the scans over it may find their starts through an index of its
    // tokens.
    void index_tokens_of(AnnotationCollection const* list);
    // Makes and takes the rules' matchers in `pool` (null: the executor's
    // own), so that they outlive the executor; the pool must hold matchers
    // of live rules only and serve one executor at a time.
    void keep_matchers_in(MatcherPool* pool) { pool_ = pool; }
    // Likewise the capture names and the token index (null: the
    // executor's own); to serve one executor at a time.
    void keep_memory_in(ExecutorMemory* memory) { memory_ = memory; }

    // Hands every capture of the lists to the collector, in order, as a run
    // inserts a rule's pruned lists (the lists given stay as they are).
    void insert_optimized_results(std::vector<optimisation::Items> const& results, RuleInterface* rule);

    Blackboard* blackboard;
    std::shared_ptr<DomainFacade> domain;
    IAddConcept& collector;
    bool rule_trigger;
    bool rule_info;
    profiler::ProfilerInterface* profiler;
    std::vector<Concept*> inserted;

private:
    // The rule's matcher, made at its first use in this executor and
    // cleared before each use.
    matcher::MatcherInterface& matcher_of(RuleInterface const* rule);
    // Builds the capture lists of the matcher's matches, prunes and inserts
    // them and runs the queued rule functions. Answers the first capture of
    // the first list left, or null.
    optimisation::Item const* apply_matches(RuleInterface* rule, matcher::MatcherInterface const& matcher);
    void build_results(matcher::MatcherInterface const& matcher);
    void insert_list(optimisation::Items& items, RuleInterface* rule);
    // The index of the list's tokens when the list may be indexed and the
    // index is usable, built at the first call for it; null otherwise.
    TokenPositions const* positions_of(AnnotationCollection const& list);
    // Tries the priority group's rules at `p` in order; on a win `p` moves
    // to where the scan resumes, and the answer is true.
    bool try_group_at(matcher::Position& p, matcher::Position const& stop);
    // The scan of a priority group all of whose rules begin with a concept
    // test (no profiler): only the concepts of a stretch of concepts up to
    // its last one carrying one of their first concept ids are tried, which
    // are the positions the general scan would try.
    void scan_concepts(AnnotationCollection const& sentence_annotations);
    // The sentence's tokens carrying one of `group_tokens_` (made sorted and
    // unique), in list order, into `starts_`.
    void collect_starts(TokenPositions const& positions);

    MatcherPool matchers_;
    MatcherPool* pool_ = nullptr; // null: matchers_
    // Capture lists of the current rule: results_[0 .. result_count_), kept
    // with their memory between rules.
    std::vector<optimisation::Items> results_;
    std::size_t result_count_ = 0;
    std::vector<std::size_t> lists_;
    // A priority group's rules with their matchers, asked once per scan
    // instead of at every position.
    struct PriorityRule {
        RuleInterface* rule;
        matcher::MatcherInterface* matcher;
        // The token id an anchored match needs at its first position (null:
        // the matcher decides).
        std::uint32_t const* first_token;
        // Likewise the concept id (null: the matcher decides).
        std::uint32_t const* first_concept;
    };
    std::vector<PriorityRule> pairs_;
    // The tokens of the list given to index_tokens_of, indexed at the first
    // scan asking for them.
    AnnotationCollection const* indexable_ = nullptr;
    bool indexed_ = false;
    // The tokens where a priority group's rules may start, in list order.
    std::vector<std::uint32_t> group_tokens_;
    // The concept ids a priority group's rules may start with.
    std::vector<std::uint32_t> group_concepts_;
    std::vector<Token*> starts_;
    ExecutorMemory& memory() { return memory_ != nullptr ? *memory_ : own_memory_; }
    ExecutorMemory own_memory_;
    ExecutorMemory* memory_ = nullptr; // null: own_memory_
    // The collector when it is exactly the document's plain one (not a
    // profiling one), called directly with the names' ids.
    AddConceptToCollection* direct_ = nullptr;
};

class IExecuteCandidates {
public:
    virtual void operator()(RuleCandidateCollectionBase& candidates,
                            AnnotationCollection const& sentence_annotations) = 0;
    // Until the next call the tokens of `list` and their ids change only
    // through this executor's insertions (null: no such list); an executor
    // may index them. Nothing by default.
    virtual void index_tokens_of(AnnotationCollection const* list) { static_cast<void>(list); }
    // The matchers may be made and kept in `pool` (see
    // ExecuteCandidatesBase::keep_matchers_in). Nothing by default.
    virtual void keep_matchers_in(MatcherPool* pool) { static_cast<void>(pool); }
    // The capture names and the token index likewise (see
    // ExecuteCandidatesBase::keep_memory_in). Nothing by default.
    virtual void keep_memory_in(ExecutorMemory* memory) { static_cast<void>(memory); }
    virtual ~IExecuteCandidates() = default;
};

class ExecuteCandidates : public IExecuteCandidates {
public:
    explicit ExecuteCandidates(ExecuteCandidatesBase base_) : base(std::move(base_)) {}

    // Plain candidates to the plain executor, a priority group to the
    // priority executor; any other kind does nothing.
    void operator()(RuleCandidateCollectionBase& candidates, AnnotationCollection const& sentence_annotations) override;
    void index_tokens_of(AnnotationCollection const* list) override { base.index_tokens_of(list); }
    void keep_matchers_in(MatcherPool* pool) override { base.keep_matchers_in(pool); }
    void keep_memory_in(ExecutorMemory* memory) override { base.keep_memory_in(memory); }

    ExecuteCandidatesBase base;
};

} // namespace nox
