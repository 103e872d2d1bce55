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
#include "runtime/match_dispatch.hpp"
#include "runtime/rule_candidates.hpp"

#include <iostream>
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
};

// One collection over the sentences of one document, with the record of the
// rules that ran.
class CollectionRun {
public:
    CollectionRun(RuleCollectionBase const& collection, RunMemory& memory)
        : collection_(&collection), memory_(&memory),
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
        ++serial_;
        bool const plain = collection_->kind == rule_collection_plain;
        RuleCandidateCollectionBase& candidates = memory_->candidates;
        std::vector<std::uint32_t>& positions = memory_->positions;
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
            candidates.kind = collection_->kind;
            index_->rules_for(sentence.ids, positions);
            for (std::uint32_t const position : positions) {
                if (plain && ran_[position] == serial_) {
                    continue;
                }
                RuleInterface* const rule = collection_->rules[position].get();
                if (index_->has_path(position) ? index_->path_holds(position, sentence.ids)
                                               : rule->is_candidate(&sentence)) {
                    candidates.push_back(rule);
                    if (plain) {
                        ran_[position] = serial_;
                    }
                }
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
    RuleCollectionBase const* collection_;
    RunMemory* memory_;
    std::shared_ptr<StartLabelIndex const> owned_index_; // when the loader made none
    StartLabelIndex const* index_;
    // The sentence in which each rule ran last (plain collections).
    std::vector<std::uint32_t> ran_;
    std::uint32_t serial_ = 0;
};

// The start tests of a cluster's runs in one array, in run order: a sentence
// asks every run whether it may start, and the hundreds of small collections
// of a domain would otherwise each be read from their own memory.
class StartTests {
public:
    void build(std::vector<CollectionRun> const& runs)
    {
        program_.clear();
        tests_.clear();
        for (CollectionRun const& run : runs) {
            tests_.push_back({&run.index(), program_.size()});
            run.index().append_start_test(program_);
        }
    }
    bool may_start(std::size_t run, IdSet const& ids) const
    {
        return tests_[run].index->start_test(program_.data() + tests_[run].first, ids);
    }

private:
    struct Test {
        StartLabelIndex const* index; // read only for a test by the filter
        std::size_t first;            // in program_
    };
    std::vector<std::uint32_t> program_;
    std::vector<Test> tests_;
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
bool sentence_by_sentence(Blackboard const& blackboard, DomainFacade const& domain)
{
    if (blackboard.profiler != nullptr || blackboard.options.rule_trigger || !domain.concept_definitions.empty()) {
        return false;
    }
    for (auto const& [id, name] : domain.id_to_concept) {
        if (name.find("::") != std::string::npos || is_function(name)) {
            return false;
        }
    }
    return true;
}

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
    bool const by_sentence = !insertion && sentence_by_sentence(blackboard, *domain);
    std::vector<Sentence*> sentences;
    if (blackboard.annotations != nullptr) {
        collect_sentences(*blackboard.annotations, sentences);
    }
    auto const selected = [&](std::string const& cluster) { return clusters.empty() || clusters.count(cluster) != 0; };
    DomainFacade::Collections const& collections = domain->collections;
    std::vector<CollectionRun> runs;
    StartTests starts;
    RunMemory memory;
    // The collections up to the one closing a cluster, then its actions.
    for (std::size_t first = 0; first < collections.size();) {
        std::size_t last = first;
        while (last + 1 < collections.size() && !collections[last].second.closes_namespace) {
            ++last;
        }
        if (by_sentence) {
            runs.clear();
            for (std::size_t n = first; n <= last; ++n) {
                RuleCollectionBase const& collection = collections[n].second;
                if (selected(collections[n].first) && runs_rules(collection)) {
                    runs.emplace_back(collection, memory);
                }
            }
            // Nothing but the collector's insertions changes a sentence
            // here, and they leave its tokens and their ids as they are.
            starts.build(runs);
            for (Sentence* sentence : sentences) {
                executor->index_tokens_of(&sentence->annotations);
                for (std::size_t r = 0; r < runs.size(); ++r) {
                    if (starts.may_start(r, sentence->ids)) {
                        runs[r].run_started(*sentence, *executor);
                    } else {
                        sentence->changed = false; // as the run leaves it
                    }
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
