// Tokens: the import of lookup answers into readings, in answers/s.

#include "document/annotation.hpp"
#include "segmentation/lookup_answers.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void AnswerImport(benchmark::State& state)
{
    std::vector<std::vector<std::string>> const answers{
        {"walk+V+Pres", "walk+Nn-Std+Sg"},  {"house+Nn-Std+Pl"}, {"#haus+Nn#tür+Nn"}, {"#+sep#$ab#ab+Part#fahren+V"},
        {"the+Det", "the+Adv", "the+Pron"}, {"#da+V#lo+Clit"},
    };
    nox::Token token("word", 0, 4);
    std::size_t imported = 0;
    for (auto _ : state) {
        for (auto const& list : answers) {
            nox::assign_afst_results_token_obj(&token, list);
            imported += list.size();
        }
        benchmark::DoNotOptimize(token.morph_data.data());
    }
    state.counters["answers/s"] = benchmark::Counter(static_cast<double>(imported), benchmark::Counter::kIsRate);
}
BENCHMARK(AnswerImport);

} // namespace
