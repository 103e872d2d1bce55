// The text helpers that run once per token: stepping over UTF-8 code points,
// validation, and the lower-casing / normalising policies applied to words.
// Figures are bytes of input per second over a mixed-script text.

#include "foundation/case_folding.hpp"
#include "foundation/unicode.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Words in Latin with diacritics, Greek, Cyrillic, CJK and ASCII, repeated to
// about 1 MB.
std::string const& sample_text()
{
    // Built on the first call, which the benchmarks make before their timed loops. sample_words()
    // keeps views into this string, so it must stay unchanged.
    static std::string const text = [] {
        // Some entries change their byte length when lower-cased: Ⱥ takes two bytes in UTF-8 and
        // its lower-case form three, so output cannot be assumed to fit the size of its input.
        std::vector<std::string> const words = {
            "The",      "quick",    "brown",  "Fuchs",  "springt", "über",    "den",      "faulen",
            "Hund",     "Ελληνικά", "Москва", "Straße", "Ærø",     "naïve",   "café",     "Ĳssel",
            "東京",     "データ",   "résumé", "ÇAĞDAŞ", "Łódź",    "Øresund", "fjörd",    "ﬁnance",
            "analysis", "engine",   "tokens", "ÉCOLE",  "Zürich",  "mañana",  "İstanbul", "ȺȾ",
        };
        std::string out;
        // The size is tested only between whole rounds of the list, so the text passes 1,048,576
        // bytes by less than one round and ends with a space.
        while (out.size() < (1u << 20)) {
            for (auto const& w : words) {
                out += w;
                out += ' ';
            }
        }
        return out;
    }();
    return text;
}

// Splits the text at spaces once and keeps the views. Calling sample_text() in the initialiser
// makes sure the string is complete before the first view is taken.
std::vector<std::string_view> const& sample_words()
{
    static std::vector<std::string_view> const words = [] {
        std::vector<std::string_view> list;
        std::string_view const text = sample_text();
        std::size_t start = 0;
        // The step at i == size closes a last word with no space after it, and testing it first
        // keeps text[i] in range. For "ab c", i = 2 yields [0, 2) and i = 4 yields [3, 4).
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == ' ') {
                // Drops the empty piece after a trailing space or between two spaces.
                if (i > start) {
                    list.push_back(text.substr(start, i - start));
                }
                start = i + 1;
            }
        }
        return list;
    }();
    return words;
}

// Bytes in all sample words, the spaces between them not counted.
std::size_t sample_word_bytes()
{
    // Counted once and kept. The benchmarks ask for it after their loops, so the count is not
    // timed.
    static std::size_t const bytes = [] {
        std::size_t total = 0;
        for (auto w : sample_words()) {
            total += w.size();
        }
        return total;
    }();
    return bytes;
}

// The loop has no step of its own: next() must advance `it`, and must stop exactly at `end`. The
// code points are summed so that each decoded value is used; the sum is unsigned, where wrapping
// is well defined.
void BM_Utf8Next(benchmark::State& state)
{
    std::string const& text = sample_text();
    for (auto _ : state) {
        char const* it = text.data();
        char const* const end = it + text.size();
        std::uint32_t sum = 0;
        while (it != end) {
            sum += nox::string::unicode::next(it, end);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8Next);

// Walks back from one past the last byte. Unlike next(), decrement() returns the new position,
// which has to be assigned. The loop ends only on equality with `begin`, so a step must never go
// past it.
void BM_Utf8Decrement(benchmark::State& state)
{
    std::string const& text = sample_text();
    for (auto _ : state) {
        char const* const begin = text.data();
        char const* p = begin + text.size();
        std::size_t steps = 0;
        while (p != begin) {
            p = nox::string::unicode::decrement(p, begin);
            ++steps;
        }
        benchmark::DoNotOptimize(steps);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8Decrement);

void BM_IsUtf8(benchmark::State& state)
{
    std::string const& text = sample_text();
    for (auto _ : state) {
        // The text is valid UTF-8, so there is no early exit at a bad byte and the figure stands
        // for a full scan.
        benchmark::DoNotOptimize(nox::string::unicode::is_utf8(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IsUtf8);

// Word by word into one reused buffer, as a tokenizer converts its tokens.
template <typename Policy>
void BM_ConvertWords(benchmark::State& state)
{
    auto const& words = sample_words();
    std::string out;
    // clear() keeps the capacity, so after this the short sample words are converted without a new
    // allocation.
    out.reserve(256);
    for (auto _ : state) {
        for (auto w : words) {
            // append_converted() adds to the end; without this the buffer would grow over the
            // whole run.
            out.clear();
            nox::string::append_converted<Policy>(out, w);
            benchmark::DoNotOptimize(out.data());
        }
    }
    // Only word bytes count, as the spaces never reach the converter.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample_word_bytes()));
}
// Three policies over the same loop and words, so differences between the figures come from the
// policy.
BENCHMARK_TEMPLATE(BM_ConvertWords, nox::string::ToLowerCharTraits);
BENCHMARK_TEMPLATE(BM_ConvertWords, nox::string::NormalizeCharTraits);
BENCHMARK_TEMPLATE(BM_ConvertWords, nox::string::NormalizeToLowerCharTraits);

// The allocating word functions, one new text per word.
void BM_NormalizeWord(benchmark::State& state)
{
    // Same words and byte count as BM_ConvertWords, so the two sets of figures can be compared
    // directly.
    auto const& words = sample_words();
    for (auto _ : state) {
        for (auto w : words) {
            benchmark::DoNotOptimize(nox::string::normalize_word(w));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample_word_bytes()));
}
BENCHMARK(BM_NormalizeWord);

} // namespace
