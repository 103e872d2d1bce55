// Language identification over an identification network of 40,000 invented
// words, half answering "EN100" and half "DE100", and 4,000 invented words in
// Cyrillic answering "UK100":
//   - looked-up words per second on long texts whose vocabulary is balanced
//     between the two languages, so that no early decision ends the call;
//   - texts of one language, decided after 250 words, from 10 KB to 1 MB
//     (the cost should not grow with the length: the unread rest is only
//     checked for well-formed UTF-8), in German (mostly ASCII) and in
//     Cyrillic (two bytes a letter);
//   - language sections over 100 paragraphs in alternating languages;
//   - making an identifier over the engine's loaded network.
//
//   build/bench/lid_bench --benchmark_counters_tabular=true

#include "bench/invented_stems.hpp"
#include "engine/engine_fixture.hpp"
#include "foundation/options.hpp"
#include "segmentation/language_identifier.hpp"
#include "support/lexicon_network.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

std::string invent_word(std::mt19937& random);
std::string invent_cyrillic_word(std::mt19937& random);

struct Setup {
    velmor_test::Installation installation;
    std::shared_ptr<nox::Engine> engine;
    std::vector<std::string> english;  // words answering EN100
    std::vector<std::string> german;   // words answering DE100
    std::vector<std::string> cyrillic; // words answering UK100

    Setup()
    {
        std::mt19937 random(26);
        std::set<std::string> seen;
        velmor_test::LexiconEntries entries;
        while (seen.size() < 40000) {
            std::string const word = invent_word(random);
            if (!seen.insert(word).second) {
                continue;
            }
            bool const in_english = seen.size() % 2 == 0;
            (in_english ? english : german).push_back(word);
            entries.emplace_back(word, in_english ? "EN100" : "DE100");
        }
        while (cyrillic.size() < 4000) {
            std::string const word = invent_cyrillic_word(random);
            if (seen.insert(word).second) {
                cyrillic.push_back(word);
                entries.emplace_back(word, "UK100");
            }
        }
        velmor_test::lexicon_network(entries)->Write((installation.zorvik / "lid.fst").string());
        engine = installation.engine();
    }
};

std::string invent_word(std::mt19937& random)
{
    static velmor_bench::Syllables const syllables{{"b",  "br",  "c",  "ch", "d",  "dr", "f", "fl", "g",
                                                    "gr", "h",   "k",  "l",  "m",  "n",  "p", "pl", "r",
                                                    "s",  "sch", "st", "t",  "tr", "v",  "w", "z"},
                                                   {"a", "e", "i", "o", "u", "ei", "au", "ou", "ie", "ee", "ä", "ü"},
                                                   {"", "", "n", "r", "l", "st", "nd", "ck", "m", "t", "ng", "rk"}};
    return syllables.invent(random, std::uniform_int_distribution<int>(1, 3)(random));
}

std::string invent_cyrillic_word(std::mt19937& random)
{
    static velmor_bench::Syllables const syllables{
        {"б", "в", "г", "д", "ж", "з", "к", "л", "м", "н", "п", "р", "с", "т", "х", "ц", "ч", "ш", "пр", "ст", "зв"},
        {"а", "е", "и", "і", "о", "у", "я", "ю", "є", "ї"},
        {"", "", "н", "р", "л", "й", "ть", "сь", "к", "м"}};
    return syllables.invent(random, std::uniform_int_distribution<int>(1, 3)(random));
}

Setup& setup()
{
    static Setup made;
    return made;
}

std::shared_ptr<nox::lid::LIDStoreInterface> make_store()
{
    std::shared_ptr<nox::IOptions> const options =
        std::make_shared<nox::Options>(nlohmann::json{{"long_names", "false"}});
    return nox::lid::createStore(setup().engine.get(), options);
}

enum class Mix { balanced, german, english, cyrillic };

// Running text of `words` words: sentences of 12 words, the first capitalised
// (in Latin script), closed by a full stop. Balanced text alternates English
// and German word by word.
std::string running_text(std::size_t words, Mix mix, std::uint32_t seed)
{
    Setup const& s = setup();
    std::mt19937 random(seed);
    std::string text;
    for (std::size_t i = 0; i < words; ++i) {
        bool const in_english = mix == Mix::english || (mix == Mix::balanced && i % 2 == 0);
        auto const& list = mix == Mix::cyrillic ? s.cyrillic : in_english ? s.english : s.german;
        std::string word = list[random() % list.size()];
        if (i % 12 == 0 && mix != Mix::cyrillic) {
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        }
        text += word;
        text += i % 12 == 11 ? ". " : " ";
    }
    return text;
}

void BM_BalancedWords(benchmark::State& state)
{
    auto const store = make_store();
    auto const words = static_cast<std::int32_t>(state.range(0));
    std::string const text = running_text(static_cast<std::size_t>(words), Mix::balanced, 1);
    std::int64_t looked_up = 0;
    for (auto _ : state) {
        nox::lid::SectionDetectionResult const result = store->identify_language(text.data(), text.size());
        if (result.examined != words) {
            state.SkipWithError("a balanced text was decided early");
            break;
        }
        looked_up += result.examined;
    }
    state.SetItemsProcessed(looked_up);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(looked_up), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BalancedWords)->Arg(10000)->Arg(100000);

// One language, decided at the 250th looked-up word whatever the length.
void decided_early(benchmark::State& state, Mix mix)
{
    auto const store = make_store();
    std::string text = running_text(250, mix, 2);
    std::string const filler = running_text(2000, mix, 3);
    while (text.size() < static_cast<std::size_t>(state.range(0))) {
        text += filler;
    }
    text.resize(static_cast<std::size_t>(state.range(0)));
    while ((static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
        text.pop_back(); // no sequence cut at the end
    }
    if ((static_cast<unsigned char>(text.back()) & 0x80) != 0) {
        text.pop_back();
    }
    for (auto _ : state) {
        nox::lid::SectionDetectionResult const result = store->identify_language(text.data(), text.size());
        if (!result.detected || result.examined != 250) {
            state.SkipWithError("not decided at the 250th word");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.counters["text_bytes"] = static_cast<double>(text.size());
}

void BM_DecidedEarly(benchmark::State& state)
{
    decided_early(state, Mix::german);
}
BENCHMARK(BM_DecidedEarly)->Arg(10 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_DecidedEarlyCyrillic(benchmark::State& state)
{
    decided_early(state, Mix::cyrillic);
}
BENCHMARK(BM_DecidedEarlyCyrillic)->Arg(10 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// 100 paragraphs of 40 to 80 words, the language changing every 10.
void BM_Sections100Paragraphs(benchmark::State& state)
{
    auto const store = make_store();
    std::mt19937 random(4);
    std::string text;
    for (int paragraph = 0; paragraph < 100; ++paragraph) {
        std::size_t const words = 40 + random() % 41;
        std::string const body = running_text(words, (paragraph / 10) % 2 == 1 ? Mix::english : Mix::german, random());
        text += body;
        text += paragraph % 3 == 0 ? "\r\n\r\n" : "\n\n";
    }
    std::size_t sections = 0;
    for (auto _ : state) {
        std::string const json = store->identify_language_sections(text.data(), text.size());
        sections = static_cast<std::size_t>(std::count(json.begin(), json.end(), '{'));
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["sections"] = static_cast<double>(sections);
    state.counters["text_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_Sections100Paragraphs)->Unit(benchmark::kMicrosecond);

// Making an identifier: the engine's cached network, made ready for the walk
// (label tables and arc array) once per identifier.
void BM_CreateStore(benchmark::State& state)
{
    setup();
    for (auto _ : state) {
        benchmark::DoNotOptimize(make_store());
    }
}
BENCHMARK(BM_CreateStore)->Unit(benchmark::kMicrosecond);

} // namespace
