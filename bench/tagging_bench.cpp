// The two taggers of a document on one core:
//   HmmTagger       the Viterbi tagger over 1,000 sentences of 25 tokens with
//                   3 readings each (tokens/s), with a model of 24 tags,
//                   1,000 words and every tag pair;
//   Disambiguation  the rule-based scoring pass over the same document shape
//                   (ambiguous tokens/s) with a postagger of about 500 rules:
//                   a tag prefix of the scored token, a move to a
//                   neighbour (+p1, -p1, +p2, -s1) and a tag or stem there.
// Every token's readings are restored between runs, outside the timing.

#include "core-afst/src/afst.hpp"
#include "foundation/pos_table.hpp"
#include "segmentation/disambiguation.hpp"
#include "segmentation/hmm_tagger.hpp"
#include "support/lexicon_network.hpp"
#include "support/sentence_layout.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// One document holds 1,000 x 25 = 25,000 tokens and so 75,000 readings. `vocabulary` bounds both
// the words drawn by Document and those given emissions by make_model, so the model has entries
// for each word of the text.
constexpr std::size_t sentences = 1000;
constexpr std::size_t tokens_per_sentence = 25;
constexpr std::size_t readings_per_token = 3;
constexpr std::size_t vocabulary = 1000;

// Order matters: make_postagger takes the first 18 entries (up to Conj-Coord) as rule targets, so
// the list must keep at least 18, and moving an entry changes both the rules and the tags drawn
// for a given random number.
std::vector<std::string> const tags{"Nn-Sg",    "Nn-Pl",     "Nn-Std",    "Nn-Gen",      "V-Pres",     "V-Past",
                                    "V-Inf",    "V-PaPart",  "Adj-Std",   "Adj-Comp",    "Adj-Sup",    "Adv-Std",
                                    "Det-Def",  "Det-Indef", "Pron-Pers", "Pron-Poss",   "Prep-Std",   "Conj-Coord",
                                    "Conj-Sub", "Num-Std",   "Prop-Std",  "Punct-Comma", "Punct-Sent", "Interj"};

std::string word(std::size_t i)
{
    return "w" + std::to_string(i);
}

// The document and a copy of every token's readings to restore.
struct Document {
    // The fixed seed gives both benchmarks the same document with one standard library.
    // `annotations` has a default initialiser, so it exists before this body lays out sentences in
    // it.
    Document()
    {
        std::mt19937 random(7);
        std::uniform_int_distribution<std::size_t> pick_word(0, vocabulary - 1);
        std::uniform_int_distribution<std::size_t> pick_tag(0, tags.size() - 1);
        // Runs on through the whole document and is not reset per sentence, so token positions
        // never overlap.
        std::uint32_t offset = 0;
        std::vector<velmor_test::PlacedToken> placed;
        for (std::size_t s = 0; s < sentences; ++s) {
            placed.clear();
            for (std::size_t t = 0; t < tokens_per_sentence; ++t) {
                std::string literal = word(pick_word(random));
                // Read before the literal is moved into `placed`, after which its size could no
                // longer be relied on.
                auto const length = static_cast<std::uint32_t>(literal.size());
                placed.push_back({std::move(literal), offset, offset + length});
                // The extra 1 leaves room for a separator: "w12" at offset 0 covers 0 to 3 and the
                // next token starts at 4.
                offset += length + 1;
            }
            nox::Sentence* sentence = velmor_test::lay_out_sentence(*annotations, placed);
            for (nox::Token* token : velmor_test::tokens_in(*sentence)) {
                for (std::size_t r = 0; r < readings_per_token; ++r) {
                    // The stem is the literal plus 0, 1, 0 for the three readings, so for "w12"
                    // the first and third share "w120". Tags are drawn independently and may
                    // repeat within a token. The "-s1" rules of make_postagger aim at stems of
                    // this form.
                    token->morph_data.emplace_back(tags[pick_tag(random)], token->literal + std::to_string(r % 2), 0.0);
                }
                tokens.push_back(token);
                // Taken before a tagger has run. It is pushed together with the token, so saved[i]
                // belongs to tokens[i], which restore() relies on.
                saved.push_back(token->morph_data.items());
            }
        }
    }
    // Puts back the three readings of each token by index. Without it a second iteration would
    // start from the readings the tagger left behind, and would measure different work.
    void restore()
    {
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            tokens[i]->morph_data = saved[i];
        }
    }

    std::shared_ptr<nox::AnnotationCollection> annotations = nox::make_annotation_collection();
    // Plain pointers to tokens of the sentences laid out in `annotations`; they are usable only
    // while that collection keeps its sentences.
    std::vector<nox::Token*> tokens;
    std::vector<std::vector<nox::MorphData>> saved;
};

// Fills the three tables in the key forms they use: a tag id for start, an ordered pair of ids for
// transitions, and the text "word^^tag" for emissions. It has its own seed, so changing the
// document's draws leaves the model as it is.
nox::core::hmm::Resource make_model()
{
    std::mt19937 random(11);
    // The lower bound keeps each weight above zero. The weights are independent draws and are not
    // scaled to sum to 1 per tag.
    std::uniform_real_distribution<float> probability(0.001f, 0.3f);
    nox::core::hmm::Resource model;
    for (std::string const& tag : tags) {
        std::uint32_t const id = nox::language::pos_table::id(tag);
        model.start[id] = probability(random);
        // One entry per tag under the word "dummy", in the range 0.00001 to 0.003. The words of
        // the document are "w" plus digits, so these keys cannot clash with theirs.
        model.emission["dummy^^" + tag] = probability(random) / 100;
        for (std::string const& next : tags) {
            // The pair is ordered, `tag` first and `next` second. Both directions and a tag
            // followed by itself are covered, 24 x 24 = 576 assignments.
            model.transition[nox::core::hmm::detail::make_transition_id(id, nox::language::pos_table::id(next))] =
                probability(random);
        }
    }
    std::uniform_int_distribution<std::size_t> pick_tag(0, tags.size() - 1);
    for (std::size_t w = 0; w < vocabulary; ++w) {
        for (int k = 0; k < 4; ++k) {
            // Four draws with repetition: a tag drawn twice overwrites its earlier value, so a
            // word ends up with one to four emissions. The document's tags are drawn separately,
            // so a reading may have a tag without an emission for its word.
            model.emission[word(w) + "^^" + tags[pick_tag(random)]] = probability(random);
        }
    }
    return model;
}

// Appends without clearing, so calls can be chained around a move symbol. It splits by byte, which
// equals a character only for ASCII text such as the tags and words here.
void characters_of(std::string const& text, std::vector<std::string>& out)
{
    for (char c : text) {
        out.emplace_back(1, c);
    }
}

// About 500 rules: anchor prefix (7) x move (4) x target (18).
std::shared_ptr<nox::afst::AFst> make_postagger(std::size_t& rules)
{
    // Prefixes, not whole tags: "Nn-" fits four entries of `tags`, from Nn-Sg to Nn-Gen.
    std::vector<std::string> const anchors{"Nn-", "V-", "Adj-", "Det-", "Pron-", "Adv-", "Prep-"};
    std::vector<std::string> const moves{"+p1", "-p1", "+p2", "-s1"};
    velmor_test::NetworkMaker maker;
    rules = 0;
    for (std::size_t a = 0; a < anchors.size(); ++a) {
        for (std::size_t m = 0; m < moves.size(); ++m) {
            for (std::size_t t = 0; t < 18; ++t) {
                std::vector<std::string> inputs;
                characters_of(anchors[a], inputs);
                // The move goes in as one symbol, while anchor and target are spelt out by
                // character: "Nn-", "+p1", "Nn-Sg" gives 3 + 1 + 5 = 9 symbols.
                inputs.push_back(moves[m]);
                // After "-s1" the target is a stem: t = 3 gives word(111) + "1" = "w1111". The
                // largest index, 17 x 37 = 629, stays inside the vocabulary, so these are stems
                // the document can contain.
                characters_of(moves[m] == "-s1" ? word(t * 37) + std::to_string(t % 2) : tags[t], inputs);
                // Must be as long as `inputs`, one output per symbol. All but the last stay "eps",
                // so the weight stands at the end of the path.
                std::vector<std::string> outputs(inputs.size(), "eps");
                // Weights run from 1.5 to 10.5: a = 2, m = 1, t = 5 gives 22 % 10 = 2 and so
                // "#3.5".
                outputs.back() = "#" + std::to_string(1 + (a * 7 + m * 3 + t) % 10) + ".5";
                maker.add_path(inputs, outputs);
                ++rules;
            }
        }
    }
    return maker.loaded(true);
}

void HmmTagger(benchmark::State& state)
{
    Document doc;
    nox::core::hmm::Resource const model = make_model();
    for (auto _ : state) {
        state.PauseTiming();
        doc.restore();
        state.ResumeTiming();
        nox::core::hmm::tag_annotations(model, *doc.annotations);
        // Reading a result keeps the tagging from being optimised away.
        benchmark::DoNotOptimize(doc.tokens.front()->morph_data.size());
    }
    // The token count is that of one iteration; this flag multiplies it by the iterations before
    // dividing by the time. Ten iterations in 0.5 s give 250,000 / 0.5 = 500,000 tokens/s.
    state.counters["tokens/s"] =
        benchmark::Counter(static_cast<double>(doc.tokens.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(HmmTagger)->Unit(benchmark::kMillisecond);

void Disambiguation(benchmark::State& state)
{
    Document doc;
    std::size_t rules = 0;
    // Built once before the loop, so making the network is not timed; the call also sets `rules`.
    auto const postagger = make_postagger(rules);
    for (auto _ : state) {
        state.PauseTiming();
        doc.restore();
        state.ResumeTiming();
        nox::disambiguation::disambiguate(*doc.annotations, *postagger);
        benchmark::DoNotOptimize(doc.tokens.front()->morph_data.size());
    }
    // A plain counter, shown as it is: 7 x 4 x 18 = 504.
    state.counters["rules"] = static_cast<double>(rules);
    // All tokens count as ambiguous, since restore() gives each one three readings again.
    state.counters["ambiguous tokens/s"] =
        benchmark::Counter(static_cast<double>(doc.tokens.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Disambiguation)->Unit(benchmark::kMillisecond);

} // namespace
