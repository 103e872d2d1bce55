// The concept collector over analysed English: the first 256 KB of the King
// James text (build/bench-data) analysed with the English set-up data
// (build/languages) through the C interface, then on one core:
//   Pairs        an attribute-less concept over every two neighbouring tokens
//   Nested/N     over every third token, concepts of one URI one, two and
//                three tokens long at the same begin (each longer one marks
//                the shorter deleted); N = 1 with "match=shortest"
//   Attributes   the two-token concepts with three attribute pairs
//   SameSpan/N   N names over each span "the <next token>", as N rules
//                `<"the"> <>` make them: about 200,000 concepts whatever N,
//                so the time per concept stays flat when insertion costs the
//                same however many concepts already share the span
// in insertions per second, with the heap allocations per insertion. The
// concepts are removed between iterations, outside the timing. Skips when
// the data are missing.

#include "api/handles.hpp"
#include "bench/counted_allocations.hpp"
#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "nox_api.h"
#include "runtime/add_concept.hpp"
#include "support/c_api_fixture.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path const data_folder = VELMOR_ENGLISH_DATA_DIR;
constexpr std::size_t text_size = 256u << 10;

struct Span {
    nox::Annotation* first;
    nox::Annotation* last; // the annotation after the span
};

struct English {
    velmor_test::Handle engine;
    velmor_test::Handle analyzer;
    velmor_test::Handle result;
    std::string text;
    nox::Blackboard* document = nullptr;
    std::string failure;
    // Per sentence, its tokens in order and the annotation after the last.
    std::vector<std::vector<nox::Annotation*>> sentences;

    English()
    {
        if (!fs::exists(data_folder / "english.language")) {
            failure = "no English data (scripts/make-english.sh)";
            return;
        }
        std::ifstream in(fs::path(VELMOR_BENCH_DATA_DIR) / "kjv.txt");
        std::string line;
        while (text.size() < text_size && std::getline(in, line)) {
            text += line + "\n";
        }
        if (text.empty()) {
            failure = "no text (scripts/make-bench-data.sh)";
            return;
        }
        std::string const options =
            nlohmann::json{{"root_path", data_folder.string()}, {"zorvik", data_folder.string()}}.dump();
        nox_exception error = velmor_test::no_error();
        engine.reset(nox_api_get_engine(options.c_str(), options.size(), &error));
        char const language[] = R"({"language": "english"})";
        std::streambuf* const console = std::cout.rdbuf(nullptr); // the rules compiler's console line
        if (engine.get() != nullptr) {
            analyzer.reset(nox_api_get_analyzer(engine.get(), language, sizeof language - 1, &error));
        }
        std::cout.rdbuf(console);
        if (analyzer.get() != nullptr) {
            result.reset(nox_api_analyze_document(analyzer.get(), text.data(), text.size(), "{}", 2, &error));
        }
        if (error.code != 0 || result.get() == nullptr) {
            failure = velmor_test::message_of(error);
            return;
        }
        document = get_blackboard(result.get());
        for (nox::Annotation* s : *document->annotations) {
            auto& tokens = sentences.emplace_back();
            for (nox::Annotation* a : static_cast<nox::Sentence*>(s)->annotations) {
                if (a->type == nox::annotation_token) {
                    tokens.push_back(a);
                }
            }
            if (!tokens.empty()) {
                tokens.push_back(tokens.back()->next);
            }
        }
    }

    // Spans of `width` tokens starting every `step` tokens.
    std::vector<Span> spans(std::size_t width, std::size_t step) const
    {
        std::vector<Span> found;
        for (auto const& tokens : sentences) {
            for (std::size_t i = 0; i + width < tokens.size(); i += step) {
                found.push_back({tokens[i], tokens[i + width]});
            }
        }
        return found;
    }

    // Removes every concept but the sentences' own and the end markers
    // made for them, as a pass that destroys concepts does.
    void clear() const
    {
        ++document->concepts_removed;
        for (nox::Annotation* s : *document->annotations) {
            auto& list = static_cast<nox::Sentence*>(s)->annotations;
            nox::Annotation* sentence_concept = list.head;
            for (nox::Annotation* a = list.head->next; a != nullptr;) {
                nox::Annotation* const next = a->next;
                if (a->type == nox::annotation_concept) {
                    list.unlink(a);
                    delete a;
                } else if (a->type == nox::annotation_end) {
                    auto* marker = static_cast<nox::EndAnnotation*>(a);
                    if (static_cast<nox::Concept*>(sentence_concept)->end_marker == marker) {
                        marker->concepts.assign(1, sentence_concept);
                    } else {
                        list.unlink(a);
                        delete a;
                    }
                }
                a = next;
            }
        }
    }
};

English const& english()
{
    static English const data;
    return data;
}

template <typename Insert>
void run(benchmark::State& state, Insert const& insert)
{
    English const& data = english();
    if (!data.failure.empty()) {
        state.SkipWithError(data.failure.c_str());
        return;
    }
    nox::IAddConcept& collector = *data.document->concept_collector;
    std::size_t inserted = 0;
    std::uint64_t allocated = 0;
    for (auto _ : state) {
        std::uint64_t const before = allocations.load();
        inserted += insert(collector);
        allocated += allocations.load() - before;
        state.PauseTiming();
        data.clear();
        state.ResumeTiming();
    }
    state.counters["insertions/s"] = benchmark::Counter(static_cast<double>(inserted), benchmark::Counter::kIsRate);
    state.counters["allocs/insertion"] = inserted == 0 ? 0.0 : static_cast<double>(allocated) / inserted;
}

void Pairs(benchmark::State& state)
{
    std::vector<Span> const spans = english().spans(2, 1);
    run(state, [&](nox::IAddConcept& collector) {
        for (Span const& span : spans) {
            benchmark::DoNotOptimize(collector(span.first, span.last, "Pair", std::string(), nullptr, "1:1"));
        }
        return spans.size();
    });
}
BENCHMARK(Pairs)->Unit(benchmark::kMillisecond);

void Nested(benchmark::State& state)
{
    std::string const attributes = state.range(0) == 1 ? "@match=shortest" : "";
    std::vector<std::vector<Span>> widths;
    for (std::size_t width = 1; width <= 3; ++width) {
        widths.push_back(english().spans(width, 3));
    }
    run(state, [&](nox::IAddConcept& collector) {
        std::size_t count = 0;
        for (auto const& spans : widths) {
            for (Span const& span : spans) {
                benchmark::DoNotOptimize(collector(span.first, span.last, "Nest", attributes, nullptr, "1:1"));
            }
            count += spans.size();
        }
        return count;
    });
}
BENCHMARK(Nested)->ArgName("shortest")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void Attributes(benchmark::State& state)
{
    std::vector<Span> const spans = english().spans(2, 1);
    std::string const attributes = "@kind=pair;weight=2;source=bench";
    run(state, [&](nox::IAddConcept& collector) {
        for (Span const& span : spans) {
            benchmark::DoNotOptimize(collector(span.first, span.last, "Pair", attributes, nullptr, "1:1"));
        }
        return spans.size();
    });
}
BENCHMARK(Attributes)->Unit(benchmark::kMillisecond);

void SameSpan(benchmark::State& state)
{
    auto const names_per_span = static_cast<std::size_t>(state.range(0));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < names_per_span; ++i) {
        names.push_back("R" + std::to_string(i));
    }
    // The spans of "the" and the token after it, as many as keep the count
    // of concepts near 200,000.
    std::size_t const wanted = std::max<std::size_t>(1, (200u << 10) / names_per_span);
    std::vector<Span> spans;
    for (auto const& tokens : english().sentences) {
        for (std::size_t i = 0; i + 2 < tokens.size() && spans.size() < wanted; ++i) {
            if (static_cast<nox::Token const*>(tokens[i])->literal == "the") {
                spans.push_back({tokens[i], tokens[i + 2]});
            }
        }
    }
    run(state, [&](nox::IAddConcept& collector) {
        for (Span const& span : spans) {
            for (std::string const& name : names) {
                benchmark::DoNotOptimize(collector(span.first, span.last, name, std::string(), nullptr, "1:1"));
            }
        }
        return spans.size() * names.size();
    });
    state.counters["s/concept"] =
        benchmark::Counter(static_cast<double>(spans.size() * names.size() * state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SameSpan)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Arg(1600)->Arg(3200)->Unit(benchmark::kMillisecond);

} // namespace
