// Language identification with the set-up's network (build/languages/lid.fst,
// scripts/make-lid.sh) beside CLD2, on running text the set-up assembles from
// translated man pages (build/bench-data/lid/XX.txt, one paragraph a line):
//   - accuracy per paragraph (30 words or more) and per sentence (8 to 30
//     words cut from the paragraphs), over the languages of the texts; the
//     confusions go to standard error;
//   - words per second on one core over all paragraphs;
//   - the network's file size and the time to load it into an engine, and the
//     time and memory of the identifier's word table made from it.
// Built only when CLD2 (libcld2-dev) is installed.
//
//   build/bench/lid_peer_bench --benchmark_counters_tabular=true

#include "engine/engine.hpp"
#include "foundation/options.hpp"
#include "segmentation/language_identifier.hpp"
#include "segmentation/lid_word_table.hpp"

#include <benchmark/benchmark.h>
#include <cld2/public/compact_lang_det.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path const data_folder = VELMOR_LANGUAGE_DATA_DIR;
fs::path const text_folder = VELMOR_BENCH_DATA_DIR "/lid";

struct Sample {
    std::string language; // upper-case code
    std::string text;
    std::size_t words = 0;
};

std::size_t word_count(std::string const& text)
{
    std::istringstream in(text);
    std::string word;
    std::size_t count = 0;
    while (in >> word) {
        ++count;
    }
    return count;
}

// The sentences of a paragraph: cut after '.', '!' or '?' followed by a space.
std::vector<std::string> sentences_of(std::string const& paragraph)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < paragraph.size(); ++i) {
        char const c = paragraph[i];
        if ((c == '.' || c == '!' || c == '?') && paragraph[i + 1] == ' ') {
            out.push_back(paragraph.substr(start, i + 1 - start));
            start = i + 2;
        }
    }
    if (start < paragraph.size()) {
        out.push_back(paragraph.substr(start));
    }
    return out;
}

// A translation's leftover English: two or more words of a few English
// function words that none of the other languages writes. Such samples of a
// non-English file are left out, for both identifiers.
bool untranslated(std::string const& text)
{
    static char const* const english[] = {"the",   "and",  "with", "that", "this", "are",
                                          "which", "from", "you",  "your", "be"};
    std::istringstream in(text);
    std::string word;
    int found = 0;
    while (in >> word) {
        std::string bare;
        for (char c : word) {
            if (std::isalpha(static_cast<unsigned char>(c))) {
                bare += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        }
        found += std::count(std::begin(english), std::end(english), bare) > 0 ? 1 : 0;
    }
    return found >= 2;
}

struct Texts {
    std::vector<Sample> paragraphs;
    std::vector<Sample> sentences;
    std::size_t paragraph_words = 0;

    Texts()
    {
        if (!fs::is_directory(text_folder)) {
            return;
        }
        std::vector<fs::path> files;
        for (auto const& entry : fs::directory_iterator(text_folder)) {
            if (entry.path().extension() == ".txt") {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        for (fs::path const& file : files) {
            std::string const language = file.stem().string();
            std::ifstream in(file);
            std::string line;
            while (std::getline(in, line)) {
                if (language != "EN" && untranslated(line)) {
                    continue;
                }
                std::size_t const words = word_count(line);
                if (words >= 30) {
                    paragraphs.push_back({language, line, words});
                    paragraph_words += words;
                }
                for (std::string& sentence : sentences_of(line)) {
                    std::size_t const count = word_count(sentence);
                    if (count >= 8 && count <= 30 && (language == "EN" || !untranslated(sentence))) {
                        this->sentences.push_back({language, std::move(sentence), count});
                    }
                }
            }
        }
    }
};

Texts const& texts()
{
    static Texts const made;
    return made;
}

std::shared_ptr<nox::Engine> make_engine()
{
    return std::make_shared<nox::Engine>(std::make_shared<nox::Options>(
        nlohmann::json{{"root_path", data_folder.string()}, {"zorvik", data_folder.string()}}));
}

std::shared_ptr<nox::lid::LIDStoreInterface> make_store(nox::Engine& engine)
{
    std::shared_ptr<nox::IOptions> const options =
        std::make_shared<nox::Options>(nlohmann::json{{"long_names", "false"}});
    return nox::lid::createStore(&engine, options);
}

struct Ours {
    std::shared_ptr<nox::Engine> engine = make_engine();
    std::shared_ptr<nox::lid::LIDStoreInterface> store = make_store(*engine);

    // The language a host gets; "?" after the default language when nothing
    // decided (told apart in the confusions only).
    std::string operator()(std::string const& text) const
    {
        nox::lid::SectionDetectionResult const result = store->identify_language(text.data(), text.size());
        return result.detected ? result.language : result.language + "?";
    }
};

Ours& ours()
{
    static Ours made;
    return made;
}

std::string cld2(std::string const& text)
{
    bool reliable = false;
    CLD2::Language const language = CLD2::DetectLanguage(text.data(), static_cast<int>(text.size()), true, &reliable);
    std::string code = CLD2::LanguageCode(language);
    for (char& c : code) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return code;
}

bool ready(benchmark::State& state)
{
    if (!fs::exists(data_folder / "lid.fst") || texts().paragraphs.empty()) {
        state.SkipWithError("no lid.fst or no texts (scripts/make-lid.sh makes them)");
        return false;
    }
    return true;
}

// A new engine reading the network and an identifier over it. Registered
// first: the file is read anew only while no other identifier holds it.
void BM_LoadNetwork(benchmark::State& state)
{
    if (!fs::exists(data_folder / "lid.fst")) {
        state.SkipWithError("no lid.fst (scripts/make-lid.sh makes it)");
        return;
    }
    for (auto _ : state) {
        auto const engine = make_engine();
        benchmark::DoNotOptimize(make_store(*engine));
    }
    state.counters["file MB"] = static_cast<double>(fs::file_size(data_folder / "lid.fst")) / 1e6;
}
BENCHMARK(BM_LoadNetwork)->Unit(benchmark::kMillisecond);

// The identifier's word table made from the loaded network (part of the load
// above), and the memory it holds.
void BM_WordTable(benchmark::State& state)
{
    if (!fs::exists(data_folder / "lid.fst")) {
        state.SkipWithError("no lid.fst (scripts/make-lid.sh makes it)");
        return;
    }
    auto const engine = make_engine();
    auto const network = engine->get_language_identifier_network();
    std::size_t bytes = 0;
    for (auto _ : state) {
        nox::lid::LidWordTable const table(network);
        bytes = table.memory_bytes();
        benchmark::DoNotOptimize(table.usable());
    }
    state.counters["table MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_WordTable)->Unit(benchmark::kMillisecond);

// Share of samples answered with their language; the confusions (truth ->
// answer: count) to standard error, "EN?" for our default language where
// nothing decided.
template <typename Identify>
void accuracy(benchmark::State& state, std::vector<Sample> const& samples, Identify const& identify, char const* name)
{
    if (!ready(state)) {
        return;
    }
    std::size_t right = 0;
    std::map<std::pair<std::string, std::string>, int> confusions;
    for (auto _ : state) {
        right = 0;
        confusions.clear();
        for (Sample const& sample : samples) {
            std::string const answer = identify(sample.text);
            if (answer.substr(0, answer.find('?')) == sample.language) {
                ++right;
            } else {
                ++confusions[{sample.language, answer}];
            }
        }
    }
    state.counters["samples"] = static_cast<double>(samples.size());
    state.counters["accuracy%"] = 100.0 * static_cast<double>(right) / static_cast<double>(samples.size());
    std::cerr << name << " confusions:";
    for (auto const& [pair, count] : confusions) {
        std::cerr << " " << pair.first << "->" << (pair.second.empty() ? "?" : pair.second) << ":" << count;
    }
    std::cerr << "\n";
}

void BM_ParagraphAccuracyOurs(benchmark::State& state)
{
    accuracy(state, texts().paragraphs, ours(), "ours paragraphs");
}
void BM_ParagraphAccuracyCld2(benchmark::State& state)
{
    accuracy(state, texts().paragraphs, cld2, "CLD2 paragraphs");
}
void BM_SentenceAccuracyOurs(benchmark::State& state)
{
    accuracy(state, texts().sentences, ours(), "ours sentences");
}
void BM_SentenceAccuracyCld2(benchmark::State& state)
{
    accuracy(state, texts().sentences, cld2, "CLD2 sentences");
}
BENCHMARK(BM_ParagraphAccuracyOurs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParagraphAccuracyCld2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SentenceAccuracyOurs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SentenceAccuracyCld2)->Iterations(1)->Unit(benchmark::kMillisecond);

// Words per second over every paragraph, one call per paragraph.
template <typename Identify>
void speed(benchmark::State& state, Identify const& identify)
{
    if (!ready(state)) {
        return;
    }
    std::size_t answered = 0;
    for (auto _ : state) {
        for (Sample const& sample : texts().paragraphs) {
            answered += identify(sample.text).size();
        }
    }
    benchmark::DoNotOptimize(answered);
    state.counters["words/s"] =
        benchmark::Counter(static_cast<double>(texts().paragraph_words) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_WordsPerSecondOurs(benchmark::State& state)
{
    speed(state, ours());
}
void BM_WordsPerSecondCld2(benchmark::State& state)
{
    speed(state, cld2);
}
BENCHMARK(BM_WordsPerSecondOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordsPerSecondCld2)->Unit(benchmark::kMillisecond);

} // namespace
