// The lexicon stem checks on the English data of the set-up (build/languages,
// scripts/make-english.sh): a "stem" lexicon of 10,000 entries, the first
// distinct words of the King James Bible (build/bench-data), judged by the
// compile analyzer (no guesser, disambiguation or tagger), on one core.
//   StemCheck/Lexicon        the checker over every entry, diagnostics
//                            recorded: checked entries/s
//   StemCheck/Steps/N        where the time of one entry goes: 0 the
//                            analysis alone, 1 and the result JSON, 2 and
//                            its parse into the wrapper's model, 3 the whole
//                            verdict (is_valid_stem)
//   StemCheck/Compile/L      a whole compilation of the lexicon, without (0)
//                            and with (1) the language
// Rates are per CPU second of the one thread that does the work (the
// machines this runs on are shared). Every benchmark skips when the data are
// missing.

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/compile_driver.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/lexicon_checkers.hpp"
#include "compiler/driver/results.hpp"
#include "compiler/driver/stem_check.hpp"
#include "foundation/options.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path const data_folder = VELMOR_ENGLISH_DATA_DIR;
fs::path const text_file = fs::path(VELMOR_BENCH_DATA_DIR) / "kjv.txt";
constexpr std::size_t entry_count = 10000;

bool have_data()
{
    return fs::exists(data_folder / "english.language") && fs::exists(text_file);
}

// The first distinct words of the text, lower-cased, in text order.
std::vector<std::string> const& entries()
{
    static std::vector<std::string> const words = [] {
        std::vector<std::string> out;
        std::set<std::string> seen;
        std::ifstream in(text_file);
        std::string word;
        char c = 0;
        while (out.size() < entry_count && in.get(c)) {
            if (std::isalpha(static_cast<unsigned char>(c))) {
                word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                continue;
            }
            if (word.size() > 1 && seen.insert(word).second) {
                out.push_back(word);
            }
            word.clear();
        }
        return out;
    }();
    return words;
}

std::shared_ptr<nox::IOptions> compile_options(bool warnings)
{
    nlohmann::json options{{"language", "english"}, {"zorvik", data_folder.string()}};
    if (!warnings) {
        options["ignore_codes"] = "33";
    }
    return std::make_shared<nox::Options>(options);
}

#define REQUIRE_DATA(state)                                                                                            \
    if (!have_data()) {                                                                                                \
        (state).SkipWithError("no English data or text (scripts/make-english.sh, scripts/make-bench-data.sh)");        \
        return;                                                                                                        \
    }

void lexicon(benchmark::State& state)
{
    REQUIRE_DATA(state)
    nox::compiler::Blackboard blackboard(compile_options(true));
    blackboard.set_source_filename("bench.qel");
    nox::compiler::get_ctx().set_blackboard(&blackboard);
    nox::compiler::analytics::CheckLexiconStem check(blackboard);
    std::string const source = "x";
    nox::compiler::SourceIterator const position(source.cbegin());
    auto const& words = entries();
    for (auto _ : state) {
        blackboard.results = std::make_shared<nox::compiler::results::ApiErrorInfo>();
        for (auto const& word : words) {
            check(position, word, word);
        }
    }
    std::size_t messages = 0;
    for (auto const& [name, sink] : blackboard.results->sinks()) {
        messages += sink.size();
    }
    nox::compiler::get_ctx().set_blackboard(nullptr);
    state.counters["entries/s"] =
        benchmark::Counter(static_cast<double>(words.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["messages"] = static_cast<double>(messages);
}
BENCHMARK(lexicon)->Name("StemCheck/Lexicon")->Unit(benchmark::kMillisecond);

void steps(benchmark::State& state)
{
    REQUIRE_DATA(state)
    nox::compiler::Blackboard const blackboard(compile_options(false));
    auto const& analyzer = *blackboard.analyzer;
    auto const& words = entries();
    int const step = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (auto const& word : words) {
            if (step == 3) {
                auto const verdict = nox::compiler::analytics::is_valid_stem(analyzer, word);
                benchmark::DoNotOptimize(verdict.status);
                continue;
            }
            auto const result = velmor::analyzer::wrapper_nox_api_analyze_document(analyzer.engine(), analyzer,
                                                                                   word.data(), word.size(), {});
            if (step == 1) {
                nox_exception error = velmor::common::cleared_error();
                std::size_t length = 0;
                benchmark::DoNotOptimize(nox_api_get_result_json_buffer(result.handle(), &length, &error));
            } else if (step == 2) {
                benchmark::DoNotOptimize(result.parse_results(false));
            }
        }
    }
    state.counters["entries/s"] =
        benchmark::Counter(static_cast<double>(words.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(steps)->Name("StemCheck/Steps")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void compile(benchmark::State& state)
{
    REQUIRE_DATA(state)
    velmor_test::TempDir dir;
    velmor_test::TempDir out;
    std::string source = "lexicon:(input=\"stem\"){\n";
    for (auto const& word : entries()) {
        source += word + ",\n";
    }
    source += "x } = Word;\n";
    dir.write("words.qel", source);
    nlohmann::json request{{"domains", dir.path().string()},
                           {"output_file", (out.path() / "domain.dom").string()},
                           {"force", "true"},
                           {"threads", "1"},
                           {"ignore_codes", "33"}};
    if (state.range(0) != 0) {
        request["language"] = "english";
        request["zorvik"] = data_folder.string();
    }
    std::string const text = request.dump();
    for (auto _ : state) {
        auto const answer = nlohmann::json::parse(nox::compiler::build_domain(text));
        if (answer["return"] != true) {
            state.SkipWithError(answer.dump().c_str());
            return;
        }
    }
    state.counters["entries/s"] =
        benchmark::Counter(static_cast<double>(entries().size() + 1), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(compile)->Name("StemCheck/Compile")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
