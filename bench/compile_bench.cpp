// The domain builder's compile-time work, one core: registering token
// patterns (ids and token encoder paths) and storing the encoder, for 10,000
// distinct patterns; for contrast, the same patterns united with the encoder
// one at a time.

#include "compiler/builder/result_store.hpp"
#include "compiler/builder/token_encoder.hpp"
#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/domain_database.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "core-afst/src/builder.hpp"
#include "foundation/options.hpp"

#include "support/rule_tree.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using velmor_test::tree::token;
namespace node = nox::compiler::ast::node;

char const* const words[] = {"new",  "york",   "city",  "big",   "red",     "car",   "john",  "smith",
                             "bank", "museum", "river", "grand", "station", "north", "hotel", "art"};
constexpr std::uint32_t word_count = sizeof(words) / sizeof(words[0]);

// Distinct patterns of the kinds rules write: literals, stems with a part of
// speech, properties, character patterns with closures, lengths.
std::vector<node::RuleToken> patterns(std::size_t count)
{
    std::vector<node::RuleToken> made;
    made.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto const word = std::string(words[i % word_count]) + std::to_string(i / word_count);
        switch (i % 5) {
        case 0:
            made.push_back(token().literal(word));
            break;
        case 1:
            made.push_back(token().stem(word).pos(i % 2 ? "Nn" : "V"));
            break;
        case 2:
            made.push_back(token().literal(word).property("nf"));
            break;
        case 3:
            made.push_back(token().stem(word + "(s|es)?"));
            break;
        default:
            made.push_back(token().literal(word + "[:digit:]+").length(2, 40));
            break;
        }
    }
    return made;
}

void BM_RegisterAndStoreTokenPatterns(benchmark::State& state)
{
    auto const tokens = patterns(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        velmor_test::TempDir dir;
        nox::compiler::Blackboard blackboard(std::make_shared<nox::Options>());
        blackboard.options->add("update_lexicons", "none");
        nox::compiler::get_ctx().set_blackboard(&blackboard);
        blackboard.database =
            std::make_shared<nox::compiler::DomainDatabase>(blackboard, (dir.path() / "domain.dom").string(), 1, true);
        nox::compiler::ResultStore store(blackboard);
        state.ResumeTiming();

        for (auto const& pattern : tokens) {
            benchmark::DoNotOptimize(store.add_token(pattern));
        }
        store.finalize();

        state.PauseTiming();
        nox::compiler::get_ctx().set_blackboard(nullptr);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RegisterAndStoreTokenPatterns)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Each path built and united with the whole encoder as it comes.
void BM_UniteEachPathAtOnce(benchmark::State& state)
{
    auto const tokens = patterns(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        nox::afst::Builder builder;
        std::uint64_t id = 0;
        for (auto const& pattern : tokens) {
            nox::compiler::add_encoder_path(builder, pattern, ++id);
            builder.build(true);
            nox::compiler::unite_encoder_paths(builder, 0);
        }
        builder.build(true);
        benchmark::DoNotOptimize(builder.current);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UniteEachPathAtOnce)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
