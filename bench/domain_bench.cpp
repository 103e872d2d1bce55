// The domain pass over realistic text: the shared benchmark domain (1,000
// rules from the King James Bible's words and tags, 100,000 lexicon entries;
// tests/support/bench_domain.hpp), compiled and loaded once, applied to the
// first 4,000 verses of the King James Bible (Arg 0) and of the World
// English Bible (Arg 1), laid out with one reading per token. Laying out and
// encoding the document are not timed in the rule runs.
//
// Counters: tokens per second; allocations per token (as lookup_chain_bench
// counts them); concepts made per 1,000 tokens; the prefilter's hit rate
// (rules run per sentence over rules in the domain); passes per sentence; a
// digest of the concepts made, to compare the results of two builds.

#include "counted_allocations.hpp"

#include "document/blackboard.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/domain_loader.hpp"
#include "runtime/id_stream.hpp"
#include "runtime/lexicon_lookup.hpp"
#include "runtime/match_dispatch.hpp"
#include "runtime/matcher_interface.hpp"
#include "runtime/rule_candidates.hpp"
#include "runtime/rule_execution.hpp"
#include "support/bench_domain.hpp"
#include "support/document_fixture.hpp"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::size_t verse_count = 4000;

struct BenchDomain {
    BenchDomain()
    {
        std::vector<std::vector<std::string>> kjv;
        error = velmor_test::compile_bench_domain(sources, VELMOR_BENCH_DATA_DIR, kjv);
        if (!error.empty()) {
            return;
        }
        domain = std::make_shared<nox::DomainFacade>(sources.dom().string());
        nox::load_domain(*domain, {}, sources.dom().string());
        texts.push_back(first_verses(kjv));
        std::ifstream in(std::string(VELMOR_BENCH_DATA_DIR) + "/web.txt", std::ios::binary);
        std::ostringstream read;
        read << in.rdbuf();
        texts.push_back(first_verses(velmor_test::verse_tokens(read.str(), verse_count)));
        rules = static_cast<std::size_t>(nox::count_rule(*domain));
    }

    static std::vector<std::vector<std::string>> first_verses(std::vector<std::vector<std::string>> verses)
    {
        if (verses.size() > verse_count) {
            verses.resize(verse_count);
        }
        return verses;
    }

    std::string error;
    velmor_test::DomainSources sources;
    std::shared_ptr<nox::DomainFacade> domain;
    std::vector<std::vector<std::vector<std::string>>> texts;
    std::size_t rules = 0;
};

BenchDomain const& bench_domain()
{
    static BenchDomain const data;
    return data;
}

// A document of the test language holding the verses, indexed and encoded
// for the domain, as a domain application finds it.
struct VerseDocument {
    explicit VerseDocument(std::vector<std::vector<std::string>> const& verses)
    {
        nox::Blackboard& document = *analysed.document;
        tokens = velmor_test::lay_out_verses(*document.annotations, verses);
        for (auto const& verse : verses) {
            for (auto const& token : verse) {
                text += token;
                text += ' ';
            }
        }
        document.text = text.c_str();
        document.text_length = text.size();
        for (nox::Annotation* a : *document.annotations) {
            document.sentence_index.emplace_back(a->begin, nox::SentenceInfo(static_cast<nox::Sentence*>(a)));
        }
        nox::clear_encoded_stream(document);
        nox::encode_stream(document, bench_domain().domain);
        document.set_current_domain(bench_domain().domain);
    }
    ~VerseDocument() { analysed.document->text = nullptr; }

    std::size_t concepts() const
    {
        std::size_t n = 0;
        for (nox::Annotation* s : *analysed.document->annotations) {
            for (nox::Annotation* a : static_cast<nox::Sentence*>(s)->annotations) {
                n += a->type == nox::annotation_concept && static_cast<nox::Concept*>(a)->uri != "Sentence" &&
                     !static_cast<nox::Concept*>(a)->is_deleted();
            }
        }
        return n;
    }

    // A digest of the concepts in document order (name, span), to compare
    // the results of two builds: equal builds give equal digests.
    double digest() const
    {
        std::uint32_t hash = 2166136261u;
        auto const mix = [&hash](std::string const& bytes) {
            for (unsigned char const c : bytes) {
                hash = (hash ^ c) * 16777619u;
            }
        };
        for (nox::Annotation* s : *analysed.document->annotations) {
            for (nox::Annotation* a : static_cast<nox::Sentence*>(s)->annotations) {
                if (a->type == nox::annotation_concept && !static_cast<nox::Concept*>(a)->is_deleted()) {
                    mix(static_cast<nox::Concept*>(a)->uri + ':' + std::to_string(a->begin) + '-' +
                        std::to_string(a->end) + ';');
                }
            }
        }
        return static_cast<double>(hash);
    }

    velmor_test::AnalysedDocument analysed;
    std::string text;
    std::size_t tokens = 0;
};

// Counts the passes and the rules handed to the executor, passing them on.
class CountingExecutor : public nox::IExecuteCandidates {
public:
    explicit CountingExecutor(nox::IExecuteCandidates* inner) : inner_(inner) {}
    void operator()(nox::RuleCandidateCollectionBase& candidates,
                    nox::AnnotationCollection const& sentence_annotations) override
    {
        ++passes;
        rules += candidates.size();
        if (inner_ != nullptr) {
            (*inner_)(candidates, sentence_annotations);
        }
    }
    std::size_t passes = 0;
    std::size_t rules = 0;

private:
    nox::IExecuteCandidates* inner_;
};

// Runs the candidates' matchers (pooled, as rule execution keeps them) and
// inserts nothing: the prefilter and the matchers alone.
class MatchOnly : public nox::IExecuteCandidates {
public:
    void operator()(nox::RuleCandidateCollectionBase& candidates,
                    nox::AnnotationCollection const& sentence_annotations) override
    {
        for (nox::RuleInterface* rule : candidates) {
            auto& matcher = matchers_[rule];
            if (matcher == nullptr) {
                matcher = rule->get_matcher();
            }
            matcher->clear();
            if (candidates.kind == nox::rule_collection_plain) {
                matcher->match(nox::matcher::begin_position(sentence_annotations), nox::matcher::end_position());
            } else {
                for (auto p = nox::matcher::begin_position(sentence_annotations); *p != nullptr; ++p) {
                    matcher->match_location(p, nox::matcher::end_position(), true);
                }
            }
            matches += matcher->matches().size();
        }
    }
    std::size_t matches = 0;

private:
    std::unordered_map<nox::RuleInterface const*, std::shared_ptr<nox::matcher::MatcherInterface>> matchers_;
};

// What the timed passes over fresh documents made, summed over the iterations.
struct PassTotals {
    std::size_t tokens = 0;
    std::size_t concepts = 0;
    std::uint64_t allocated = 0;
    double digest = 0;
};

// Times `pass` over a freshly analysed document of `verses` per iteration;
// making the document and `prepare` are not timed.
template <class Pass, class Prepare = void (*)(nox::Blackboard&)>
PassTotals time_passes(
    benchmark::State& state, std::vector<std::vector<std::string>> const& verses, Pass pass,
    Prepare prepare = [](nox::Blackboard&) {})
{
    PassTotals totals;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<VerseDocument>(verses);
        prepare(*document->analysed.document);
        std::uint64_t const before = allocations.load();
        state.ResumeTiming();
        pass(*document->analysed.document);
        state.PauseTiming();
        totals.allocated += allocations.load() - before;
        totals.tokens += document->tokens;
        totals.concepts += document->concepts();
        totals.digest = document->digest();
        document.reset();
        state.ResumeTiming();
    }
    return totals;
}

void BM_DomainPass(benchmark::State& state)
{
    BenchDomain const& data = bench_domain();
    if (!data.error.empty()) {
        state.SkipWithError(data.error.c_str());
        return;
    }
    auto const& verses = data.texts[static_cast<std::size_t>(state.range(0))];
    auto const [tokens, concepts, allocated, digest] = time_passes(state, verses, [&](nox::Blackboard& document) {
        nox::match_ids(document, data.domain, nox::all_namespace_except_conjecture);
    });

    // One run more, counted: the rules each pass hands to the executor.
    VerseDocument counted(verses);
    nox::Blackboard& document = *counted.analysed.document;
    auto const executor = nox::create_matcher(document, data.domain, *document.concept_collector);
    CountingExecutor counting(executor.get());
    std::vector<nox::Sentence*> sentences;
    nox::collect_sentences(*document.annotations, sentences);
    for (auto const& [cluster, collection] : data.domain->collections) {
        nox::match_rules_on_document(document, collection, sentences, counting);
    }
    auto const sentence_count = static_cast<double>(verses.size());
    state.counters["tokens_per_s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.counters["allocs_per_token"] = static_cast<double>(allocated) / static_cast<double>(tokens);
    state.counters["concepts_per_1000_tokens"] = 1000.0 * static_cast<double>(concepts) / static_cast<double>(tokens);
    state.counters["rules_per_sentence"] = static_cast<double>(counting.rules) / sentence_count;
    state.counters["hit_rate"] = static_cast<double>(counting.rules) / sentence_count / static_cast<double>(data.rules);
    state.counters["executor_calls_per_sentence"] = static_cast<double>(counting.passes) / sentence_count;
    state.counters["allocs_per_concept"] = static_cast<double>(allocated) / static_cast<double>(concepts);
    state.counters["digest"] = digest;
}
BENCHMARK(BM_DomainPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Candidates and matching without insertion, over a document encoded once:
// what the prefilter, the start-label index and the matchers cost. It runs
// collection by collection, as a domain application does under a profiler,
// "rule_trigger" or "insertion", or for a domain with concept definitions
// or rule-language function concepts: each call makes its collection's run
// and candidate lists, and this executor its matchers, afresh, so the
// allocations counted come per collection and document, none per sentence.
// BM_DomainPass counts those of the usual path, whose runs and matchers stay
// from document to document.
void BM_CandidatesAndMatchers(benchmark::State& state)
{
    BenchDomain const& data = bench_domain();
    if (!data.error.empty()) {
        state.SkipWithError(data.error.c_str());
        return;
    }
    auto const& verses = data.texts[static_cast<std::size_t>(state.range(0))];
    VerseDocument document(verses);
    nox::Blackboard const& blackboard = *document.analysed.document;
    MatchOnly matching;
    std::vector<nox::Sentence*> sentences;
    nox::collect_sentences(*blackboard.annotations, sentences);
    auto const run = [&] {
        for (auto const& [cluster, collection] : data.domain->collections) {
            nox::match_rules_on_document(blackboard, collection, sentences, matching);
        }
    };
    run(); // warm: every matcher made
    std::size_t tokens = 0;
    std::uint64_t allocated = 0;
    matching.matches = 0;
    for (auto _ : state) {
        std::uint64_t const before = allocations.load();
        run();
        allocated += allocations.load() - before;
        tokens += document.tokens;
    }
    state.counters["tokens_per_s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.counters["allocs_per_token"] = static_cast<double>(allocated) / static_cast<double>(tokens);
    state.counters["matches_per_token"] = static_cast<double>(matching.matches) / static_cast<double>(tokens);
}
BENCHMARK(BM_CandidatesAndMatchers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The domain lexicon pass (one lexicon of 100,000 entries over the literal
// stream, concepts inserted), streams built inside the timing, as a domain
// application runs it.
void BM_LexiconPass(benchmark::State& state)
{
    BenchDomain const& data = bench_domain();
    if (!data.error.empty()) {
        state.SkipWithError(data.error.c_str());
        return;
    }
    auto const& verses = data.texts[static_cast<std::size_t>(state.range(0))];
    auto const [tokens, concepts, allocated, digest] = time_passes(
        state, verses, [&](nox::Blackboard& document) { nox::all_domains_lexicon_lookup(document); },
        [&](nox::Blackboard& document) {
            document.domains = {{"bench", data.domain}};
        });
    state.counters["digest"] = digest;
    state.counters["tokens_per_s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.counters["allocs_per_token"] = static_cast<double>(allocated) / static_cast<double>(tokens);
    state.counters["concepts_per_1000_tokens"] = 1000.0 * static_cast<double>(concepts) / static_cast<double>(tokens);
}
BENCHMARK(BM_LexiconPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Clearing and encoding the id stream of the document for the domain.
void BM_EncodeForDomain(benchmark::State& state)
{
    BenchDomain const& data = bench_domain();
    if (!data.error.empty()) {
        state.SkipWithError(data.error.c_str());
        return;
    }
    VerseDocument document(data.texts[static_cast<std::size_t>(state.range(0))]);
    std::size_t tokens = 0;
    for (auto _ : state) {
        nox::clear_encoded_stream(*document.analysed.document);
        nox::encode_stream(*document.analysed.document, data.domain);
        tokens += document.tokens;
    }
    state.counters["tokens_per_s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeForDomain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
