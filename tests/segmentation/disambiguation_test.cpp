/*
 * Builds small transducers by hand and checks how they weigh the readings of ambiguous tokens and
 * which readings survive. Arcs written as ArcSpec become a network through postagger, while
 * Sentence lays out a text and gives its tokens their readings. An engine is first reset to the
 * annotation list of a sentence, then called on a token to set weights, and only then asked to
 * remove the readings that lost. Later tests run the same steps through the call for a whole
 * document. The last test covers a separate pass that needs no network and goes by the number of
 * compound components.
 */
#include "segmentation/disambiguation.hpp"

#include "core-afst/src/afst.hpp"
#include "foundation/logger.hpp"
#include "support/captured_stream.hpp"
#include "support/lexicon_network.hpp"
#include "support/log_capture.hpp"
#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>
#include <utf8.h>

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace dis = nox::disambiguation;
using velmor_test::lay_out_sentence;
using velmor_test::NetworkMaker;
using velmor_test::tokens_in;

namespace {

// One arc between two numbered states. The input is a character to match, "eps" for none, or a
// move such as +p1 to another token; an output of the form #2 adds 2 to the score of the path.
struct ArcSpec {
    int from;
    std::string input;
    std::string output;
    int to;
};

// A postagger with states 0 .. the highest named, the arcs in the order
// given (the walk's order) and the final states.
std::shared_ptr<nox::afst::AFst> postagger(std::vector<ArcSpec> const& arcs, std::vector<int> const& finals)
{
    NetworkMaker maker;
    // Starts at 0 because the maker already has that state; the loop below adds states from 1 on.
    // Final states are not counted here, so each must be 0 or lie within the range that the arcs
    // name.
    int highest = 0;
    for (ArcSpec const& arc : arcs) {
        highest = std::max({highest, arc.from, arc.to});
    }
    for (int state = 1; state <= highest; ++state) {
        maker.add_state();
    }
    for (ArcSpec const& arc : arcs) {
        maker.add_arc(arc.from, arc.input, arc.output, arc.to);
    }
    for (int state : finals) {
        maker.set_final(state);
    }
    return maker.loaded(false);
}

// A path of one arc per input from `from`, through new states numbered from
// `first`; the last output text goes on the last arc. Returns the arcs.
std::vector<ArcSpec> chain(int from, int first, std::vector<std::string> const& inputs,
                           std::string const& output = "eps")
{
    // For example, chain(0, 1, {"N", "n", "-"}, "#2") gives 0 to 1 on N, 1 to 2 on n, and 2 to 3
    // on the hyphen with the output #2. The end state is therefore first plus the number of
    // inputs, less one.
    std::vector<ArcSpec> arcs;
    int at = from;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        int const to = first + static_cast<int>(i);
        arcs.push_back({at, inputs[i], i + 1 == inputs.size() ? output : "eps", to});
        at = to;
    }
    return arcs;
}

// Joins two arc lists and keeps their order, which matters because the walk tries arcs in that
// order. A second chain continues the first when it starts from the state where that one ended.
std::vector<ArcSpec> operator+(std::vector<ArcSpec> a, std::vector<ArcSpec> const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using Readings = std::vector<std::pair<std::string, double>>; // part of speech, weight

// A laid-out text with its tokens and their readings. The list of readings may be shorter than the
// tokens, and the rest stay without any, but it must not be longer.
struct Sentence {
    Sentence(std::string const& text, std::vector<Readings> const& readings)
    {
        sentence = lay_out_sentence(*document, text);
        tokens = tokens_in(*sentence);
        for (std::size_t i = 0; i < readings.size(); ++i) {
            for (auto const& [pos, weight] : readings[i]) {
                // The stem is the letter s and the token's index, so the first token has the stem
                // s0. The case that walks the previous token's stems spells out exactly these
                // characters.
                tokens[i]->morph_data.emplace_back(pos, "s" + std::to_string(i), weight);
            }
        }
    }
    // Its initialiser runs before the constructor body, which needs the collection. The raw
    // pointers below refer to annotations laid out in it, so they must not be used after it is
    // gone.
    std::shared_ptr<nox::AnnotationCollection> document = nox::make_annotation_collection();
    nox::Sentence* sentence;
    std::vector<nox::Token*> tokens;
};

std::vector<double> weights(nox::Token const* token)
{
    std::vector<double> out;
    for (nox::MorphData const& reading : token->morph_data) {
        out.push_back(reading.weight);
    }
    return out;
}

std::vector<std::string> tags(nox::Token const* token)
{
    std::vector<std::string> out;
    for (nox::MorphData const& reading : token->morph_data) {
        out.push_back(reading.pos);
    }
    return out;
}

// Scores the token at `index` with the engine; its weights afterwards.
std::vector<double> score(nox::afst::AFst const& network, Sentence& s, std::size_t index)
{
    // The engine is new for each call, so nothing carries over between scores. The reset has to
    // come before the call, as it tells the engine which sentence the moves run in. Nothing is
    // removed here.
    dis::Engine engine(network);
    engine.reset(&s.sentence->annotations);
    engine(nox::AnnotationPosition(s.tokens[index]));
    return weights(s.tokens[index]);
}

} // namespace

TEST(Disambiguation, ScoresReadings)
{
    struct Case {
        char const* name;
        std::vector<ArcSpec> arcs;
        std::vector<int> finals;
        std::string text;
        std::vector<Readings> readings;
        std::size_t scored;
        // The weights of all the scored token's readings before any is removed; the kept tags are
        // those left after the removal.
        std::vector<double> weights;
        std::vector<std::string> kept;
    };
    // In the case of the first accepted path, V-Pres takes #1 and #0.25 and gets 1.25, and the
    // later path worth 5 is not used; Nn-Pl matches nothing and keeps 0.5. A score replaces the
    // old weight and is not added to it: the text #abc turns -1 into 0. A path may end before the
    // text does, so N, n and the hyphen accept both Nn-Pl and Nn-Sg. Readings that share the
    // highest weight are all kept.
    std::vector<Case> const cases = {
        {"a tag and '-' accept every reading beginning with them",
         chain(0, 1, {"N", "n", "-"}, "#2"),
         {3},
         "dogs",
         {{{"V-Pres", 0}, {"Nn-Pl", 0}, {"Nn-Sg", 0}}},
         0,
         {0, 2, 2},
         {"Nn-Pl", "Nn-Sg"}},
        {"no path accepts: the weights stay, the highest ones are kept",
         chain(0, 1, {"X"}, "#2"),
         {1},
         "dogs",
         {{{"V-Pres", 0.5}, {"Nn-Pl", 0.5}, {"Adj-Std", 0.25}}},
         0,
         {0.5, 0.5, 0.25},
         {"V-Pres", "Nn-Pl"}},
        {"the first path accepted wins; outputs add up along it",
         {{0, "V", "#1", 1}, {1, "-", "#0.25", 2}, {0, "V", "#5", 3}, {3, "-", "eps", 4}, {0, "eps", "eps", 5}},
         {2, 4},
         "runs",
         {{{"V-Pres", 0}, {"Nn-Pl", 0.5}}},
         0,
         {1.25, 0.5},
         {"V-Pres"}},
        {"a text that is no number scores 0",
         chain(0, 1, {"V", "-"}, "#abc"),
         {2},
         "runs",
         {{{"V-Pres", -1}, {"Nn-Pl", -0.5}}},
         0,
         {0, -0.5},
         {"V-Pres"}},
        {"+p1 walks the next token's tags",
         chain(0, 1, {"D", "+p1", "A", "d", "j", "-"}, "#3"),
         {6},
         "the big",
         {{{"Det-Def", 0}, {"Pron-Std", 0}}, {{"Nn-Sg", 0}, {"Adj-Std", 0}}},
         0,
         {3, 0},
         {"Det-Def"}},
        {"+p1 from the last token finds the end marker",
         chain(0, 1, {"+p1", "A", "d", "j", "-"}, "#3"),
         {5},
         "the big",
         {{{"Adj-Std", 0}}, {{"Det-Def", 0}, {"Pron-Std", 0}}},
         1,
         {0, 0},
         {"Det-Def", "Pron-Std"}},
        {"-p1 from the first token finds nothing",
         chain(0, 1, {"-p1", "A", "d", "j", "-"}, "#3"),
         {5},
         "the big",
         {{{"Det-Def", 0}, {"Pron-Std", 0}}, {{"Adj-Std", 0}}},
         0,
         {0, 0},
         {"Det-Def", "Pron-Std"}},
        {"-p1 walks the previous token's tags",
         chain(0, 1, {"-p1", "D", "e", "t", "-"}, "#1.5"),
         {5},
         "the big",
         {{{"Det-Def", 0}}, {{"Adj-Std", 0}, {"Nn-Sg", 0}}},
         1,
         {1.5, 1.5},
         {"Adj-Std", "Nn-Sg"}},
        {"+p2 after +p1 still counts from the scored token",
         chain(0, 1, {"D", "+p1", "A", "d", "j", "-", "+p2", "N", "n", "-"}, "#4"),
         {10},
         "the big dog",
         {{{"Det-Def", 0}, {"Pron-Std", 0}}, {{"Adj-Std", 0}}, {{"Nn-Sg", 0}}},
         0,
         {4, 0},
         {"Det-Def"}},
        {"+p0 walks the tags of all readings of the scored token",
         chain(0, 1, {"+p0", "P", "r", "o", "n", "-"}, "#1"),
         {6},
         "it",
         {{{"Det-Def", 0}, {"Pron-Std", 0}}},
         0,
         {1, 1},
         {"Det-Def", "Pron-Std"}},
        {"-s1 walks the previous token's stems",
         chain(0, 1, {"V", "-", "P", "-s1", "s", "0"}, "#2"),
         {6},
         "we run",
         {{{"Pron-Pers", 0}}, {{"V-Pres", 0}, {"Nn-Sg", 0}}},
         1,
         {2, 0},
         {"V-Pres"}},
        {"a '-' in the text is consumed by a move label beginning with '-'",
         chain(0, 1, {"N", "n", "-s1"}, "#2"),
         {3},
         "we run",
         {{{"Pron-Pers", 0}}, {{"V-Pres", 0}, {"Nn-Sg", 0}}},
         1,
         {0, 2},
         {"Nn-Sg"}},
        {"a move is not taken where the text has a '-'",
         chain(0, 1, {"N", "n", "+p0"}, "#2") + chain(3, 4, {"N", "n", "-"}, "#1"),
         {6},
         "run",
         {{{"V-Pres", 0}, {"Nn-Sg", 0}}},
         0,
         {0, 0},
         {"V-Pres", "Nn-Sg"}},
        {"+m1?cap: a reading property of the next token",
         chain(0, 1, {"D", "+m1?cap"}, "#2.5"),
         {2},
         "the big",
         {{{"Det-Def", 0}, {"Pron-Std", 0}}, {{"Nn-Sg", 0}, {"Adj-Std", 0}}},
         0,
         {2.5, 0},
         {"Det-Def"}},
        {"an epsilon into a final state with one character left scores",
         chain(0, 1, {"V", "-", "P", "r", "e", "eps"}, "#1"),
         {6},
         "runs",
         {{{"V-Pres", 0}, {"V-Past", 0}}},
         0,
         {1, 0},
         {"V-Pres"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const network = postagger(c.arcs, c.finals);
        Sentence s(c.text, c.readings);
        // The case is recognised by its name, so renaming it would drop this setup. The property
        // sits second in the second reading, which shows that the move searches beyond the first
        // entry of either list.
        if (std::string(c.name).find("+m1") != std::string::npos) {
            s.tokens[1]->morph_data.edit()[1].properties = {"x", "cap"};
        }
        dis::Engine engine(*network);
        engine.reset(&s.sentence->annotations);
        nox::AnnotationPosition const at(s.tokens[c.scored]);
        engine(at);
        // Checked before the removal, which shortens the list of readings.
        EXPECT_EQ(weights(s.tokens[c.scored]), c.weights);
        engine.remove_irrelevant(at);
        EXPECT_EQ(tags(s.tokens[c.scored]), c.kept);
    }
}

// The path needs a D and then the property cap on the next token. Det-Def can match and Pron-Std
// cannot, so the second weight stays 0 throughout. The property may sit on the token or on one of
// its readings, but "caps" does not count as "cap".
TEST(Disambiguation, PropertyMoves)
{
    auto const network = postagger(chain(0, 1, {"D", "+m1?cap"}, "#2.5"), {2});
    struct Case {
        char const* name;
        bool token_property;
        std::vector<std::string> reading_properties; // of the next token's reading
        bool markup;
        double weight;
    };
    std::vector<Case> const cases = {
        {"token property", true, {}, false, 2.5},
        {"reading property", false, {"cap"}, false, 2.5},
        {"property is compared whole", false, {"caps"}, false, 0},
        {"nowhere", false, {}, false, 0},
        {"a markup token is never a target", true, {"cap"}, true, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Sentence s("the big", {{{"Det-Def", 0}, {"Pron-Std", 0}}, {{"Adj-Std", 0}}});
        if (c.token_property) {
            s.tokens[1]->properties.insert("cap");
        }
        s.tokens[1]->morph_data.edit()[0].properties = c.reading_properties;
        if (c.markup) {
            // The bit that marks a token as markup. Both places hold the property in that case, so
            // the weight 0 can come only from this flag.
            s.tokens[1]->flags |= 0x100;
        }
        EXPECT_EQ(score(*network, s, 0), (std::vector<double>{c.weight, 0}));
    }
}

TEST(Disambiguation, EpsilonIntoAFinalStateAtTheEnd)
{
    // Taken with nothing left, the arc is reported and dropped.
    auto const network = postagger(chain(0, 1, {"V", "-", "P", "r", "e", "s", "eps"}, "#1"), {7});
    Sentence s("runs", {{{"V-Pres", 0}, {"Nn-Sg", 0}}});
    // Has to exist before the scoring, since the warning is written to the error stream during the
    // walk.
    velmor_test::CapturedStream err(std::cerr);
    // The path spells V-Pres completely, so nothing is left when the last epsilon is reached and
    // the score of 1 is lost. In the table above the path stops one character earlier and does
    // score.
    EXPECT_EQ(score(*network, s, 0), (std::vector<double>{0, 0}));
    EXPECT_EQ(err.text(), "Warning, Check the Postagger file for strange constructions.\n");
}

TEST(Disambiguation, CyclesAreCapped)
{
    struct Case {
        char const* name;
        std::vector<ArcSpec> arcs;
    };
    // The looping arc is listed first, so the walk enters the loop before it reaches the arc that
    // accepts V. The loops consume no character and would go on for ever without a cap.
    std::vector<Case> const cases = {
        {"epsilon loop", {{0, "eps", "eps", 0}, {0, "V", "#1", 1}}},
        {"two epsilon loops", {{0, "eps", "eps", 0}, {0, "EPS", "eps", 0}, {0, "V", "#1", 1}}},
        {"move loop", {{0, "+p0", "eps", 0}, {0, "V", "#1", 1}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const network = postagger(c.arcs, {1});
        // Two readings are needed, because the document pass does not score a token that has just
        // one.
        Sentence s("runs", {{{"V", 0}, {"Nn", 0}}});
        velmor_test::LogCapture log(nox::wlog::runtime_logger_id, nox::wlog::error);
        dis::disambiguate(*s.document, *network);
        // The walks end; the first path found before the cap still counts.
        std::vector<std::string> const errors = log.texts(nox::wlog::error);
        EXPECT_GE(errors.size(), 1u);
        // The limit also shows that the message is not repeated for each reading or each round of
        // the loop.
        EXPECT_LE(errors.size(), 2u); // one per kind of cap at most
        for (std::string const& text : errors) {
            EXPECT_NE(text.find("cycle"), std::string::npos) << text;
        }
    }
}

TEST(Disambiguation, BadLabels)
{
    Sentence s("the big", {{{"Det-Def", 0}, {"Pron-Std", 0}}, {{"Adj-Std", 0}}});
    // An 'm' move without a property name.
    auto const short_move = postagger(chain(0, 1, {"+m1"}, "#1"), {1});
    // The label ends after the digit, where the property name should begin, and the error shows up
    // when the move is walked, not when the network is built.
    EXPECT_THROW(score(*short_move, s, 0), std::out_of_range);
    // A label the symbol tables do not cover.
    NetworkMaker maker;
    int const end = maker.add_state();
    maker.add_arc(0, "D", "#1", end);
    maker.set_final(end);
    auto network = maker.network();
    // Added to the network directly, because the maker enters the labels it is given in the symbol
    // tables. The number 99 has no entry there, so looking up its text throws.
    network->AddArc(0, fst::StdArc(99, 99, fst::TropicalWeight::One(), end));
    nox::afst::AFst const uncovered(network);
    EXPECT_THROW(score(uncovered, s, 0), std::out_of_range);
    // Invalid UTF-8 in a label (two bytes, so not compared by its byte) and
    // in a part-of-speech text.
    auto const bad_label = postagger(chain(0, 1, {"\xC3\x28"}, "#1"), {1});
    EXPECT_THROW(score(*bad_label, s, 0), utf8::exception);
    auto const fine = postagger(chain(0, 1, {"x"}, "#1"), {1});
    // These two bytes begin a three-byte UTF-8 character and the third is missing. The network is
    // valid here, so the exception comes from the part of speech being walked.
    Sentence t("x", {{{"\xE2\x82", 0}, {"Nn", 0}}});
    EXPECT_THROW(score(*fine, t, 0), utf8::exception);
}

TEST(Disambiguation, DocumentPass)
{
    auto const network = postagger(chain(0, 1, {"N", "n", "-"}, "#2"), {3});
    std::shared_ptr<nox::AnnotationCollection> document = nox::make_annotation_collection();
    auto const first = tokens_in(*lay_out_sentence(*document, "dogs run"));
    // The first sentence covers eight characters, so starting at 9 leaves a gap of one between the
    // two.
    auto const second = tokens_in(*lay_out_sentence(*document, "cats", 9));
    first[0]->morph_data = {{"V-Pres", "dog", 0.5}, {"Nn-Pl", "dog", 0}};
    first[1]->morph_data = {{"V-Pres", "run", 0.5}}; // one reading: never scored
    second[0]->morph_data = {{"Nn-Pl", "cat", 0}, {"V-Pres", "cat", 0}};
    // Scores and removes in one call. In the first token Nn-Pl starts behind V-Pres at 0 against
    // 0.5, rises to 2 and is the one that stays.
    dis::disambiguate(*document, *network);
    EXPECT_EQ(tags(first[0]), std::vector<std::string>{"Nn-Pl"});
    EXPECT_EQ(weights(first[0]), std::vector<double>{2});
    EXPECT_EQ(weights(first[1]), std::vector<double>{0.5});
    EXPECT_EQ(tags(second[0]), std::vector<std::string>{"Nn-Pl"});
}

TEST(Disambiguation, CompoundPass)
{
    // Makes a reading with the given number of components. The count is also part of the stem, but
    // the checks go by the components.
    auto reading = [](std::size_t components) {
        nox::MorphData r("Nn-Sg", "c" + std::to_string(components), 0);
        r.components.assign(components, nox::MorphData("Nn-Sg", "part", 0));
        return r;
    };
    struct Case {
        std::vector<std::size_t> counts;
        std::uint64_t flags;
        std::vector<std::size_t> kept;
    };
    // A reading stays if it has fewer components than every reading before it. For 3, 2, 2, 0, 1
    // the first stays, 2 is less than 3, the second 2 is no improvement, 0 is less than 2, and 1
    // is dropped. The order is therefore significant: 0 in front removes all that follow.
    std::vector<Case> const cases = {
        {{3, 2, 2, 0, 1}, 0x1, {3, 2, 0}},
        {{0, 2, 1}, 0x1, {0}},
        {{2, 3, 1, 1, 0, 0}, 0x1, {2, 1, 0}},
        {{3, 2, 2, 0, 1}, 0x0, {3, 2, 2, 0, 1}}, // no compound result: untouched
    };
    for (Case const& c : cases) {
        std::shared_ptr<nox::AnnotationCollection> document = nox::make_annotation_collection();
        nox::Token* token = tokens_in(*lay_out_sentence(*document, "compound"))[0];
        // A token at the top level is handled too.
        auto* loose = new nox::Token("loose", 20, 25);
        // The raw pointer is handed to the document and not deleted here. It remains usable below
        // while the document exists.
        document->push_back(loose);
        for (nox::Token* t : {token, loose}) {
            // Assigned and not added, so the case with 0x0 really runs without the compound bit,
            // whatever the layout may have set.
            t->flags = c.flags;
            for (std::size_t count : c.counts) {
                t->morph_data.push_back(reading(count));
            }
        }
        dis::auto_disambiguate(*document);
        for (nox::Token* t : {token, loose}) {
            std::vector<std::size_t> kept;
            for (nox::MorphData const& r : t->morph_data) {
                kept.push_back(r.components.size());
            }
            // Compares the counts in order, so the readings that stay must also keep their
            // sequence.
            EXPECT_EQ(kept, c.kept);
        }
    }
}
