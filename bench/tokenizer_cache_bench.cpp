// Compiling a realistic tokenizer rule set (the rules of ICU's English word
// break iterator) against loading the same rules from the "_cache" file.

#include "engine/language_module_data.hpp"
#include "segmentation/tokenizer_cache.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>

#include <unicode/brkiter.h>
#include <unicode/rbbi.h>

#include <fstream>
#include <iostream>
#include <memory>

namespace {

// Returns the rule source as UTF-8, or an empty string when ICU cannot make the iterator. The cast
// relies on ICU's word instance being rule-based.
std::string english_word_rules()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> word(icu::BreakIterator::createWordInstance(icu::Locale("en"), status));
    std::string rules;
    if (U_SUCCESS(status)) {
        static_cast<icu::RuleBasedBreakIterator*>(word.get())->getRules().toUTF8String(rules);
    }
    return rules;
}

// `dir` must stay declared before `rules`, whose initialiser writes through it. Each benchmark
// makes its own RuleFile and so starts in a fresh folder.
struct RuleFile {
    velmor_test::TempDir dir;
    std::filesystem::path rules = dir.write("en.rules", english_word_rules());
};

void BM_CompileRules(benchmark::State& state)
{
    RuleFile file;
    // With a null buffer the stream fails its writes silently; setting the old buffer again also
    // clears that error state.
    std::streambuf* const console = std::cout.rdbuf(nullptr); // the "Optimizing ..." line
    for (auto _ : state) {
        // New in each iteration, so no compiled rules carry over.
        nox::LanguageModuleData data;
        nox::create_tokenizer_cache_file(file.rules, "en", data);
        benchmark::DoNotOptimize(data.tokenizer_rules);
    }
    // Needed before the function returns, as the benchmark report goes to std::cout as well.
    std::cout.rdbuf(console);
    state.counters["rule_bytes"] = static_cast<double>(std::filesystem::file_size(file.rules));
}
BENCHMARK(BM_CompileRules)->Unit(benchmark::kMillisecond);

void BM_LoadCachedRules(benchmark::State& state)
{
    RuleFile file;
    std::streambuf* const console = std::cout.rdbuf(nullptr);
    {
        // This untimed call meets a folder without a cache file and does the first-time work, so
        // the timed calls below find what it left there.
        nox::LanguageModuleData data;
        nox::check_tokenizer_cache_file(file.rules, "en", data);
    }
    std::cout.rdbuf(console);
    for (auto _ : state) {
        nox::LanguageModuleData data;
        nox::check_tokenizer_cache_file(file.rules, "en", data);
        benchmark::DoNotOptimize(data.tokenizer_rules);
    }
}
BENCHMARK(BM_LoadCachedRules)->Unit(benchmark::kMillisecond);

} // namespace
