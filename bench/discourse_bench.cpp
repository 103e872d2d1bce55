// The discourse passes over a document of 10,000 tokens: the first verses of
// the King James text (build/bench-data/kjv.txt, scripts/make-bench-data.sh),
// one sentence per verse, in a document of the test language. Each iteration
// lays out a fresh document and its concepts outside the timing, then times
// one pass, on one core:
//   Conjecture/N  N entries (the text's first distinct word pairs, each
//                 recorded through the conjecture collector at its first
//                 occurrence), then the lexicon built from them and run over
//                 the document, every occurrence inserted; N = 0 builds
//                 nothing. In tokens/s; counter: concepts marked.
//   Instances/500 500 Person mentions (two-word names with given and family
//                 parts, 50 distinct names) linked by the document's store,
//                 in mentions/s; counter: instances made.
//   Anaphora/200  200 anaphors (scope -2:0, two relevancy items) resolved
//                 against those Persons, in anaphors/s.
//   AnaphoraWindow/W  "John came. Then he left." repeated to 200 KB, a Person
//                 over every "John" and an anaphor (scope -W:0) over every
//                 "he": the cost of one pass for a narrow and a wide window,
//                 in anaphors/s.
//   AnaphoraWindowSized/window:W/kb:K/unmet:U  the same at K KB; U = 1: every
//                 Person male, every anaphor with the relevancy item
//                 gender:female:1, which no candidate meets.
//   AnaphoraWindowDefined/window:W/kb:K/definition:D  the same with U = 1, the
//                 domain defining Person: D = 1 attributes only
//                 (kind="human"); D = 2 also a trigger filtering values
//                 (qel::filter, concept "Person", gender "female") at every
//                 Person laid.
// The first three skip when the text is missing.

#include "document/blackboard.hpp"
#include "functions/anaphora.hpp"
#include "functions/conjecture.hpp"
#include "functions/rule_functions.hpp"
#include "functions/short_term_instances.hpp"
#include "runtime/add_concept.hpp"
#include "runtime/domain_facade.hpp"
#include "support/bench_domain.hpp"
#include "support/document_fixture.hpp"
#include "support/sentence_layout.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t document_tokens = 10000;

// The verses making up the first 10,000 tokens; empty without the text.
std::vector<std::vector<std::string>> const& verses()
{
    static std::vector<std::vector<std::string>> const taken = [] {
        std::ifstream in(std::filesystem::path(VELMOR_BENCH_DATA_DIR) / "kjv.txt", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::vector<std::vector<std::string>> all = velmor_test::verse_tokens(text.str());
        std::vector<std::vector<std::string>> kept;
        std::size_t tokens = 0;
        for (auto& verse : all) {
            if (tokens >= document_tokens) {
                break;
            }
            tokens += verse.size();
            kept.push_back(std::move(verse));
        }
        return kept;
    }();
    return taken;
}

bool is_word(std::string const& text)
{
    return !text.empty() && std::isalpha(static_cast<unsigned char>(text.front())) != 0;
}

// A fresh document of the verses, given its analyzer.
struct Document {
    Document()
    {
        velmor_test::lay_out_verses(*analysed.document->annotations, verses(), &analysed.document->sentence_index);
        for (nox::Annotation* top = analysed.document->annotations->head; top != nullptr; top = top->next) {
            sentences.push_back(static_cast<nox::Sentence*>(top));
            tokens.push_back(velmor_test::tokens_in(*sentences.back()));
        }
    }

    nox::Blackboard& document() { return *analysed.document; }

    nox::Concept* add(nox::IAddConcept& sink, std::size_t s, std::size_t first, std::size_t last,
                      std::string const& uri, std::string const& attributes = "")
    {
        nox::Annotation const* stop =
            last < tokens[s].size() ? static_cast<nox::Annotation*>(tokens[s][last]) : sentences[s]->annotations.tail;
        return sink(tokens[s][first], stop, uri, attributes, nullptr, "bench");
    }

    // Every adjacent pair of words as (sentence, first token), in text order.
    std::vector<std::pair<std::size_t, std::size_t>> word_pairs() const
    {
        std::vector<std::pair<std::size_t, std::size_t>> pairs;
        for (std::size_t s = 0; s < tokens.size(); ++s) {
            for (std::size_t t = 0; t + 1 < tokens[s].size(); ++t) {
                if (is_word(tokens[s][t]->literal) && is_word(tokens[s][t + 1]->literal)) {
                    pairs.emplace_back(s, t);
                }
            }
        }
        return pairs;
    }

    velmor_test::AnalysedDocument analysed{nlohmann::json::object(), nlohmann::json{{"instances", "Person"}}};
    std::vector<nox::Sentence*> sentences;
    std::vector<std::vector<nox::Token*>> tokens;
};

// 500 Person mentions over word pairs spread through the document, with
// given and family parts; the names cycle through 50 of the pairs' texts.
std::vector<nox::Concept*> add_persons(Document& doc, std::size_t count)
{
    auto const pairs = doc.word_pairs();
    std::vector<nox::Concept*> persons;
    nox::IAddConcept& sink = *doc.document().concept_collector;
    std::size_t const step = pairs.size() / count;
    for (std::size_t i = 0; i < count; ++i) {
        auto const [s, t] = pairs[i * step];
        persons.push_back(doc.add(sink, s, t, t + 2, "Person", i % 2 == 0 ? "@gender=male" : "@gender=female"));
        doc.add(sink, s, t, t + 1, "PersonGiv");
        doc.add(sink, s, t + 1, t + 2, "PersonFam");
    }
    return persons;
}

void Conjecture(benchmark::State& state)
{
    if (verses().empty()) {
        state.SkipWithError("no kjv.txt (scripts/make-bench-data.sh)");
        return;
    }
    auto const entries = static_cast<std::size_t>(state.range(0));
    std::size_t tokens = 0;
    std::size_t marked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<Document>();
        nox::Blackboard& document = doc->document();
        document.conjecture_collector = nox::create_conjecture_collector(document);
        std::set<std::string> seen;
        for (auto const& [s, t] : doc->word_pairs()) {
            if (seen.size() == entries) {
                break;
            }
            if (seen.insert(doc->tokens[s][t]->literal + " " + doc->tokens[s][t + 1]->literal).second) {
                doc->add(*document.conjecture_collector, s, t, t + 2, "Phrase");
            }
        }
        state.ResumeTiming();
        nox::apply_conjecture(document);
        state.PauseTiming();
        marked = 0;
        for (nox::Sentence* sentence : doc->sentences) {
            for (nox::Annotation* at : sentence->annotations) {
                marked += at->type == nox::annotation_concept && static_cast<nox::Concept*>(at)->uri == "Phrase";
            }
        }
        for (auto const& list : doc->tokens) {
            tokens += list.size();
        }
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.counters["marked"] = static_cast<double>(marked);
}

void Instances(benchmark::State& state)
{
    if (verses().empty()) {
        state.SkipWithError("no kjv.txt (scripts/make-bench-data.sh)");
        return;
    }
    auto const count = static_cast<std::size_t>(state.range(0));
    std::int64_t made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<Document>();
        add_persons(*doc, count);
        state.ResumeTiming();
        nox::instances::apply(&doc->document());
        state.PauseTiming();
        made = dynamic_cast<nox::instances::short_term::Store&>(*doc->document().instance_store).last_id();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["mentions/s"] =
        benchmark::Counter(static_cast<double>(count * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["instances"] = static_cast<double>(made);
}

void Anaphora(benchmark::State& state)
{
    if (verses().empty()) {
        state.SkipWithError("no kjv.txt (scripts/make-bench-data.sh)");
        return;
    }
    auto const count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<Document>();
        nox::Blackboard& document = doc->document();
        add_persons(*doc, 500);
        nox::IAddConcept& sink = *document.concept_collector;
        std::size_t added = 0;
        for (std::size_t s = 0; s < doc->tokens.size() && added < count; s += 2) {
            for (std::size_t t = 0; t < doc->tokens[s].size(); ++t) {
                std::string const& word = doc->tokens[s][t]->literal;
                if (word == "he" || word == "him" || word == "his") {
                    doc->add(sink, s, t, t + 1, nox::function_names::anaphora,
                             "@scope=-2:0;concept=Person;relevancy=gender:male:0.5;relevancy=number:sing:0.5");
                    ++added;
                    break;
                }
            }
        }
        nox::apply_delayed_functions(document);
        state.ResumeTiming();
        nox::anaphora::apply(&document);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["anaphors/s"] =
        benchmark::Counter(static_cast<double>(count * state.iterations()), benchmark::Counter::kIsRate);
}

// "John came. Then he left." repeated to `kilobytes` KB, one sentence per
// clause, with a Person over each "John" and an anaphor over each "he";
// `unmet`: every Person male, every anaphor asking for a female one.
struct Story {
    explicit Story(int window, std::size_t kilobytes = 200, bool unmet = false)
    {
        constexpr std::size_t unit = 25; // "John came. Then he left. "
        std::size_t const size = kilobytes * 1024;
        nox::Blackboard& document = *analysed.document;
        for (std::uint32_t base = 0; base + unit <= size; base += unit) {
            auto* const john = velmor_test::lay_out_sentence(
                *document.annotations,
                {{"John", base, base + 4}, {"came", base + 5, base + 9}, {".", base + 9, base + 10}},
                &document.sentence_index);
            auto* const he = velmor_test::lay_out_sentence(*document.annotations,
                                                           {{"Then", base + 11, base + 15},
                                                            {"he", base + 16, base + 18},
                                                            {"left", base + 19, base + 23},
                                                            {".", base + 23, base + 24}},
                                                           &document.sentence_index);
            persons.push_back(john);
            anaphors.push_back(he);
        }
        nox::IAddConcept& sink = *document.concept_collector;
        std::string const attributes =
            "@scope=-" + std::to_string(window) + ":0;concept=Person" + (unmet ? ";relevancy=gender:female:1" : "");
        std::string const person = unmet ? "@gender=male" : "";
        for (std::size_t i = 0; i < persons.size(); ++i) {
            auto const john = velmor_test::tokens_in(*persons[i]);
            sink(john[0], john[1], "Person", person, nullptr, "bench");
            auto const he = velmor_test::tokens_in(*anaphors[i]);
            sink(he[1], he[2], nox::function_names::anaphora, attributes, nullptr, "bench");
        }
        nox::apply_delayed_functions(document);
    }

    velmor_test::AnalysedDocument analysed;
    std::vector<nox::Sentence*> persons;
    std::vector<nox::Sentence*> anaphors;
};

// A domain defining Person (see AnaphoraWindowDefined); null for 0.
std::shared_ptr<nox::DomainFacade> defining(int definition)
{
    if (definition == 0) {
        return nullptr;
    }
    auto domain = std::make_shared<nox::DomainFacade>("defining");
    nox::ConceptDefinition& person = domain->concept_definitions["Person"];
    person.attributes.add("kind", "human");
    if (definition == 2) {
        person.functions.emplace_back(nox::function_names::filter,
                                      nox::AttributePairs{{"concept", "Person"}, {"gender", "female"}});
    }
    return domain;
}

void time_window(benchmark::State& state, int window, std::size_t kilobytes, bool unmet, int definition = 0)
{
    std::size_t resolved = 0;
    std::size_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto story = std::make_unique<Story>(window, kilobytes, unmet);
        // Set once the mentions are in place: only the pass lays defined
        // concepts.
        story->analysed.document->current_domain = defining(definition);
        count = story->anaphors.size();
        state.ResumeTiming();
        nox::anaphora::apply(story->analysed.document.get());
        state.PauseTiming();
        resolved = 0;
        for (nox::Sentence* sentence : story->anaphors) {
            for (nox::Annotation* at : sentence->annotations) {
                resolved += at->type == nox::annotation_concept && static_cast<nox::Concept*>(at)->uri == "Person";
            }
        }
        story.reset();
        state.ResumeTiming();
    }
    state.counters["anaphors/s"] =
        benchmark::Counter(static_cast<double>(count * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["resolved"] = static_cast<double>(resolved);
}

void AnaphoraWindow(benchmark::State& state)
{
    time_window(state, static_cast<int>(state.range(0)), 200, false);
}

void AnaphoraWindowSized(benchmark::State& state)
{
    time_window(state, static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)), state.range(2) != 0);
}

void AnaphoraWindowDefined(benchmark::State& state)
{
    time_window(state, static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)), true,
                static_cast<int>(state.range(2)));
}

} // namespace

// A fixed number of iterations: the count the library would choose from the
// timed part alone (0.01 ms for Conjecture/0) would lay out documents for
// hours untimed.
constexpr benchmark::IterationCount runs = 100;

BENCHMARK(Conjecture)->Arg(0)->Arg(100)->Arg(1000)->Iterations(runs)->Unit(benchmark::kMillisecond);
BENCHMARK(Instances)->Arg(500)->Iterations(runs)->Unit(benchmark::kMillisecond);
BENCHMARK(Anaphora)->Arg(200)->Iterations(runs)->Unit(benchmark::kMillisecond);
BENCHMARK(AnaphoraWindow)->Arg(2)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);
// Window, KB, whether a relevancy item no candidate meets is asked for.
BENCHMARK(AnaphoraWindowSized)
    ->ArgNames({"window", "kb", "unmet"})
    ->ArgsProduct({{2, 100000}, {50, 100, 200}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
// Window, KB, the definition of Person.
BENCHMARK(AnaphoraWindowDefined)
    ->ArgNames({"window", "kb", "definition"})
    ->ArgsProduct({{2, 100000}, {50, 100, 200, 400}, {1, 2}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
