#include "runtime/rule_execution.hpp"

#include "analysis/profiler_interface.hpp"
#include "document/blackboard.hpp"
#include "foundation/exception.hpp"
#include "functions/anaphora.hpp"
#include "functions/rule_functions.hpp"
#include "functions/short_term_instances.hpp"
#include "runtime/add_concept.hpp"
#include "runtime/annotation_navigation.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/id_stream.hpp"
#include "runtime/match_dispatch.hpp"
#include "runtime/rule_candidates.hpp"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

namespace nox {

namespace {

constexpr int entities_cluster = 3;
constexpr int instances_cluster = 4;
constexpr int anaphora_cluster = 5;

// A line of `pairs` " -" pairs.
std::string dashes(int pairs)
{
    std::string line;
    for (int i = 0; i < pairs; ++i) {
        line += " -";
    }
    return line;
}

// Runs `pass` over the sentence until a pass leaves its ids unchanged, at
// most max_passes times; `pass` answers false when it knows that it and every
// later pass would find nothing to run. The sentence's `changed` is clear
// afterwards.
template <typename Pass>
void run_passes(Sentence& sentence, Pass&& pass)
{
    for (int left = max_passes; left > 0; --left) {
        if (!pass()) {
            sentence.changed = false;
            return;
        }
        if (!sentence.changed) {
            return;
        }
        sentence.changed = false;
    }
}

// What the runs of one match_ids call share, as they run one after the
// other: the positions the index names and the candidate list, kept with
// their memory from sentence to sentence and from collection to collection.
struct RunMemory {
    std::vector<std::uint32_t> positions;
    RuleCandidateCollectionBase candidates;
    // The ids of the sentence the runs of a cluster take in turn.
    SentenceIdBits ids;
};

// One collection over the sentences of one document, with the record of the
// rules that ran.
class CollectionRun {
public:
    CollectionRun(RuleCollectionBase const& collection, RunMemory& memory)
        : rules_(collection.rules.data()), kind_(collection.kind), memory_(&memory),
          owned_index_(collection.start_index != nullptr ? nullptr
                                                         : std::make_shared<StartLabelIndex const>(collection)),
          index_(collection.start_index != nullptr ? collection.start_index.get() : owned_index_.get())
    {
        // A priority group runs in one pass, so no rule of it can come twice.
        if (collection.kind == rule_collection_plain) {
            ran_.assign(collection.rules.size(), 0);
        }
    }

    void operator()(Sentence& sentence, IExecuteCandidates& executor)
    {
        if (!index_->may_start(sentence.ids)) {
            sentence.changed = false; // as after a pass without candidates
            return;
        }
        run_started(sentence, executor);
    }

    // The run over a sentence for which may_start holds.
    void run_started(Sentence& sentence, IExecuteCandidates& executor)
    {
        // Runs are kept for as long as their domain: a wrapped serial
        // would pass over rules that never ran, or ran a cycle ago.
        if (++serial_ == 0) {
            std::fill(ran_.begin(), ran_.end(), 0U);
            serial_ = 1;
        }
        bool const plain = kind_ == rule_collection_plain;
        RuleCandidateCollectionBase& candidates = memory_->candidates;
        std::vector<std::uint32_t>& positions = memory_->positions;
        // The sentence's ids through their bits when the cluster's loop
        // reads them so.
        SentenceIdBits* const bits = memory_->ids.reads(sentence.ids) ? &memory_->ids : nullptr;
        auto const collect = [&](auto const& ids) {
            index_->rules_for(ids, positions);
            for (std::uint32_t const position : positions) {
                if (plain && ran_[position] == serial_) {
                    continue;
                }
                RuleInterface* const rule = rules_[position].get();
                if (index_->paths_decide() ||
                    (index_->has_path(position) ? index_->path_holds(position, ids) : rule->is_candidate(&sentence))) {
                    candidates.push_back(rule);
                    if (plain) {
                        ran_[position] = serial_;
                    }
                }
            }
        };
        std::size_t ids_seen = 0;
        bool first = true;
        run_passes(sentence, [&] {
            // The prefilters read nothing but the sentence's ids: with no
            // new id no further rule becomes a candidate, and a priority
            // group runs in the first pass only.
            if (!first && (!plain || sentence.ids.size() == ids_seen)) {
                return false;
            }
            first = false;
            ids_seen = sentence.ids.size();
            candidates.clear();
            candidates.kind = kind_;
            if (bits != nullptr) {
                bits->sync();
                collect(*bits);
            } else {
                collect(sentence.ids);
            }
            // No rule to run changes nothing, so no later pass finds one.
            if (candidates.empty()) {
                return false;
            }
            executor(candidates, sentence.annotations);
            return true;
        });
    }

    StartLabelIndex const& index() const { return *index_; }

private:
    // The collection's rules and kind, held here: a sentence's runs read
    // them for every run, and the collection's own lines are cold by then
    // (a changed collection makes the runs anew).
    std::shared_ptr<RuleInterface> const* rules_;
    RuleCollectionBaseId kind_;
    RunMemory* memory_;
    std::shared_ptr<StartLabelIndex const> owned_index_; // when the loader made none
    StartLabelIndex const* index_;
    // The sentence in which each rule ran last (plain collections).
    std::vector<std::uint32_t> ran_;
    std::uint32_t serial_ = 0;
};

// The start tests of a cluster's runs in one array, in run order, and the
// runs worth testing on a sentence found through its ids. A sentence asks
// hundreds of small collections (chains of a few rules) whether they may
// start, and few may: each run's test is filed under labels that a sentence
// must hold for the test to hold (every label of a list of labels, one label
// of each path of labels), so that a sentence marks the runs its ids name
// and only those are tested. A path is filed under its label that the
// sentences of the document at hand hold least often: "the" would name a
// path in every sentence, a rarer word or a concept made by a rule few.
class StartTests {
public:
    void build(std::vector<CollectionRun> const& runs, std::vector<Sentence*> const& sentences)
    {
        program_.clear();
        firsts_.clear();
        indexes_.clear();
        for (CollectionRun const& run : runs) {
            firsts_.push_back(static_cast<std::uint32_t>(program_.size()));
            indexes_.push_back(&run.index());
            run.index().append_start_test(program_);
        }
        words_ = (runs.size() + 63) / 64;
        always_.assign(words_, 0);
        marks_.assign(words_, 0);
        std::vector<std::uint32_t> labels;
        for_each_path(runs.size(), [&](std::uint32_t const* path, std::uint32_t length, std::size_t) {
            labels.insert(labels.end(), path, path + length);
        });
        std::sort(labels.begin(), labels.end());
        labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
        std::vector<std::uint32_t> held(labels.size(), 0);
        for (Sentence const* sentence : sentences) {
            for (std::uint32_t const id : sentence->ids) {
                auto const at = std::lower_bound(labels.begin(), labels.end(), id);
                if (at != labels.end() && *at == id) {
                    ++held[static_cast<std::size_t>(at - labels.begin())];
                }
            }
        }
        auto const how_often = [&](std::uint32_t label) {
            return held[static_cast<std::size_t>(std::lower_bound(labels.begin(), labels.end(), label) -
                                                 labels.begin())];
        };
        std::vector<std::pair<std::uint32_t, std::uint32_t>> filed; // (label, run)
        for_each_path(runs.size(), [&](std::uint32_t const* path, std::uint32_t length, std::size_t run) {
            if (length == 0) {
                always_[run / 64] |= std::uint64_t{1} << (run % 64);
                return;
            }
            std::uint32_t const* rarest = path;
            for (std::uint32_t n = 1; n < length; ++n) {
                if (how_often(path[n]) < how_often(*rarest)) {
                    rarest = path + n;
                }
            }
            filed.emplace_back(*rarest, static_cast<std::uint32_t>(run));
        });
        std::sort(filed.begin(), filed.end());
        filed.erase(std::unique(filed.begin(), filed.end()), filed.end());
        keys_.clear();
        first_.clear();
        runs_.clear();
        for (auto const& [label, run] : filed) {
            if (keys_.empty() || keys_.back() != label) {
                keys_.push_back(label);
                first_.push_back(static_cast<std::uint32_t>(runs_.size()));
            }
            runs_.push_back(run);
        }
        first_.push_back(static_cast<std::uint32_t>(runs_.size()));
        std::size_t slots = 16;
        while (slots < 2 * keys_.size()) {
            slots *= 2;
        }
        shift_ = 32;
        for (std::size_t n = slots; n > 1; n /= 2) {
            --shift_;
        }
        slots_.assign(slots, no_key);
        for (std::uint32_t key = 0; key < keys_.size(); ++key) {
            std::size_t slot = slot_of(keys_[key]);
            while (slots_[slot] != no_key) {
                slot = (slot + 1) & (slots_.size() - 1);
            }
            slots_[slot] = key;
        }
    }

    // Marks the runs whose test may hold for a sentence holding `ids`.
    void mark(IdSet const& ids)
    {
        std::copy(always_.begin(), always_.end(), marks_.begin());
        for (std::uint32_t const id : ids) {
            mark_filed(id);
        }
        seen_.assign(ids.begin(), ids.end());
    }
    // Whether `ids` changed since they were marked last (a rule's insertions
    // only add ids).
    bool grown(IdSet const& ids) const { return ids.size() != seen_.size(); }
    // Marks what the ids added since then name.
    void mark_grown(IdSet const& ids)
    {
        // Insertions add concept ids, which sort after the token ids: when
        // as many ids as before lie below the concept ids, they are the ones
        // seen before (the set only grows), and only the rest is compared.
        std::uint32_t const* id = ids.begin();
        auto seen = seen_.begin();
        std::uint32_t const* const concepts = std::lower_bound(ids.begin(), ids.end(), concept_id_flag);
        auto const seen_concepts = std::lower_bound(seen_.begin(), seen_.end(), concept_id_flag);
        bool const same_below = concepts - ids.begin() == seen_concepts - seen_.begin();
        if (same_below) {
            id = concepts;
            seen = seen_concepts;
        }
        for (; id != ids.end(); ++id) {
            while (seen != seen_.end() && *seen < *id) {
                ++seen;
            }
            if (seen == seen_.end() || *seen != *id) {
                mark_filed(*id);
            }
        }
        if (same_below) {
            seen_.erase(seen_concepts, seen_.end());
            seen_.insert(seen_.end(), concepts, ids.end());
        } else {
            seen_.assign(ids.begin(), ids.end());
        }
    }
    // The first marked run from `run` on (the number of runs when none).
    std::size_t next(std::size_t run) const
    {
        std::size_t word = run / 64;
        if (word >= words_) {
            return firsts_.size();
        }
        std::uint64_t bits = marks_[word] & (~std::uint64_t{0} << (run % 64));
        while (bits == 0) {
            if (++word == words_) {
                return firsts_.size();
            }
            bits = marks_[word];
        }
        return std::min(firsts_.size(), word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
    }
    template <typename Ids>
    bool may_start(std::size_t run, Ids const& ids) const
    {
        // The index is read for a test by the filter only.
        return StartLabelIndex::start_test(program_.data() + firsts_[run], ids,
                                           [&]() -> IdSet::Filter const& { return indexes_[run]->start_filter(); });
    }

private:
    static constexpr std::uint32_t no_key = ~std::uint32_t{0};
    // Calls `take(labels, length, run)` for each group of labels of which
    // the run's test needs one: each path (all its labels needed: the rarest
    // files it), each label of a list (any one: each files it), and one
    // empty group for a test that may hold for any sentence.
    template <typename Take>
    void for_each_path(std::size_t runs, Take&& take) const
    {
        for (std::size_t run = 0; run < runs; ++run) {
            StartLabelIndex::for_each_needed_group(
                program_.data() + firsts_[run],
                [&](std::uint32_t const* labels, std::uint32_t length) { take(labels, length, run); });
        }
    }
    std::size_t slot_of(std::uint32_t label) const { return (label * 0x9E3779B1u) >> shift_; }
    void mark_filed(std::uint32_t id)
    {
        for (std::size_t slot = slot_of(id);; slot = (slot + 1) & (slots_.size() - 1)) {
            std::uint32_t const key = slots_[slot];
            if (key == no_key) {
                return;
            }
            if (keys_[key] == id) {
                for (std::uint32_t n = first_[key]; n < first_[key + 1]; ++n) {
                    marks_[runs_[n] / 64] |= std::uint64_t{1} << (runs_[n] % 64);
                }
                return;
            }
        }
    }

    std::vector<std::uint32_t> program_;
    // Where each run's test begins in program_, and its index; apart, so
    // that the tests of a sentence's marked runs read 4 bytes each.
    std::vector<std::uint32_t> firsts_;
    std::vector<StartLabelIndex const*> indexes_;
    // The runs filed under keys_[k]: runs_[first_[k] .. first_[k + 1]);
    // slots_ finds k by label (open addressing).
    std::vector<std::uint32_t> keys_;
    std::vector<std::uint32_t> first_;
    std::vector<std::uint32_t> runs_;
    std::vector<std::uint32_t> slots_;
    std::uint32_t shift_ = 28;
    std::size_t words_ = 0;
    std::vector<std::uint64_t> always_; // runs marked for every sentence
    std::vector<std::uint64_t> marks_;  // the sentence's marked runs
    std::vector<std::uint32_t> seen_;   // the ids marked, ascending
};

bool runs_rules(RuleCollectionBase const& collection)
{
    return collection.kind == rule_collection_plain || collection.kind == rule_collection_priority_group;
}

// Whether the collections of one cluster may run sentence by sentence (all
// of them over the first sentence, then over the next) instead of
// collection by collection, with the same outcome: a rule reads and changes
// nothing but its own sentence unless a concept it makes runs a rule-language
// function or a concept definition (each may reach other sentences and the
// document's stores), and nothing reports the order of the work (a
// profiler, "rule_trigger"; the caller leaves out "insertion"). One sentence
// then stays in the cache for all collections instead of being read again
// for each.
bool sentence_by_sentence(Blackboard const& blackboard)
{
    return blackboard.profiler == nullptr && !blackboard.options.rule_trigger;
}
// The domain's part of it.
bool sentence_by_sentence(DomainFacade const& domain)
{
    if (!domain.concept_definitions.empty()) {
        return false;
    }
    for (auto const& [id, name] : domain.id_to_concept) {
        if (name.find("::") != std::string::npos || is_function(name)) {
            return false;
        }
    }
    return true;
}

// What match_ids makes for one domain and keeps from document to document
// on one thread: the runs of each cluster (collections run sentence by
// sentence) with their start tests, and the memory the runs share. A
// loaded domain does not change, so they are made at its first document.
struct DomainRuns {
    struct Cluster {
        std::vector<CollectionRun> runs;
        StartTests starts;
    };
    std::weak_ptr<DomainFacade const> domain;
    std::set<std::string> selection; // the clusters run (empty: all)
    bool by_sentence = false;        // sentence_by_sentence(domain), with the runs
    bool in_use = false;             // by a match_ids call of this thread
    RunMemory memory;
    std::vector<Cluster> clusters;  // in the order they run
    MatcherPool matchers;           // of the domain's rules
    ExecutorMemory executor_memory; // the executors' capture names and token index
    // What the runs were made from: the domain's concept definitions and
    // names (their counts), each collection with its start index, kind and
    // rule list. A domain changed in place (by hand, not by a loader)
    // is seen, and its runs and matchers are made again.
    std::vector<std::uintptr_t> made_from;

    // Calls `take(value)` for each value describing the domain's
    // collections, in order; stops at the first false.
    template <typename Take>
    static bool describe(DomainFacade const& facade, Take&& take)
    {
        auto const address = [](void const* item) { return reinterpret_cast<std::uintptr_t>(item); };
        if (!take(facade.concept_definitions.size()) || !take(facade.id_to_concept.size())) {
            return false;
        }
        for (auto const& [name, collection] : facade.collections) {
            if (!take(address(&collection)) || !take(address(collection.start_index.get())) ||
                !take(static_cast<std::uintptr_t>(collection.kind) * 2 + (collection.closes_namespace ? 1 : 0)) ||
                !take(address(collection.rules.data())) || !take(collection.rules.size())) {
                return false;
            }
        }
        return true;
    }
    bool made_from_domain(DomainFacade const& facade) const
    {
        auto kept = made_from.begin();
        return describe(facade, [&](std::uintptr_t value) { return kept != made_from.end() && *kept++ == value; }) &&
               kept == made_from.end();
    }
    void remember(DomainFacade const& facade)
    {
        made_from.clear();
        describe(facade, [&](std::uintptr_t value) {
            made_from.push_back(value);
            return true;
        });
    }
};

// The thread's kept runs of `domain` and `clusters` (made empty at their
// first use), or null when they are in use already (a call for the domain
// inside another).
DomainRuns* kept_runs(std::shared_ptr<DomainFacade> const& domain, std::set<std::string> const& clusters)
{
    // A few domains (a domain and its dependencies) take turns on a thread.
    constexpr std::size_t kept_domains = 8;
    thread_local std::vector<std::unique_ptr<DomainRuns>> kept;
    // A released domain's runs and matchers go at once, not when they are
    // pushed out.
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [](auto const& runs) { return runs->domain.expired() && !runs->in_use; }),
               kept.end());
    for (auto const& runs : kept) {
        if (runs->domain.lock() == domain && runs->selection == clusters) {
            return runs->in_use ? nullptr : runs.get();
        }
    }
    if (kept.size() >= kept_domains) {
        auto const idle = std::find_if(kept.begin(), kept.end(), [](auto const& runs) { return !runs->in_use; });
        if (idle == kept.end()) {
            return nullptr;
        }
        kept.erase(idle);
    }
    kept.push_back(std::make_unique<DomainRuns>());
    kept.back()->domain = domain;
    kept.back()->selection = clusters;
    return kept.back().get();
}

// Marks kept runs in use for as long as it lives.
class InUse {
public:
    explicit InUse(DomainRuns& runs) : runs_(runs) { runs_.in_use = true; }
    InUse(InUse const&) = delete;
    InUse& operator=(InUse const&) = delete;
    ~InUse()
    {
        runs_.in_use = false;
        runs_.executor_memory.positions.release_if_large();
    }

private:
    DomainRuns& runs_;
};

} // namespace

bool match_ids(Blackboard& blackboard, std::shared_ptr<DomainFacade> const& domain,
               RuleCollectionBase const& collection, IAddConcept& collector)
{
    if (blackboard.dbg_options["insertion"]) {
        std::cout << "Cluster: " << collection.name << ':' << collection.group << '\n' << dashes(37) << " \n";
    }
    auto const executor = create_matcher(blackboard, domain, collector);
    if (blackboard.annotations != nullptr) {
        match_rules_on_document(blackboard, collection, *blackboard.annotations, *executor);
    }
    return true;
}

bool match_ids(Blackboard& blackboard, std::shared_ptr<DomainFacade> const& domain,
               std::set<std::string> const& clusters)
{
    if (domain == nullptr) {
        raise("nox::match_ids needs a domain.");
    }
    if (blackboard.concept_collector == nullptr) {
        raise("nox::match_ids needs a document with a concept collector.");
    }
    bool const insertion = blackboard.dbg_options["insertion"];
    auto const executor = create_matcher(blackboard, domain, *blackboard.concept_collector);
    bool const anaphora = (domain->flags & domain_flag_anaphora) != 0 && blackboard.options.get_bool("anaphora", true);
    // Runs kept for the domain and clusters serve every call of this thread
    // for them.
    DomainRuns* runs_kept = kept_runs(domain, clusters);
    std::unique_ptr<DomainRuns> runs_made;
    if (runs_kept == nullptr) {
        runs_made = std::make_unique<DomainRuns>();
        runs_kept = runs_made.get();
    }
    InUse const in_use(*runs_kept);
    if (!runs_kept->made_from_domain(*domain)) {
        runs_kept->clusters.clear();
        runs_kept->matchers.clear();
        runs_kept->executor_memory.names = CaptureNames();
        runs_kept->by_sentence = sentence_by_sentence(*domain);
        runs_kept->remember(*domain);
    }
    executor->keep_matchers_in(&runs_kept->matchers);
    executor->keep_memory_in(&runs_kept->executor_memory);
    bool const by_sentence = !insertion && sentence_by_sentence(blackboard) && runs_kept->by_sentence;
    std::vector<Sentence*> sentences;
    if (blackboard.annotations != nullptr) {
        collect_sentences(*blackboard.annotations, sentences);
    }
    auto const selected = [&](std::string const& cluster) { return clusters.empty() || clusters.count(cluster) != 0; };
    DomainFacade::Collections const& collections = domain->collections;
    // The collections up to the one closing a cluster, then its actions.
    std::size_t cluster_number = 0;
    for (std::size_t first = 0; first < collections.size(); ++cluster_number) {
        std::size_t last = first;
        while (last + 1 < collections.size() && !collections[last].second.closes_namespace) {
            ++last;
        }
        if (by_sentence) {
            if (cluster_number == runs_kept->clusters.size()) {
                // Kept only once whole: a throw while it is made leaves
                // no half-made cluster to the thread's later calls.
                DomainRuns::Cluster made;
                for (std::size_t n = first; n <= last; ++n) {
                    RuleCollectionBase const& collection = collections[n].second;
                    if (selected(collections[n].first) && runs_rules(collection)) {
                        made.runs.emplace_back(collection, runs_kept->memory);
                    }
                }
                made.starts.build(made.runs, sentences);
                runs_kept->clusters.push_back(std::move(made));
            }
            std::vector<CollectionRun>& runs = runs_kept->clusters[cluster_number].runs;
            StartTests& starts = runs_kept->clusters[cluster_number].starts;
            // Nothing but the collector's insertions changes a sentence
            // here, and they leave its tokens and their ids as they are.
            SentenceIdBits& bits = runs_kept->memory.ids;
            for (Sentence* sentence : sentences) {
                executor->index_tokens_of(&sentence->annotations);
                IdSet const& ids = sentence->ids;
                ReadingIds const reading(bits, ids);
                starts.mark(ids);
                for (std::size_t r = starts.next(0); r < runs.size(); r = starts.next(r + 1)) {
                    if (!starts.may_start(r, bits)) {
                        continue;
                    }
                    if (r != 0) {
                        sentence->changed = false; // as the runs before left it
                    }
                    runs[r].run_started(*sentence, *executor);
                    if (starts.grown(ids)) {
                        starts.mark_grown(ids);
                        bits.sync();
                    }
                }
                if (!runs.empty()) {
                    sentence->changed = false; // as the runs leave it
                }
            }
            executor->index_tokens_of(nullptr);
        } else {
            for (std::size_t n = first; n <= last; ++n) {
                auto const& [cluster, collection] = collections[n];
                if (insertion) {
                    std::cout << "Cluster: " << domain->name() << ':' << cluster << ':' << collection.group << '\n'
                              << dashes(27) << '\n';
                }
                if (selected(cluster)) {
                    match_rules_on_document(blackboard, collection, sentences, *executor);
                }
            }
        }
        auto const& [cluster, collection] = collections[last];
        first = last + 1;
        if (!collection.closes_namespace || !selected(cluster)) {
            continue;
        }
        if (collection.cluster_id == anaphora_cluster && anaphora) {
            anaphora::apply(&blackboard);
        } else if (collection.cluster_id == instances_cluster && (domain->flags & domain_flag_instances) != 0) {
            instances::apply(&blackboard);
        }
        // The document's sentences as the steps left them.
        if (blackboard.annotations != nullptr) {
            collect_sentences(*blackboard.annotations, sentences);
        }
        apply_namespace_actions(collection.name, blackboard, domain);
        if (collection.cluster_id == entities_cluster && blackboard.annotations != nullptr) {
            fix_entities(*blackboard.annotations);
        }
    }
    apply_namespace_actions("last", blackboard, domain);
    return true;
}

std::shared_ptr<IExecuteCandidates> create_matcher(Blackboard& blackboard, std::shared_ptr<DomainFacade> const& domain,
                                                   IAddConcept& collector)
{
    if (domain == nullptr) {
        raise("nox::create_matcher needs a domain.");
    }
    return std::make_shared<ExecuteCandidates>(
        ExecuteCandidatesBase(&blackboard, domain, collector, blackboard.options.rule_trigger,
                              blackboard.options.rule_info, blackboard.profiler.get()));
}

void collect_sentences(AnnotationCollection const& document, std::vector<Sentence*>& sentences)
{
    sentences.clear();
    for (Annotation* annotation : document) {
        if (annotation->type == annotation_sentence) {
            sentences.push_back(static_cast<Sentence*>(annotation));
        }
    }
}

void match_rules_on_document(Blackboard const& blackboard, RuleCollectionBase const& collection,
                             std::vector<Sentence*> const& sentences, IExecuteCandidates& executor)
{
    if (blackboard.profiler != nullptr && !collection.rules.empty()) {
        blackboard.profiler->init(blackboard.current_domain.get(), collection);
    }
    if (!runs_rules(collection)) {
        return;
    }
    RunMemory memory;
    CollectionRun run(collection, memory);
    for (Sentence* sentence : sentences) {
        run(*sentence, executor);
    }
}

void match_rules_on_document(Blackboard const& blackboard, RuleCollectionBase const& collection,
                             AnnotationCollection const& document, IExecuteCandidates& executor)
{
    std::vector<Sentence*> sentences;
    collect_sentences(document, sentences);
    match_rules_on_document(blackboard, collection, sentences, executor);
}

void match_sentence(AnnotationCollection const& document, RuleCollectionBase const& collection,
                    IExecuteCandidates& executor, PerSentence const& per_sentence)
{
    for (Annotation* annotation : document) {
        if (annotation->type != annotation_sentence) {
            continue;
        }
        auto* const sentence = static_cast<Sentence*>(annotation);
        auto const run = [&](RuleCandidateCollectionBase&& remaining) {
            for (auto const& rule : collection.rules) {
                remaining.push_back(rule.get());
            }
            per_sentence(sentence, remaining, executor);
        };
        switch (collection.kind) {
        case rule_collection_plain:
            run(RuleCandidateCollection());
            break;
        case rule_collection_priority_group:
            run(PriorityGroupRuleCandidateCollection());
            break;
        }
    }
}

void run_sentence(Sentence* sentence, RuleCandidateCollectionBase& remaining, IExecuteCandidates& executor)
{
    if (sentence == nullptr) {
        return;
    }
    run_passes(*sentence, [&] {
        RuleCandidateCollectionBase candidates = remaining.get_candidates(sentence);
        executor(candidates, sentence->annotations);
        return true;
    });
}

} // namespace nox
