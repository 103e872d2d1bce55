// The tokenizer over about 10 MB of real English text (the King James Bible
// of the benchmark data, repeated; scripts/make-bench-data.sh), one line per
// sentence, in tokens/s and bytes/s:
//   IcuWordRules   ICU's own "en" word rules compiled as rules, so that every
//                  token's rule status is read and classified;
//   LocaleIterator ICU's "en" word instance (no statuses).
// And the import of lookup answers into readings, in answers/s.

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "engine/language_module_data.hpp"
#include "foundation/break_status.hpp"
#include "lookup/language_module.hpp"
#include "segmentation/lookup_answers.hpp"
#include "segmentation/tokenizer.hpp"
#include "support/document_fixture.hpp"

#include <benchmark/benchmark.h>

#include <unicode/brkiter.h>
#include <unicode/rbbi.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A lower limit of 10,485,760 bytes: text() appends whole copies of the file, so the result may
// exceed it by up to one copy.
constexpr std::size_t text_size = 10u << 20;

// Lines are offsets rather than pointers, so they stay right when the struct is moved and can
// serve directly as sentence positions.
struct Text {
    std::string bytes;
    std::vector<std::pair<std::size_t, std::size_t>> lines; // [begin, end)
};

// The text, or empty when the benchmark data are missing.
Text const& text()
{
    // Loaded once and shared by both tokenizer benchmarks. A file that cannot be opened or is
    // empty gives a Text without lines, which tokenize_text() reports as a skip.
    static Text const instance = [] {
        Text t;
        std::ifstream in(std::filesystem::path(VELMOR_BENCH_DATA_DIR) / "kjv.txt", std::ios::binary);
        if (!in) {
            return t;
        }
        std::ostringstream read;
        read << in.rdbuf();
        std::string const once = read.str();
        // Without this test an empty file would keep the loop below running for ever, as appending
        // it adds nothing.
        if (once.empty()) {
            return t;
        }
        while (t.bytes.size() < text_size) {
            t.bytes += once;
        }
        std::size_t begin = 0;
        while (begin < t.bytes.size()) {
            // find() gives npos when no newline is left, and min() turns that into the end of the
            // text. "ab\n\ncd" yields [0, 2) and [4, 6); the empty line between is dropped.
            std::size_t const end = std::min(t.bytes.find('\n', begin), t.bytes.size());
            if (end > begin) {
                t.lines.emplace_back(begin, end);
            }
            begin = end + 1;
        }
        return t;
    }();
    return instance;
}

// One engine for both tokenizer benchmarks, made on the first call, which comes before the timed
// loop.
velmor_test::LanguageEngine const& language_engine()
{
    static velmor_test::LanguageEngine const instance;
    return instance;
}

// Takes the rule source out of ICU's English word iterator and compiles it anew as a rule-based
// iterator. Returns null if the iterator cannot be made, is not rule-based, or its rules do not
// compile.
std::shared_ptr<nox::TokenizerFacade> icu_word_rules()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> word(icu::BreakIterator::createWordInstance(icu::Locale("en"), status));
    // A cast of a null pointer gives null, so the test below also catches a failed creation.
    auto const* const rules = dynamic_cast<icu::RuleBasedBreakIterator const*>(word.get());
    if (rules == nullptr) {
        return nullptr;
    }
    UParseError error;
    auto compiled = std::make_unique<icu::RuleBasedBreakIterator>(rules->getRules(), error, status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    auto facade = std::make_shared<nox::TokenizerFacade>();
    // Must come before the move, which leaves `compiled` null. Both members then refer to one
    // object: `iterator` owns it and `rules_iterator` only points to it, so replacing the first
    // makes the second dangle.
    facade->rules_iterator = compiled.get();
    facade->iterator = std::move(compiled);
    return facade;
}

// Sets only `iterator` and leaves `rules_iterator` as the facade made it, which is the difference
// from icu_word_rules(). Null on an ICU failure.
std::shared_ptr<nox::TokenizerFacade> locale_iterator()
{
    UErrorCode status = U_ZERO_ERROR;
    auto facade = std::make_shared<nox::TokenizerFacade>();
    facade->iterator.reset(icu::BreakIterator::createWordInstance(icu::Locale("en"), status));
    return U_FAILURE(status) ? nullptr : facade;
}

// The loop shared by both tokenizer benchmarks: each iteration tokenizes 2,000 lines, one sentence
// per line, and then frees them untimed.
void tokenize_text(benchmark::State& state, std::shared_ptr<nox::TokenizerFacade> const& facade)
{
    Text const& t = text();
    // This check must stay ahead of the loop, where the line number is taken modulo the number of
    // lines.
    if (t.lines.empty()) {
        state.SkipWithError("no benchmark text: cmake --build build --target bench-data");
        return;
    }
    if (facade == nullptr) {
        state.SkipWithError("ICU gave no word iterator");
        return;
    }
    // A document of the test language; the iterator under test replaces its own.
    auto const handle = language_engine().analyzer();
    auto const document = velmor_test::LanguageEngine::document(*handle);
    document->tokenizer = facade;
    // An optional currency sign, digits and an optional unit, as in "$20m" or "5kg". Both
    // benchmarks use the same pattern, so its cost is in both figures.
    document->measures = nox::Regex("(\\$|€|£)?([0-9]+)(kg|m|bn|k)?");

    std::size_t tokens = 0;
    std::size_t bytes = 0;
    // Kept across iterations: each round goes on where the last one stopped and wraps to the first
    // line after the last.
    std::size_t line = 0;
    constexpr std::size_t lines_per_round = 2000;
    for (auto _ : state) {
        for (std::size_t n = 0; n < lines_per_round; ++n, line = (line + 1) % t.lines.size()) {
            auto const [begin, end] = t.lines[line];
            // Allocated bare and handed over to the document's annotations; destroy_annotations()
            // below releases it. Its offsets count from the start of the whole text, not of the
            // line.
            auto* const sentence =
                new nox::Sentence(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end));
            // Comes before tokenize(), which is given only the document and the text range and so
            // has to find the sentence there.
            document->annotations->push_back(sentence);
            nox::tokenize(*document, t.bytes.data() + begin, t.bytes.data() + end);
            bytes += end - begin;
            for (nox::Annotation* a : sentence->annotations) {
                // A sentence can hold annotations of other types, so its size would not do as a
                // token count.
                tokens += a->type == nox::annotation_token ? 1 : 0;
            }
        }
        // Freeing the round's 2,000 sentences is kept out of the timing, and memory does not pile
        // up over the run.
        state.PauseTiming();
        nox::destroy_annotations(*document->annotations);
        state.ResumeTiming();
    }
    // `tokens` is already the total over all iterations, so this is a plain rate, unlike a count
    // for one iteration. The bytes are summed the same way and leave out the newlines.
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void IcuWordRules(benchmark::State& state)
{
    tokenize_text(state, icu_word_rules());
}
BENCHMARK(IcuWordRules)->Unit(benchmark::kMillisecond);

void LocaleIterator(benchmark::State& state)
{
    tokenize_text(state, locale_iterator());
}
BENCHMARK(LocaleIterator)->Unit(benchmark::kMillisecond);

void AnswerImport(benchmark::State& state)
{
    // Six lists with nine answers in all: single words with several readings, compounds split by
    // "#", and forms with a separator or clitic part.
    std::vector<std::vector<std::string>> const answers{
        {"walk+V+Pres", "walk+Nn-Std+Sg"},  {"house+Nn-Std+Pl"}, {"#haus+Nn#tür+Nn"}, {"#+sep#$ab#ab+Part#fahren+V"},
        {"the+Det", "the+Adv", "the+Pron"}, {"#da+V#lo+Clit"},
    };
    // One token takes all the lists in turn, so making tokens is not part of the figure.
    nox::Token token("word", 0, 4);
    std::size_t imported = 0;
    for (auto _ : state) {
        for (auto const& list : answers) {
            nox::assign_afst_results_token_obj(&token, list);
            // Counts the answers passed in, not the readings that come out of them.
            imported += list.size();
        }
        benchmark::DoNotOptimize(token.morph_data.items().data());
    }
    state.counters["answers/s"] = benchmark::Counter(static_cast<double>(imported), benchmark::Counter::kIsRate);
}
BENCHMARK(AnswerImport);

} // namespace
