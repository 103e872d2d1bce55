// The rule objects of a domain at run time, over a domain of 1,000 rules and
// 100,000 lexicon entries made from the King James Bible of the benchmark
// data (scripts/make-bench-data.sh; tests/support/bench_domain.hpp), compiled
// once, and a document of its first 4,000 verses whose tokens carry one
// reading each. On one core:
//   EncodeStream  clearing and writing the id stream of the whole document,
//                 in tokens/s; counters: allocations per token once the
//                 document has been encoded before (the id lists keep their
//                 memory), and the most checks one token's encoder walk used;
//   IsCandidate   every rule's candidate prefilter over every sentence, in
//                 tokens/s; counter: the hit rate (candidates per rule and
//                 sentence).

#include "compiler/driver/compile_driver.hpp"
#include "core-afst/src/files_store.hpp"
#include "document/annotation.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/id_stream.hpp"
#include "runtime/rule_interface.hpp"
#include "runtime/token_encoder.hpp"
#include "support/bench_domain.hpp"
#include "support/domain_sources.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

// Global operator new counts allocations and takes its memory from malloc;
// GCC cannot see that the replaced delete matches it.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Allocations of the whole program, counted while `counting` is set.
std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};

} // namespace

void* operator new(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

constexpr std::size_t document_verses = 4000;

struct Domain {
    std::string error;
    velmor_test::DomainSources sources;
    std::shared_ptr<nox::DomainFacade> facade = std::make_shared<nox::DomainFacade>("bench");
    std::vector<std::shared_ptr<nox::RuleInterface>> rules;
    nox::AnnotationCollection document;
    std::vector<nox::Sentence*> sentences;
    std::size_t tokens = 0;

    Domain()
    {
        std::vector<std::vector<std::string>> verses;
        error = velmor_test::compile_bench_domain(sources, VELMOR_BENCH_DATA_DIR, verses);
        if (!error.empty()) {
            return;
        }
        auto const db = sources.open();
        for (auto const& [key, attributes] : velmor_test::rule_rows(db)) {
            rules.push_back(nox::make_rule(db, key, attributes));
        }
        velmor_test::fill_encoder_and_concepts(*facade, db);
        std::vector<std::vector<std::string>> const text(
            verses.begin(), verses.begin() + static_cast<std::ptrdiff_t>(std::min(verses.size(), document_verses)));
        tokens = velmor_test::lay_out_verses(document, text);
        for (nox::Annotation* a = document.head; a != nullptr; a = a->next) {
            sentences.push_back(static_cast<nox::Sentence*>(a));
        }
        nox::encode_stream(document, *facade);
    }
    ~Domain() { nox::destroy_annotations(document); }
};

Domain& domain()
{
    static Domain instance;
    return instance;
}

void EncodeStream(benchmark::State& state)
{
    Domain& d = domain();
    if (!d.error.empty()) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    for (auto _ : state) {
        nox::clear_encoded_stream(d.document);
        nox::encode_stream(d.document, *d.facade);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * d.tokens));

    // Allocations of one more pass, after the id lists have their memory.
    allocations = 0;
    counting = true;
    nox::clear_encoded_stream(d.document);
    nox::encode_stream(d.document, *d.facade);
    counting = false;
    state.counters["allocs/token"] = static_cast<double>(allocations.load()) / static_cast<double>(d.tokens);

    // The most checks one token used.
    nox::idstrm::TokenEncoder encoder(*d.facade->encoder->prepared());
    std::size_t most = 0;
    std::size_t stopped = 0;
    for (nox::Sentence* sentence : d.sentences) {
        for (nox::Annotation* a = sentence->annotations.head; a != nullptr; a = a->next) {
            if (a->type == nox::annotation_token) {
                encoder.encode(*static_cast<nox::Token*>(a), nullptr);
                most = std::max(most, encoder.checks_used());
                stopped += encoder.stopped() ? 1 : 0;
            }
        }
    }
    state.counters["max_checks"] = static_cast<double>(most);
    state.counters["stopped_tokens"] = static_cast<double>(stopped);
    state.counters["tokens"] = static_cast<double>(d.tokens);
}
BENCHMARK(EncodeStream)->Unit(benchmark::kMillisecond);

void IsCandidate(benchmark::State& state)
{
    Domain& d = domain();
    if (!d.error.empty()) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    nox::clear_encoded_stream(d.document);
    nox::encode_stream(d.document, *d.facade);
    std::size_t candidates = 0;
    for (auto _ : state) {
        candidates = 0;
        for (nox::Sentence const* sentence : d.sentences) {
            for (auto const& rule : d.rules) {
                candidates += rule->is_candidate(sentence) ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(candidates);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * d.tokens));
    state.counters["hit_rate"] =
        static_cast<double>(candidates) / static_cast<double>(d.rules.size() * d.sentences.size());
    state.counters["rules"] = static_cast<double>(d.rules.size());
    state.counters["sentences"] = static_cast<double>(d.sentences.size());
}
BENCHMARK(IsCandidate)->Unit(benchmark::kMillisecond);

} // namespace
