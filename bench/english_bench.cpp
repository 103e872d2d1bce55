// The English language data of the set-up (build/languages,
// scripts/make-english.sh) over the King James Bible (build/bench-data):
//   Load/cached     an engine and English analyzer made through the C
//                   interface, tokenizer rules read from their cache
//                   (resident memory growth of the first load as a counter:
//                   run it alone for a cold figure)
//   Load/compiled   the same with the rules compiled (no cache)
//   Engines/N       N engines in one process, each with an English analyzer
//                   that has analysed one sentence: resident memory growth
//                   in all and per engine (run each N alone for a cold
//                   figure: later runs reuse memory freed before).
//   Analysis/N      one document of the first 4 MB of the text, one verse per
//                   sentence, through the steps themselves: 0 tokenizer; 1
//                   and the lexicon lookup (guesser for words the lexicon
//                   lacks); 2 and the HMM tagger; in tokens/s and bytes/s on
//                   one core.
//   Api/N           the whole text, one document per chapter, analysed
//                   through the C interface and released: 0 without
//                   disambiguation and tagging ("disambiguate", "hmm"
//                   false); 1 without tagging; 2 everything; 3 everything and
//                   the result JSON. Tokens/s and bytes/s of CPU time, of
//                   an analyzer that has been through the other text once
//                   (a stream's steady state without the timed words).
//   ApiFirst/N      Api/N/3 on a new engine each time: the first pass.
//   ApiDomain/N     Api/2 on text N and then the benchmark domain of the
//                   runtime benchmarks (tests/support/bench_domain.hpp: 1,000
//                   rules, 100,000 lexicon entries, compiled once, untimed)
//                   applied to each result through nox_api_domain_process;
//                   compare with Api/N/2 (warmed alike). Its counters
//                   "domain_tokens/s" and "domain_seconds" time the domain
//                   step alone (lexicons, encoding, rules, marks).
//   ApiThreads      the first 1 MB of chapters on each of 1, 2, 4 and 8
//                   threads sharing one engine (one analyzer each), tokens/s
//                   of wall time over all threads.
// Every benchmark skips when the data are missing.

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "engine/engine.hpp"
#include "foundation/options.hpp"
#include "lookup/morph_data_descriptor.hpp"
#include "nox_api.h"
#include "segmentation/hmm_tagger.hpp"
#include "segmentation/lookup_answers.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/tokenizer.hpp"
#include "support/bench_domain.hpp"
#include "support/c_api_fixture.hpp"
#include "support/document_fixture.hpp"
#include "support/sentence_layout.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path const data_folder = VELMOR_ENGLISH_DATA_DIR;
constexpr std::size_t text_size = 4u << 20;

using Range = std::pair<std::size_t, std::size_t>; // [begin, end)

struct Text {
    std::string bytes;
    std::vector<Range> verses;
    std::vector<Range> chapters; // a chapter's verses, one a line
};

char const* const text_files[] = {"kjv.txt", "web.txt"};

// The verses of a text (0 the KJV, 1 the WEB) without their verse numbers,
// one a line, grouped by chapter; empty when the benchmark data are missing.
Text read_text(char const* file)
{
    Text t;
    std::ifstream in(fs::path(VELMOR_BENCH_DATA_DIR) / file);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t at = line.find_first_not_of(' ');
        if (at == std::string::npos) {
            continue;
        }
        if (line[at] < '0' || line[at] > '9') { // "Genesis 1": a chapter begins
            t.chapters.emplace_back(t.bytes.size(), t.bytes.size());
            continue;
        }
        if (t.chapters.empty()) {
            t.chapters.emplace_back(0, 0);
        }
        at = line.find(' ', at) + 1;
        t.verses.emplace_back(t.bytes.size(), t.bytes.size() + line.size() - at);
        t.bytes += line.substr(at) + "\n";
        t.chapters.back().second = t.bytes.size();
    }
    return t;
}

Text const& text(int which = 0)
{
    if (which == 0) {
        static Text const kjv = read_text(text_files[0]);
        return kjv;
    }
    static Text const web = read_text(text_files[1]);
    return web;
}

// The first verses up to text_size bytes.
std::vector<Range> first_verses()
{
    std::vector<Range> verses;
    for (Range const& verse : text().verses) {
        if (verse.second > text_size) {
            break;
        }
        verses.push_back(verse);
    }
    return verses;
}

bool have_data(int which = 0)
{
    return fs::exists(data_folder / "english.language") && !text(which).chapters.empty();
}

std::shared_ptr<nox::Engine> make_engine(fs::path const& folder)
{
    return std::make_shared<nox::Engine>(
        std::make_shared<nox::Options>(nlohmann::json{{"root_path", folder.string()}, {"zorvik", folder.string()}}));
}

std::shared_ptr<nox::api::Analyzer> english_analyzer(std::shared_ptr<nox::Engine> const& engine)
{
    auto const options = std::make_shared<nox::Options>(nlohmann::json{{"language", "english"}});
    std::streambuf* const console = std::cout.rdbuf(nullptr); // the rules compiler's console line
    auto module = engine->get_language_module(options);
    std::cout.rdbuf(console);
    return std::make_shared<nox::api::Analyzer>(engine, module, options);
}

// An engine and an English analyzer made through the C interface; both
// released at the end.
struct ApiEnglish {
    velmor_test::Handle engine;
    velmor_test::Handle analyzer;
    std::string failure;

    explicit ApiEnglish(fs::path const& folder)
    {
        std::string const options = nlohmann::json{{"root_path", folder.string()}, {"zorvik", folder.string()}}.dump();
        nox_exception error = velmor_test::no_error();
        engine.reset(nox_api_get_engine(options.c_str(), options.size(), &error));
        if (engine.get() != nullptr) {
            char const language[] = R"({"language": "english"})";
            std::streambuf* const console = std::cout.rdbuf(nullptr); // the rules compiler's console line
            analyzer.reset(nox_api_get_analyzer(engine.get(), language, sizeof language - 1, &error));
            std::cout.rdbuf(console);
        }
        if (error.code != 0) {
            failure = velmor_test::message_of(error);
        }
    }
};

long resident_kb()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void Load(benchmark::State& state)
{
    if (!fs::exists(data_folder / "english.language")) {
        state.SkipWithError("no English data (scripts/make-english.sh)");
        return;
    }
    bool const cached = state.range(0) == 1;
    velmor_test::TempDir copy;
    fs::path const folder = cached ? data_folder : copy.path();
    if (!cached) {
        fs::copy(data_folder, folder, fs::copy_options::recursive);
    }
    // Of the process's first load: later ones reuse memory freed before.
    static long growth = -1;
    for (auto _ : state) {
        if (!cached) {
            state.PauseTiming();
            fs::remove(folder / "english.rules_cache");
            state.ResumeTiming();
        }
        long const before = resident_kb();
        ApiEnglish const english(folder);
        if (growth < 0) {
            growth = resident_kb() - before;
        }
        if (english.analyzer.get() == nullptr) {
            state.SkipWithError(english.failure.c_str());
            break;
        }
    }
    state.counters["resident_kB"] = static_cast<double>(growth);
}
BENCHMARK(Load)->ArgName("cached")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void Engines(benchmark::State& state)
{
    if (!fs::exists(data_folder / "english.language")) {
        state.SkipWithError("no English data (scripts/make-english.sh)");
        return;
    }
    auto const count = static_cast<std::size_t>(state.range(0));
    static char const sentence[] = "The engines share what they read from the language folder.";
    long growth = 0;
    for (auto _ : state) {
        long const before = resident_kb();
        std::vector<std::unique_ptr<ApiEnglish>> engines;
        for (std::size_t i = 0; i < count; ++i) {
            engines.push_back(std::make_unique<ApiEnglish>(data_folder));
            if (engines.back()->analyzer.get() == nullptr) {
                state.SkipWithError(engines.back()->failure.c_str());
                return;
            }
            nox_exception error = velmor_test::no_error();
            velmor_test::Handle const result(nox_api_analyze_document(engines.back()->analyzer.get(), sentence,
                                                                      sizeof sentence - 1, nullptr, 0, &error));
            if (error.code != 0) {
                state.SkipWithError(velmor_test::message_of(error).c_str());
                return;
            }
        }
        growth = resident_kb() - before;
    }
    state.counters["resident_kB"] = static_cast<double>(growth);
    state.counters["per_engine_kB"] = static_cast<double>(growth) / static_cast<double>(count);
}
BENCHMARK(Engines)->Arg(1)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

void Analysis(benchmark::State& state)
{
    Text const& t = text();
    if (!have_data()) {
        state.SkipWithError("no English data or text (scripts/make-english.sh, scripts/make-bench-data.sh)");
        return;
    }
    std::vector<Range> const verses = first_verses();
    int const stages = static_cast<int>(state.range(0));
    auto const engine = make_engine(data_folder);
    auto const handle = english_analyzer(engine);
    std::size_t tokens = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = velmor_test::LanguageEngine::document(*handle);
        document->set_analyzer(handle->analyzer);
        state.ResumeTiming();
        for (auto const& [from, to] : verses) {
            auto* const sentence = new nox::Sentence(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to));
            document->annotations->push_back(sentence);
            nox::tokenize(*document, t.bytes.data() + from, t.bytes.data() + to);
            if (stages < 1) {
                continue;
            }
            for (nox::Annotation* annotation : sentence->annotations) {
                if (annotation->type != nox::annotation_token) {
                    continue;
                }
                auto* const token = static_cast<nox::Token*>(annotation);
                ++tokens;
                if ((token->flags & (nox::token_flag::no_lookup | nox::token_flag::readings_fixed)) != 0 ||
                    !token->morph_data.empty()) {
                    continue;
                }
                std::vector<std::string> answers = document->lookup_chain->lookup(token->literal);
                if (answers.empty()) {
                    answers = document->lookup_chain->guess(token->literal);
                }
                nox::assign_afst_results_token_obj(token, answers);
            }
        }
        if (stages >= 2) {
            nox::core::hmm::execute(*document);
        }
        state.PauseTiming();
        if (stages < 1) {
            for (nox::Annotation* annotation : *document->annotations) {
                if (annotation->type == nox::annotation_sentence) {
                    tokens += velmor_test::tokens_in(*static_cast<nox::Sentence*>(annotation)).size();
                }
            }
        }
        document.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * verses.back().second));
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(Analysis)->ArgName("stages")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Document options of the C interface runs by the steps they leave out.
char const* const api_options[] = {R"({"disambiguate": "false", "hmm": "false"})", R"({"hmm": "false"})", ""};

// The tokens of each chapter's result (counted once: the JSON is not part of
// the figures), or an error text.
struct Chapters {
    std::vector<std::size_t> tokens;
    std::string failure;
};

Chapters count_chapter_tokens(nox_object* analyzer, int which)
{
    Chapters made;
    Text const& t = text(which);
    for (auto const& [from, to] : t.chapters) {
        nox_exception error = velmor_test::no_error();
        velmor_test::Handle result(
            nox_api_analyze_document(analyzer, t.bytes.data() + from, to - from, nullptr, 0, &error));
        std::size_t length = 0;
        char const* json = nox_api_get_result_json_buffer(result.get(), &length, &error);
        if (error.code != 0) {
            made.failure = velmor_test::message_of(error);
            break;
        }
        std::size_t count = 0;
        nlohmann::json const tree = nlohmann::json::parse(json, json + length);
        for (auto const& sentence : tree.at("sentences")) {
            for (auto const& annotation : sentence.at(3)) {
                count += annotation.at(0).get<int>() == 3 ? 1 : 0; // a token
            }
        }
        made.tokens.push_back(count);
    }
    return made;
}

Chapters const& chapter_tokens(nox_object* analyzer, int which = 0)
{
    if (which == 0) {
        static Chapters const kjv = count_chapter_tokens(analyzer, 0);
        return kjv;
    }
    static Chapters const web = count_chapter_tokens(analyzer, 1);
    return web;
}

// Analyses the chapters [0, last) and releases each result; false on an
// error (reported to `state`).
bool analyse_chapters(benchmark::State& state, nox_object* analyzer, Text const& t, std::size_t last,
                      char const* options, bool with_json, nox_object* domain = nullptr,
                      std::chrono::steady_clock::duration* in_domain = nullptr)
{
    for (std::size_t chapter = 0; chapter < last; ++chapter) {
        auto const [from, to] = t.chapters[chapter];
        nox_exception error = velmor_test::no_error();
        nox_object* result = nox_api_analyze_document(analyzer, t.bytes.data() + from, to - from, options, 0, &error);
        if (domain != nullptr && result != nullptr && error.code == 0) {
            auto const start = std::chrono::steady_clock::now();
            nox_api_domain_process(domain, result, &error);
            if (in_domain != nullptr) {
                *in_domain += std::chrono::steady_clock::now() - start;
            }
        }
        if (with_json && result != nullptr) {
            std::size_t length = 0;
            benchmark::DoNotOptimize(nox_api_get_result_json_buffer(result, &length, &error));
        }
        if (result != nullptr) {
            nox_api_dec_ref(result, &error);
        }
        if (error.code != 0) {
            state.SkipWithError(velmor_test::message_of(error).c_str());
            return false;
        }
    }
    return true;
}

// The tokens of text `which`, counted on an engine of its own, so that a
// timed engine has met no text but its warm-up
// (`fallback` counts them when no other engine can be made).
Chapters const& counted_apart(nox_object* fallback, int which)
{
    static bool counted[2] = {};
    if (!counted[which]) {
        counted[which] = true;
        ApiEnglish const counting(data_folder);
        return chapter_tokens(counting.analyzer.get() != nullptr ? counting.analyzer.get() : fallback, which);
    }
    return chapter_tokens(fallback, which);
}

// One untimed pass over the other text (the same one when the other is
// missing) warms what an analyzer and a domain keep across documents (the
// language's walk memo, the readings made of its answers, the domain's
// memos and the pages of the networks), as a stream of documents would,
// without having met the timed text's words. ApiFirst times a new engine.
bool warm_up(benchmark::State& state, nox_object* analyzer, int which, char const* options, bool with_json,
             nox_object* domain = nullptr)
{
    int const other = have_data(1 - which) ? 1 - which : which;
    return analyse_chapters(state, analyzer, text(other), text(other).chapters.size(), options, with_json, domain);
}

// Bytes and tokens per second of all the chapters of text `which`.
void report_rates(benchmark::State& state, Chapters const& counted, int which)
{
    std::size_t tokens = 0;
    for (std::size_t count : counted.tokens) {
        tokens += count;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text(which).bytes.size()));
    state.counters["tokens/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * tokens), benchmark::Counter::kIsRate);
}

void Api(benchmark::State& state)
{
    int const which = static_cast<int>(state.range(0));
    if (!have_data(which)) {
        state.SkipWithError("no English data or text (scripts/make-english.sh, scripts/make-bench-data.sh)");
        return;
    }
    ApiEnglish const english(data_folder);
    if (english.analyzer.get() == nullptr) {
        state.SkipWithError(english.failure.c_str());
        return;
    }
    Chapters const& counted = counted_apart(english.analyzer.get(), which);
    if (!counted.failure.empty()) {
        state.SkipWithError(counted.failure.c_str());
        return;
    }
    auto const steps = static_cast<std::size_t>(state.range(1));
    char const* const options = api_options[std::min<std::size_t>(steps, 2)];
    std::size_t const chapters = counted.tokens.size();
    if (!warm_up(state, english.analyzer.get(), which, options, steps == 3)) {
        return;
    }
    for (auto _ : state) {
        if (!analyse_chapters(state, english.analyzer.get(), text(which), chapters, options, steps == 3)) {
            return;
        }
    }
    report_rates(state, counted, which);
}
BENCHMARK(Api)->ArgNames({"text", "steps"})->ArgsProduct({{0, 1}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);

// Api/N/3 on a new engine each time: the first pass of an analyzer, which
// walks the networks for every word the first time it meets it.
void ApiFirst(benchmark::State& state)
{
    int const which = static_cast<int>(state.range(0));
    if (!have_data(which)) {
        state.SkipWithError("no English data or text (scripts/make-english.sh, scripts/make-bench-data.sh)");
        return;
    }
    std::size_t chapters = 0;
    Chapters const* counted = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        auto english = std::make_unique<ApiEnglish>(data_folder);
        if (english->analyzer.get() == nullptr) {
            state.SkipWithError(english->failure.c_str());
            return;
        }
        if (counted == nullptr) {
            counted = &chapter_tokens(english->analyzer.get(), which);
            if (!counted->failure.empty()) {
                state.SkipWithError(counted->failure.c_str());
                return;
            }
            chapters = counted->tokens.size();
            english = std::make_unique<ApiEnglish>(data_folder); // counting warmed the first
        }
        state.ResumeTiming();
        if (!analyse_chapters(state, english->analyzer.get(), text(which), chapters, "", true)) {
            return;
        }
        state.PauseTiming();
        english.reset();
        state.ResumeTiming();
    }
    report_rates(state, *counted, which);
}
BENCHMARK(ApiFirst)->ArgName("text")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The benchmark domain, compiled once into a folder of its own.
struct BenchDomainFile {
    BenchDomainFile()
    {
        std::vector<std::vector<std::string>> verses;
        failure = velmor_test::compile_bench_domain(sources, VELMOR_BENCH_DATA_DIR, verses);
    }
    velmor_test::DomainSources sources;
    std::string failure;
};

void ApiDomain(benchmark::State& state)
{
    int const which = static_cast<int>(state.range(0));
    if (!have_data(which)) {
        state.SkipWithError("no English data or text (scripts/make-english.sh, scripts/make-bench-data.sh)");
        return;
    }
    static BenchDomainFile const file;
    if (!file.failure.empty()) {
        state.SkipWithError(file.failure.c_str());
        return;
    }
    ApiEnglish const english(data_folder);
    if (english.analyzer.get() == nullptr) {
        state.SkipWithError(english.failure.c_str());
        return;
    }
    nox_exception error = velmor_test::no_error();
    std::string const name = file.sources.dom().string();
    velmor_test::Handle domain(nox_api_load_domain(english.engine.get(), name.c_str(), "", 0, &error));
    if (domain.get() == nullptr) {
        state.SkipWithError(velmor_test::message_of(error).c_str());
        return;
    }
    Chapters const& counted = counted_apart(english.analyzer.get(), which);
    if (!counted.failure.empty()) {
        state.SkipWithError(counted.failure.c_str());
        return;
    }
    std::size_t const chapters = counted.tokens.size();
    if (!warm_up(state, english.analyzer.get(), which, api_options[2], false, domain.get())) {
        return;
    }
    std::chrono::steady_clock::duration in_domain{};
    for (auto _ : state) {
        if (!analyse_chapters(state, english.analyzer.get(), text(which), chapters, api_options[2], false, domain.get(),
                              &in_domain)) {
            return;
        }
    }
    report_rates(state, counted, which);
    // The domain step by itself: its tokens per second and its share of the
    // whole run (the rest is the analysis and the release of the results).
    std::size_t tokens = 0;
    for (std::size_t count : counted.tokens) {
        tokens += count;
    }
    double const seconds = std::chrono::duration<double>(in_domain).count();
    if (seconds > 0) {
        state.counters["domain_tokens/s"] = static_cast<double>(state.iterations() * tokens) / seconds;
    }
    state.counters["domain_seconds"] = benchmark::Counter(seconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(ApiDomain)->ArgName("text")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Each thread analyses the first chapters (1 MB) with its own analyzer of
// the one engine.
void ApiThreads(benchmark::State& state)
{
    if (!have_data()) {
        state.SkipWithError("no English data or text (scripts/make-english.sh, scripts/make-bench-data.sh)");
        return;
    }
    static ApiEnglish const shared(data_folder); // made once, by whichever thread comes first
    if (shared.analyzer.get() == nullptr) {
        state.SkipWithError(shared.failure.c_str());
        return;
    }
    Chapters const& counted = chapter_tokens(shared.analyzer.get());
    if (!counted.failure.empty()) {
        state.SkipWithError(counted.failure.c_str());
        return;
    }
    char const language[] = R"({"language": "english"})";
    nox_exception error = velmor_test::no_error();
    velmor_test::Handle const analyzer(
        nox_api_get_analyzer(shared.engine.get(), language, sizeof language - 1, &error));
    if (analyzer.get() == nullptr) {
        state.SkipWithError(velmor_test::message_of(error).c_str());
        return;
    }
    std::size_t chapters = 0;
    std::size_t tokens = 0;
    while (chapters < counted.tokens.size() && text().chapters[chapters].second < (1u << 20)) {
        tokens += counted.tokens[chapters++];
    }
    for (auto _ : state) {
        if (!analyse_chapters(state, analyzer.get(), text(), chapters, "", false)) {
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().chapters[chapters - 1].second));
    state.counters["tokens/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(ApiThreads)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
