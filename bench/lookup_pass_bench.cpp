// First-pass dictionary lookup throughput: tokens per second over about 1 MB
// of running text (sentences of Zipf-distributed known words, one unknown
// word in ten, a capitalised first word and a final "."), with a lexicon of
// 100,000+ invented word forms and a guesser, the document's lookup cache
// cold (emptied before every pass) or warm (kept from the pass before).
//
//   build/bench/lookup_pass_bench --benchmark_counters_tabular=true

#include "bench/invented_stems.hpp"
#include "document/blackboard.hpp"
#include "lookup/lookup_chain.hpp"
#include "lookup/morph_data_descriptor.hpp"
#include "lookup/prepared_network.hpp"
#include "lookup/word_lookup.hpp"
#include "segmentation/dictionary_lookup.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/token_predicates.hpp"
#include "support/document_fixture.hpp"
#include "support/lexicon_network.hpp"
#include "support/sentence_layout.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Times the dictionary pass over a whole laid-out document. The corpus is invented once from a
// fixed seed and kept as plain sentences together with the two networks. For each iteration the
// sentences are laid out afresh on the document's board with the clock stopped, and then only the
// pass itself is timed. The lexicon link and the guesser link share the board's lookup cache,
// which is either emptied before each pass or filled by an untimed pass beforehand.
struct Corpus {
    std::shared_ptr<nox::afst::PreparedNetwork const> lexicon;
    std::shared_ptr<nox::afst::PreparedNetwork const> guesser;
    std::vector<std::string> sentences; // words separated by spaces, "." last
    std::size_t tokens = 0;
};

std::shared_ptr<nox::afst::PreparedNetwork const> prepared(velmor_test::NetworkMaker& maker)
{
    return nox::afst::prepare_network(maker.loaded(true));
}

Corpus const& corpus()
{
    // Made on the first call and shared by both benchmarks. first_pass() makes that call while it
    // sets up the chain, ahead of its timing loop.
    static Corpus const made = [] {
        Corpus corpus;
        std::mt19937 random(20261212);
        auto const analyses = velmor_bench::invent_analyses(random, 100000);
        velmor_test::NetworkMaker words;
        std::vector<std::string> known;
        for (auto const& [form, list] : analyses) {
            for (std::string const& analysis : list) {
                words.add_entry(form, analysis);
            }
            known.push_back(form);
        }
        corpus.lexicon = prepared(words);
        // Position in this list becomes the frequency rank below, so the shuffle keeps rank
        // independent of alphabetical order.
        std::shuffle(known.begin(), known.end(), random);

        // Unknown words: known forms with a letter changed and one added;
        // the guesser knows every other one.
        velmor_test::NetworkMaker guesses;
        std::vector<std::string> unknown;
        while (unknown.size() < 20000) {
            std::string word = known[random() % known.size()];
            // The letter drawn may equal the old one, but the word still grows by one: "tran" can
            // become "trin" and then "trink", or stay "tran" and become "tranb". The result may
            // happen to be a real form, hence the check against the analyses.
            word[random() % word.size()] = static_cast<char>('a' + random() % 26);
            word += static_cast<char>('a' + random() % 26);
            if (analyses.count(word) == 0) {
                // The size is read before the word is added, so the words at positions 0, 2, 4 and
                // so on go to the guesser. The others are found in neither network unless the same
                // word was drawn twice.
                if (unknown.size() % 2 == 0) {
                    guesses.add_entry(word, word + "+Nn+Guess");
                }
                unknown.push_back(word);
            }
        }
        corpus.guesser = prepared(guesses);

        std::vector<double> weights(known.size());
        // Rank r + 1 gets weight 1/(r + 1); adding one keeps the first from dividing by zero.
        // Every known form can be drawn here, however rarely.
        for (std::size_t r = 0; r < weights.size(); ++r) {
            weights[r] = 1.0 / static_cast<double>(r + 1);
        }
        std::discrete_distribution<std::size_t> by_rank(weights.begin(), weights.end());
        std::size_t bytes = 0;
        while (bytes < 1000000) {
            std::string sentence;
            for (int i = 0; i < 12; ++i) {
                // Known words follow the Zipf weights, while unknown ones are drawn evenly from
                // the pool, so an unknown word seldom repeats and gains less from the cache.
                std::string word = (random() % 10 == 9) ? unknown[random() % unknown.size()] : known[by_rank(random)];
                if (i == 0) {
                    // Plain ASCII arithmetic, 't' - 'a' + 'A' being 'T'; it needs a word that
                    // starts with a lower-case ASCII letter.
                    word.front() = static_cast<char>(word.front() - 'a' + 'A');
                }
                sentence += word;
                sentence += ' ';
            }
            sentence += '.';
            // The extra byte stands for a separator between sentences that is counted but not
            // stored. The size must be read before the sentence is moved away below.
            bytes += sentence.size() + 1;
            // Twelve words and the final ".".
            corpus.tokens += 13;
            corpus.sentences.push_back(std::move(sentence));
        }
        return corpus;
    }();
    return made;
}

std::shared_ptr<nox::core::ILookup> link(std::shared_ptr<nox::afst::PreparedNetwork const> const& network,
                                         nox::core::ILookupCache* cache)
{
    return std::make_shared<nox::core::LookupProxy>(std::make_shared<nox::afst::WordLookup>(network, nullptr), cache);
}

// The corpus laid out as the tokenizer leaves it: sentences, tokens with
// their capitalisation properties, the "." read as punctuation.
void lay_out(nox::Blackboard& board)
{
    // The previous pass left its annotations and index on the board. Both go before the new
    // layout, or the index would still refer to destroyed sentences.
    nox::destroy_annotations(*board.annotations);
    board.sentence_index.clear();
    for (std::string const& text : corpus().sentences) {
        nox::Sentence* const sentence = velmor_test::lay_out_sentence(*board.annotations, text);
        for (nox::Token* token : velmor_test::tokens_in(*sentence)) {
            // The mark gets its reading here and is flagged as needing no lookup, so it reaches
            // the pass already analysed.
            if (token->literal == ".") {
                token->morph_data.emplace_back("Punct-Sent", ".", 1.0);
                token->flags |= nox::token_flag::no_lookup;
            } else {
                nox::add_properties(token);
            }
        }
    }
}

void first_pass(benchmark::State& state, bool warm)
{
    velmor_test::AnalysedDocument analysed;
    nox::Blackboard& board = *analysed.document;
    auto chain = std::make_shared<nox::core::MorphData>();
    chain->lookups.push_back(link(corpus().lexicon, board.lookup_cache.get()));
    chain->guessers.push_back(link(corpus().guesser, board.lookup_cache.get()));
    board.lookup_chain = chain;
    // One complete pass on a layout of its own fills the cache. The loop then lays the text out
    // again, since the pass works on the tokens themselves and must not meet ones it has already
    // handled.
    if (warm) {
        lay_out(board);
        nox::add_dictionary_lookup_information(board);
    }
    for (auto _ : state) {
        state.PauseTiming();
        lay_out(board);
        if (!warm) {
            board.lookup_cache->clear();
        }
        state.ResumeTiming();
        nox::add_dictionary_lookup_information(board);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corpus().tokens));
    // A nominal figure equal to the limit at which the corpus stops growing; the real text runs
    // over it by less than one sentence.
    state.SetBytesProcessed(state.iterations() * 1000000);
}

void BM_FirstPassColdCache(benchmark::State& state)
{
    first_pass(state, false);
}
BENCHMARK(BM_FirstPassColdCache)->Unit(benchmark::kMillisecond);

void BM_FirstPassWarmCache(benchmark::State& state)
{
    first_pass(state, true);
}
BENCHMARK(BM_FirstPassWarmCache)->Unit(benchmark::kMillisecond);

} // namespace
