/*
 * Checks language identification from single decision rules up to a shared store. A text is cut
 * into words, each word's answers add a score and a count per language code, and get_probability
 * turns these into weights from which a rule picks a winner; character_range_detection counts code
 * points by script block instead. Most tests build a store from a LidInstallation and compare
 * whole results, while the probability and block tests call the free functions with hand-made
 * input. Expected numbers depend on the scores and words that the fixture's network supplies, so a
 * change there moves many rows here.
 */
#include "segmentation/language_identifier.hpp"
#include "support/exception_text.hpp"

#include "foundation/exception.hpp"
#include "foundation/language_table.hpp"
#include "foundation/unicode.hpp"
#include "lid_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <utf8.h>
#include <vector>

using nox::lid::LanguageTable;
using nox::lid::LidLanguageData;
using nox::lid::SectionDetectionResult;
using velmor_test::LidInstallation;

using velmor_test::exception_text;

namespace {

// The piece is appended unchanged, so callers put the separating space inside it: "der " repeated
// 300 times gives 300 words and a final space. A count of zero or less gives an empty text.
std::string repeat(std::string const& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// The weight is not set here, because get_probability works it out itself from score, count and
// total.
LidLanguageData data(std::int32_t score, std::int32_t count)
{
    LidLanguageData made;
    made.score = score;
    made.count = count;
    return made;
}

// One text and the full result expected for it. In these rows an undetected text reports the
// default language with matched 0, so language has to be read together with detected.
struct IdentifyCase {
    char const* name;
    std::string text;
    std::string language;
    bool detected;
    // Words that were looked up, including those with no usable answer; dropped words and skipped
    // capitals are not counted.
    std::int32_t examined;
    // Words that counted for the winning language. It can be 0 although a language was detected,
    // when the script of the text decides and no word was looked up.
    std::int32_t matched;
    // A margin between the two best languages, not a share, so it can fall below zero when the
    // second entry wins.
    double probability;
};

} // namespace

TEST(IdentifyLanguage, WordCutCapitalsAndDecisions)
{
    LidInstallation installation;
    // Long names are switched off so that results carry codes such as "DE"; by default the same
    // answers come back as "german".
    auto const store = installation.store({{"long_names", "false"}});
    // Many texts end in a lone "x" because a last word that runs up to the end of the text on a
    // letter is dropped. The "x" takes that loss and the word before it is still looked up: "the
    // dog is x" examines 3 words, while "der Hund und" loses both the capitalised name and the
    // final "und" and examines 1. A weight is score times count over the words examined, so five
    // "the" against four "der" at 100 points each give 1 - 1600/2500 = 0.36.
    std::vector<IdentifyCase> const cases = {
        {"empty text", "", "EN", false, 0, 0, 0.0},
        {"a final letter drops the last word", "haus", "EN", false, 0, 0, 0.0},
        {"a final space belongs to the word", "haus ", "NL", true, 1, 1, 1.0},
        {"a word followed by more text is looked up alone", "haus und", "DE", true, 1, 1, 1.0},
        // Any other code point that ends a word ends the last one before it.
        {"a final comma ends the word", "haus,", "DE", true, 1, 1, 1.0},
        {"a final quotation mark ends the word", "haus»", "DE", true, 1, 1, 1.0},
        {"a final tab ends the word", "haus\t", "DE", true, 1, 1, 1.0},
        {"a final digit belongs to the word", "haus2", "EN", false, 1, 0, 0.0},
        {"a capital inside a sentence is skipped", "der Hund und", "DE", true, 1, 1, 1.0},
        {"a capital at the start is lowered", "Hund der und", "DE", true, 2, 2, 1.0},
        {"a capital after a sentence end is lowered", "der. Hund und", "DE", true, 2, 2, 1.0},
        {"a skipped name before a sentence end", "der Hund. Und und", "DE", true, 2, 2, 1.0},
        {"a capital after the first byte drops the word", "der hUnd und", "DE", true, 1, 1, 1.0},
        {"a dropped word leaves the sentence start", "der. hUnd Haus und", "DE", true, 2, 2, 1.0},
        {"... and so does not end it", "der hUnd Haus und", "DE", true, 1, 1, 1.0},
        {"a full stop inside a word stays in it", "e.g the x", "EN", true, 2, 2, 1.0},
        {"digits belong to the word", "dog2 the x", "EN", true, 2, 1, 1.0},
        {"answers outside the allowed set count as examined", "xyzzy 中文 the x", "EN", true, 3, 1, 1.0},
        {"an unknown word is examined", "zzz ", "EN", false, 1, 0, 0.0},
        {"no letter at all", "12 + 34 = 46!", "EN", false, 0, 0, 0.0},
        {"one word each decides nothing", "the der x", "EN", false, 2, 0, 0.0},
        {"a clear lead on one word decides nothing", "bi x", "EN", false, 1, 0, 0.0},
        {"a clear lead on three words", "the dog is x", "EN", true, 3, 3, 1.0},
        {"a narrow lead on many words", "the the the the the der der der der x", "EN", true, 9, 5, 0.36},
        // A clear weight lead resting on one word loses to the language with
        // more words, and the probability is negative.
        {"the second entry wins", "big der der der x", "DE", true, 4, 3, -0.125},
        {"Chinese through the word's blocks", "我们是中国人。", "ZH", true, 1, 1, 1.0},
        {"Chinese through the text's blocks", "我们是中国人", "ZH", true, 0, 0, 1.0},
        {"Batak counts for the empty code", "ᯀᯁᯂ ᯀᯁᯂ.", "EN", false, 2, 0, 0.0},
        // "in" answers EN and DE; "haus." is unknown.
        {"mixed paragraphs with LF", "the dog is in the house.\n\nder hund ist das haus.", "EN", true, 11, 6, 1.0 / 3},
        {"mixed paragraphs with CR LF", "the dog is in the house.\r\n\r\nder hund ist das haus.", "EN", true, 11, 6,
         1.0 / 3},
    };
    // The trace carries the row name, since a failed comparison alone would not tell which text it
    // belongs to.
    for (IdentifyCase const& test : cases) {
        SCOPED_TRACE(test.name);
        SectionDetectionResult const result = store->identify_language(test.text.data(), test.text.size());
        EXPECT_EQ(result.language, test.language);
        EXPECT_EQ(result.detected, test.detected);
        EXPECT_EQ(result.examined, test.examined);
        EXPECT_EQ(result.matched, test.matched);
        EXPECT_NEAR(result.probability, test.probability, 1e-12);
    }
}

// Long texts are judged at word 250 and, if that is undecided, again 250 words later; a decision
// stops the counting, which is why examined can be smaller than the number of words in the text.
TEST(IdentifyLanguage, PeriodicDecisionEvery250Words)
{
    LidInstallation installation;
    auto const store = installation.store({{"long_names", "false"}});
    struct Case {
        char const* name;
        std::string text;
        std::int32_t examined;
        std::int32_t matched;
        double probability;
    };
    // Scores and counts survive an undecided check, and only the counter restarts. In the last row
    // word 250 sees 125 words for each language, and word 500 sees 375 German against 125 English;
    // the weights stand 9 to 1, giving 1 - 1/9. In the 249-word row the last word keeps its final
    // space, so it is examined but does not count for German, leaving 248 matched.
    std::vector<Case> const cases = {
        // 4 German words to 1 English: weights 16 to 1 at word 250.
        {"the 250th word decides", repeat("der der der der the ", 60), 250, 200, 1.0 - 1.0 / 16},
        {"one language decides at once", repeat("der ", 300), 250, 250, 1.0},
        {"249 words are decided at the end", repeat("der ", 249), 249, 248, 1.0},
        // Even at word 250, the counter starts again and word 500 decides.
        {"no decision restarts the count", repeat("the der ", 125) + repeat("der ", 300), 500, 375, 1.0 - 1.0 / 9},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.name);
        SectionDetectionResult const result = store->identify_language(test.text.data(), test.text.size());
        EXPECT_EQ(result.language, "DE");
        EXPECT_TRUE(result.detected);
        EXPECT_EQ(result.examined, test.examined);
        EXPECT_EQ(result.matched, test.matched);
        EXPECT_NEAR(result.probability, test.probability, 1e-12);
    }
}

// One word may answer for several languages, and each answer adds to its own entry. Three times
// "the" gives EN 300 points, and "odd" adds 7 more, so EN ends at 307 on 4 words.
TEST(IdentifyLanguage, AnswersAddTheirScores)
{
    LidInstallation installation;
    auto const store = installation.store({{"long_names", "false"}});
    std::string const text = "the the the odd xyzzy 中文 x";
    SectionDetectionResult const result = store->identify_language(text.data(), text.size());
    EXPECT_EQ(result.language, "EN");
    // "EN 7", "DE-3" and "FRabc" as strtol reads them; "E", "XX5" ignored.
    LanguageTable const expected = {{"DE", data(-3, 1)}, {"EN", data(307, 4)}, {"FR", data(0, 1)}};
    // The sizes must agree first: the loop below looks up expected codes only and would not notice
    // an extra language.
    ASSERT_EQ(result.languages.size(), expected.size());
    for (auto const& [code, entry] : expected) {
        SCOPED_TRACE(code);
        ASSERT_EQ(result.languages.count(code), 1u);
        EXPECT_EQ(result.languages.at(code).score, entry.score);
        EXPECT_EQ(result.languages.at(code).count, entry.count);
        // Weights are worked out for the decision alone and are not written back into the returned
        // table.
        EXPECT_EQ(result.languages.at(code).weight, 0.0);
    }
    // Six words although only four languages' worth of answers were kept: words without a usable
    // answer still count, and the final "x" is dropped.
    EXPECT_EQ(result.examined, 6);
}

// The default language passes through the same naming step as a detected one, so an empty text
// gives "english" rather than "EN" unless long names are off.
TEST(IdentifyLanguage, LongNamesAndDefault)
{
    LidInstallation installation;
    struct Case {
        nlohmann::json options;
        std::string text;
        std::string language;
    };
    std::vector<Case> const cases = {
        {nlohmann::json::object(), "", "english"},
        {nlohmann::json::object(), "der hund ist x", "german"},
        {{{"language_codes", "DE,FR"}, {"default_language", "FR"}}, "zzz ", "french"},
        {{{"language_codes", "DE,FR"}, {"default_language", "DE"}, {"long_names", "0"}}, "", "DE"},
        // Chinese is decided by its script whatever the allowed codes.
        {{{"language_codes", "DE,FR"}, {"default_language", "DE"}}, "我们是中国人。", "chinese"},
        // English answers are ignored when English is not allowed.
        {{{"language_codes", "DE,FR"}, {"default_language", "FR"}}, "the dog is the dog x", "french"},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.options.dump() + " " + test.text);
        // Each row needs its own store because the allowed codes, default and naming are fixed
        // when the store is built.
        auto const store = installation.store(test.options);
        EXPECT_EQ(store->identify_language(test.text.data(), test.text.size()).language, test.language);
    }
}

TEST(IdentifyLanguage, InvalidUtf8RaisesTheDecoderError)
{
    LidInstallation installation;
    auto const store = installation.store();
    // Each string breaks UTF-8 in a different way. Both the word pass and the block count must
    // throw the decoder's own exception type, not a wrapped one and not a result for the valid
    // part.
    std::vector<std::string> const texts = {
        "\xFF",                     // invalid lead byte
        "the \xC0\x80 dog",         // overlong NUL
        "the \xE0\x80\xAF dog",     // overlong '/'
        "the \xED\xA0\x80 dog",     // surrogate
        "the \xF4\x90\x80\x80 dog", // above U+10FFFF
        "the dog \xE4\xB8",         // cut sequence at the end
        "the \x80 dog",             // stray continuation byte
        "the.\xFF",                 // met while looking past a full stop
    };
    for (std::string const& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_THROW(store->identify_language(text.data(), text.size()), utf8::exception);
        EXPECT_THROW(nox::lid::character_range_detection(text.data(), text.size()), utf8::exception);
    }
    // Past the 250th word, where an early decision ends the word pass, the
    // text is still checked, and fails as it fails at its start.
    std::string const decided = repeat("der ", 300);
    struct Case {
        char const* name;
        std::string text;
    };
    std::vector<Case> const late = {
        {"an invalid byte at the end", decided + "\xFF"},
        {"a cut sequence at the end", decided + "\xE4\xB8"},
        {"a surrogate after more text", decided + "der \xED\xA0\x80 der"},
        {"a stray continuation byte after non-ASCII text", decided + "für \x80 für"},
    };
    // Guards the premise of the late cases: if the word pass did not stop at 250, they would only
    // repeat the checks above.
    ASSERT_EQ(store->identify_language(decided.data(), decided.size()).examined, 250);
    for (Case const& test : late) {
        SCOPED_TRACE(test.name);
        EXPECT_THROW(store->identify_language(test.text.data(), test.text.size()), utf8::exception);
        EXPECT_THROW(store->identify_language_sections(test.text.data(), test.text.size()), utf8::exception);
    }
    // The store still answers afterwards.
    std::string const text = "der hund ist x";
    EXPECT_EQ(store->identify_language(text.data(), text.size()).language, "german");
}

// One store, over the word table and over the general word lookup, shared
// by 8 threads of 1,000 calls each: every result is the one a single thread
// gets.
TEST(LidStore, ServesEightThreadsAtOnce)
{
    LidInstallation installation;
    std::shared_ptr<nox::IOptions> const options =
        std::make_shared<nox::Options>(nlohmann::json{{"long_names", "false"}});
    // The mix covers an empty text, a tie of paragraphs, script detection, an early decision at
    // word 250 and plain short texts, so the threads run through different paths at the same time.
    std::vector<std::string> const texts = {
        "",
        "the dog is in the house.\n\nder hund ist das haus.",
        "der hund ist das haus und x",
        "le chien est la maison x",
        "我们是中国人。",
        repeat("der der der der the ", 60),
        "zzz odd the x",
    };
    // Probabilities are compared exactly, since the same text must go through the same arithmetic
    // on any thread. The table sizes are checked before std::equal, which reads the second table
    // for as many entries as the first one has.
    auto const same = [](SectionDetectionResult const& a, SectionDetectionResult const& b) {
        if (a.language != b.language || a.detected != b.detected || a.examined != b.examined ||
            a.matched != b.matched || a.probability != b.probability || a.languages.size() != b.languages.size()) {
            return false;
        }
        return std::equal(
            a.languages.begin(), a.languages.end(), b.languages.begin(), [](auto const& x, auto const& y) {
                return x.first == y.first && x.second.score == y.second.score && x.second.count == y.second.count;
            });
    };
    for (bool const word_table : {true, false}) {
        SCOPED_TRACE(word_table ? "word table" : "general lookup");
        nox::lid::LIDStore store(installation.engine_.get(), options, word_table);
        // Filled by this thread before any other starts and only read afterwards, so the workers
        // need no lock around it.
        std::vector<SectionDetectionResult> expected;
        std::vector<std::string> sections;
        for (std::string const& text : texts) {
            expected.push_back(store.identify_language(text.data(), text.size()));
            sections.push_back(store.identify_language_sections(text.data(), text.size()));
        }
        // Workers only count mismatches here; the single expectation is made after the joins.
        std::atomic<int> differing{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            // The thread number is captured by value because the loop goes on changing it; the
            // rest is captured by reference and outlives the threads, which are joined within this
            // block.
            threads.emplace_back([&, t] {
                for (int call = 0; call < 1000; ++call) {
                    // Adding the thread number makes the threads start on different texts. There
                    // are 7 texts and the method alternates with each call, so 14 calls in a row
                    // take every text through both methods.
                    std::size_t const which = static_cast<std::size_t>(call + t) % texts.size();
                    std::string const& text = texts[which];
                    bool const answered =
                        call % 2 == 0 ? same(store.identify_language(text.data(), text.size()), expected[which])
                                      : store.identify_language_sections(text.data(), text.size()) == sections[which];
                    if (!answered) {
                        ++differing;
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(differing.load(), 0);
    }
}

TEST(LidStore, Options)
{
    LidInstallation installation;
    auto const defaults = installation.store();
    // The cast by reference throws if createStore's result is of another type, so the accessors
    // below cannot run on a wrong object.
    auto const& store = dynamic_cast<nox::lid::LIDStore const&>(*defaults);
    EXPECT_FALSE(store.section_data());
    EXPECT_TRUE(store.long_names());
    EXPECT_EQ(store.default_language(), "EN");
    EXPECT_EQ(store.allowed_codes(), nox::language::get_language_codes());

    // Without an options object long names are off, although they are on when options are given
    // but do not mention them.
    nox::lid::LIDStore const bare(installation.engine_.get(), nullptr);
    EXPECT_FALSE(bare.long_names());
    EXPECT_FALSE(bare.section_data());

    // Pieces are kept exactly as written, spaces and case included; a final
    // comma adds the empty code.
    auto const set = installation.store({{"language_codes", "DE, FR,fr,"},
                                         {"default_language", "DE"},
                                         {"section_data", "yes"},
                                         {"long_names", "no"},
                                         {"verbose", "true"}});
    auto const& configured = dynamic_cast<nox::lid::LIDStore const&>(*set);
    EXPECT_EQ(configured.allowed_codes(), (std::set<std::string>{"DE", " FR", "", "fr"}));
    EXPECT_TRUE(configured.section_data());
    EXPECT_FALSE(configured.long_names());
    // " FR" never matches the network's "FR" answers.
    std::string const text = "le chien est la x";
    EXPECT_EQ(set->identify_language(text.data(), text.size()).language, "DE");
}

// The default must be one of the allowed codes exactly as written, and a store that breaks this is
// refused on construction. Case counts, so "en" fails, and so does "FR" against "DE, FR", where
// the list holds " FR" with its space. The message shows the rejected value, even when that value
// came from the built-in default "EN".
TEST(LidStore, InvalidDefaultLanguage)
{
    LidInstallation installation;
    std::string const prefix = "Invalid default_language option, or is not in the default set: [";
    struct Case {
        nlohmann::json options;
        std::string shown;
    };
    std::vector<Case> const cases = {
        {{{"language_codes", "DE,FR"}}, "EN"},
        {{{"default_language", ""}}, ""},
        {{{"default_language", "XX"}}, "XX"},
        {{{"default_language", "en"}}, "en"},
        {{{"language_codes", "DE, FR"}, {"default_language", "FR"}}, "FR"},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.options.dump());
        EXPECT_EQ(exception_text([&] { installation.store(test.options); }), prefix + test.shown + "]");
    }
}

TEST(LidStore, NetworkMissing)
{
    // The plain installation is used on purpose: it gives a working engine without the language
    // network, so the error comes from the missing lid.fst.
    velmor_test::Installation installation;
    auto const engine = installation.engine();
    std::shared_ptr<nox::IOptions> const options = std::make_shared<nox::Options>();
    EXPECT_EQ(exception_text([&] { nox::lid::createStore(engine.get(), options); }),
              "Could not load language identification data. [lid.fst]");
    // A null engine is reported as an ordinary exception too.
    EXPECT_THROW(nox::lid::createStore(nullptr, options), nox::Exception);
}

TEST(GetProbability, Rules)
{
    using nox::lid::Condition;
    // The rule for the check every 250 words: it wants a clear lead in weight and otherwise leaves
    // the question open with probability 0.
    Condition const periodic = nox::lid::default_condition;
    // The rule for the end of the text, which can fall back on word counts. For DE 300 points on 3
    // words and EN 10000 on 1, out of 4, the weights are 225 and 2500, yet DE wins on its words
    // and the margin is (1/4 - 3/4) / 4 = -0.125.
    Condition const final_rule = nox::lid::small_buffer_condition;
    struct Case {
        char const* name;
        LanguageTable table;
        std::int32_t total;
        Condition rule;
        std::string language;
        double probability;
    };
    // Rows differ by one condition at a time. A single entry wins without being weighed. At a
    // total of 4, EN with 100 points on 3 words weighs 75 against 25 for DE, so the margin is 1 -
    // 25/75 = 2/3. A lead of 0.3 is enough for the periodic rule, and 0.1 is not. With two
    // negative weights, -5 and -10, the ratio is 2 and the margin -1, which names no language.
    std::vector<Case> const cases = {
        {"no entry", {}, 0, final_rule, "", 0.0},
        {"one entry, whatever its weight", {{"DE", data(0, 0)}}, 5, periodic, "DE", 1.0},
        {"periodic: clear lead", {{"DE", data(100, 1)}, {"EN", data(100, 3)}}, 4, periodic, "EN", 2.0 / 3},
        {"periodic: narrow lead", {{"DE", data(90, 2)}, {"EN", data(100, 2)}}, 4, periodic, "", 0.0},
        {"periodic: margin of exactly 0.3", {{"DE", data(70, 1)}, {"EN", data(100, 1)}}, 2, periodic, "EN", 0.3},
        {"periodic: nothing weighs", {{"DE", data(0, 1)}, {"EN", data(0, 1)}}, 2, periodic, "", 0.0},
        {"final: clear lead on three words",
         {{"DE", data(10, 1)}, {"EN", data(300, 3)}},
         4,
         final_rule,
         "EN",
         1.0 - 10.0 / 900},
        {"final: narrow lead on three words keeps p",
         {{"DE", data(90, 3)}, {"EN", data(100, 3)}},
         6,
         final_rule,
         "",
         0.1},
        {"final: clear lead on one word, equal counts",
         {{"DE", data(10, 1)}, {"EN", data(100, 1)}},
         1,
         final_rule,
         "",
         0.0},
        {"final: narrow lead on five words",
         {{"DE", data(450, 4)}, {"EN", data(500, 5)}},
         9,
         final_rule,
         "EN",
         (5.0 / 9 - 4.0 / 9) / 9},
        {"final: second entry on more words",
         {{"DE", data(300, 3)}, {"EN", data(10000, 1)}},
         4,
         final_rule,
         "DE",
         -0.125},
        {"final: negative weights", {{"DE", data(-10, 1)}, {"EN", data(-20, 1)}}, 2, final_rule, "", -1.0},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.name);
        LanguageTable const before = test.table;
        nox::lid::ProbabilityResult const result = nox::lid::get_probability(test.table, test.total, test.rule);
        EXPECT_EQ(result.language, test.language);
        EXPECT_NEAR(result.probability, test.probability, 1e-12);
    }
}

TEST(GetProbability, OrderAndIndex)
{
    // Equal weights keep code order; the rule's index picks the entry.
    LanguageTable const table = {{"ZZ", data(10, 1)}, {"AA", data(10, 1)}, {"MM", data(1, 1)}};
    // Runs get_probability with a rule that returns a fixed index and probability, and checks on
    // the way what a rule receives: the total and the two heaviest entries, already weighed.
    auto pick = [&](std::int32_t index, double p) {
        return nox::lid::get_probability(table, 2,
                                         [&](std::int32_t total, auto const& first, auto const& second, double& out) {
                                             EXPECT_EQ(total, 2);
                                             EXPECT_EQ(first.first, "AA");
                                             EXPECT_EQ(second.first, "ZZ");
                                             EXPECT_DOUBLE_EQ(first.second.weight, 5.0);
                                             out = p;
                                             return index;
                                         });
    };
    EXPECT_EQ(pick(0, 0.5).language, "AA");
    EXPECT_EQ(pick(1, 0.5).language, "ZZ");
    // A rule sees two entries but may name any position in the sorted list.
    EXPECT_EQ(pick(2, 0.5).language, "MM");
    EXPECT_EQ(pick(3, 0.5).language, "");  // not a position of the list
    EXPECT_EQ(pick(-2, 0.5).language, ""); // likewise
    EXPECT_EQ(pick(1, 0.0).language, "");  // no probability, no decision
    // An undecided rule keeps its probability, so a caller can still see how close the result was.
    nox::lid::ProbabilityResult const none = pick(-1, 0.25);
    EXPECT_EQ(none.language, "");
    EXPECT_EQ(none.probability, 0.25);

    std::ostringstream out;
    out << nox::lid::ProbabilityResult{"EN", 0.5};
    EXPECT_EQ(out.str(), "EN,0.5");
}

// Each code point found in a block adds 5 points and one count to that block's code; "a" is
// examined but lies in no block, hence 6 examined and 5 matched. The function only counts: it
// names no language and leaves detected false for the caller to settle.
TEST(CharacterRangeDetection, CountsCodePointsInBlocks)
{
    // a, Greek omega, CJK, Batak (empty code), Hiragana, Greek again.
    std::string const text = "aΩ中ᯀあϿ";
    SectionDetectionResult const result = nox::lid::character_range_detection(text.data(), text.size());
    EXPECT_EQ(result.examined, 6);
    EXPECT_EQ(result.matched, 5);
    EXPECT_TRUE(result.language.empty());
    EXPECT_FALSE(result.detected);
    LanguageTable const expected = {{"", data(5, 1)}, {"EL", data(10, 2)}, {"JA", data(5, 1)}, {"ZH", data(5, 1)}};
    ASSERT_EQ(result.languages.size(), expected.size());
    for (auto const& [code, entry] : expected) {
        SCOPED_TRACE(code);
        EXPECT_EQ(result.languages.at(code).score, entry.score);
        EXPECT_EQ(result.languages.at(code).count, entry.count);
    }
    EXPECT_EQ(nox::lid::character_range_detection("", 0).examined, 0);
}

TEST(CharacterRangeDetection, BlockEdges)
{
    struct Case {
        std::uint32_t code_point;
        // A separate mark is needed because an empty code is a real table value, as the Batak row
        // shows.
        std::string code; // "-" when no block holds it
    };
    // Pairs such as 0x03FF and 0x0400, or 0x2EBEF and 0x2EBF0, sit on both sides of a block's end,
    // so a bound that is off by one shows up at once.
    std::vector<Case> const cases = {
        {0x036F, "-"},  {0x0370, "EL"},  {0x03FF, "EL"},  {0x0400, "-"},  {0x0CFF, "TE"}, {0x0780, "AR"},
        {0x1900, "BO"}, {0xAA80, "TH"},  {0x1BC0, ""},    {0x1CBF, ""},   {0x1CC0, "IN"}, {0x2EBEF, "ZH"},
        {0x2EBF0, "-"}, {0x1B0FF, "JA"}, {0x10FFFF, "-"}, {0xFFEF, "JA"}, {0x4DC0, "-"},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.code_point);
        std::string text;
        nox::string::append_utf8(text, test.code_point);
        SectionDetectionResult const result = nox::lid::character_range_detection(text.data(), text.size());
        if (test.code == "-") {
            EXPECT_TRUE(result.languages.empty());
            EXPECT_EQ(result.matched, 0);
        } else {
            ASSERT_EQ(result.languages.size(), 1u);
            EXPECT_EQ(result.languages.begin()->first, test.code);
            EXPECT_EQ(result.matched, 1);
        }
    }
}

TEST(CharacterRangeDetection, TableShape)
{
    // The rows are not in code point order, as the last one starts at 0x3400 while others reach
    // 0x2EBEF. That is why every pair is compared below and not just neighbours.
    auto const& blocks = nox::lid::language_blocks;
    ASSERT_EQ(blocks.size(), 75u);
    EXPECT_EQ(blocks.front(), nox::lid::LanguageBlock(0x0370, 0x03FF, "EL", "Greek and Coptic"));
    EXPECT_EQ(blocks.back(), nox::lid::LanguageBlock(0x3400, 0x4DBF, "ZH", "CJK Unified Ideographs Extension A"));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(std::get<0>(blocks[i]), std::get<1>(blocks[i]));
        EXPECT_EQ(std::get<2>(blocks[i]).empty(), i >= 19 && i <= 29); // rows 20 to 30
        for (std::size_t j = i + 1; j < blocks.size(); ++j) {
            // Both bounds belong to the block, so the comparison is strict: two blocks sharing one
            // code point would fail. With no overlap, a code point has at most one block, and the
            // order of rows cannot change the answer.
            bool const apart =
                std::get<1>(blocks[i]) < std::get<0>(blocks[j]) || std::get<1>(blocks[j]) < std::get<0>(blocks[i]);
            EXPECT_TRUE(apart) << j;
        }
    }
}

TEST(LidTables, SentenceEndAndOptions)
{
    // Every value below 256 is tried, then one in 997 up to the end of Unicode, which keeps the
    // loop short while still sampling the whole range.
    for (std::uint32_t c = 0; c < 0x110000; c += (c < 256 ? 1 : 997)) {
        EXPECT_EQ(nox::lid::sentence_end(c), c == '.' || c == '!' || c == '?') << c;
    }
    // The whole set is compared, so adding or removing an option name has to be matched here.
    EXPECT_EQ(nox::lid::valid_options, (std::set<std::string>{"quembrel", "verbose", "data", "root_path", "long_names",
                                                              "section_data", "default_language", "language_codes"}));
}
