#include "segmentation/lid_word_table.hpp"

#include "foundation/options.hpp"
#include "lid_fixture.hpp"
#include "lookup/prepared_network.hpp"
#include "lookup/word_lookup.hpp"
#include "segmentation/language_identifier.hpp"
#include "support/lexicon_network.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using nox::lid::LidWordTable;
using nox::lid::SectionDetectionResult;
using velmor_test::LexiconEntries;
using velmor_test::LidInstallation;

namespace VELMOR_TEST_FILE_ID {

using Scored = std::vector<std::pair<std::string, std::int32_t>>;

std::shared_ptr<nox::afst::PreparedNetwork const> prepared(LexiconEntries const& entries)
{
    return nox::afst::prepare_network(velmor_test::loaded_lexicon(entries));
}

// The word's answers as the general lookup gives them, read as the
// identifier reads them: (code, score) of every answer of two or more bytes.
Scored general_answers(nox::afst::WordLookup& lookup, std::string const& word, bool& answered)
{
    std::vector<std::string> const answers = lookup.up(word);
    answered = !answers.empty();
    Scored scored;
    for (std::string const& answer : answers) {
        if (answer.size() >= 2) {
            scored.emplace_back(answer.substr(0, 2),
                                static_cast<std::int32_t>(std::strtol(answer.c_str() + 2, nullptr, 10)));
        }
    }
    std::sort(scored.begin(), scored.end());
    return scored;
}

Scored table_answers(LidWordTable const& table, std::string const& word, bool& answered)
{
    LidWordTable::Answer const* first = nullptr;
    LidWordTable::Answer const* last = nullptr;
    answered = table.find(word.data(), word.data() + word.size(), first, last);
    Scored scored;
    for (; first != last; ++first) {
        scored.emplace_back(table.codes().at(first->code), first->score);
    }
    std::sort(scored.begin(), scored.end());
    return scored;
}

// Words with one answer, several, answers read oddly, answers that are too
// short, text ends kept with the word, prefixes and extensions of known
// words, unknown words and the empty word.
std::vector<std::string> const lookup_words = {"the",   "in",   "bi", "big", "odd", "haus", "haus ", "e.g",  "e",
                                               "xyzzy", "中文", "中", "für", "fü",  "th",   "thee",  "hund", "hunde",
                                               "zzz",   "",     "a",  "der", "die", "les",  "l"};

void expect_answers_of_the_general_lookup(std::shared_ptr<nox::afst::PreparedNetwork const> const& network,
                                          std::vector<std::string> const& words)
{
    LidWordTable const table(network);
    ASSERT_TRUE(table.usable());
    nox::afst::WordLookup lookup(network, nullptr);
    for (std::string const& word : words) {
        SCOPED_TRACE(word);
        bool general = false;
        bool fast = false;
        Scored const expected = general_answers(lookup, word, general);
        EXPECT_EQ(table_answers(table, word, fast), expected);
        EXPECT_EQ(fast, general);
    }
}

TEST(LidWordTable, GivesTheAnswersOfTheGeneralLookup)
{
    LexiconEntries entries = velmor_test::lid_vocabulary();
    entries.emplace_back("e", "X"); // an answer with no language
    expect_answers_of_the_general_lookup(prepared(entries), lookup_words);
}

// One answer text on two "EPS" arcs of a state is one answer, as the general
// lookup's distinct results have it; "eps" arcs count as "EPS" arcs, and an
// arc writing nothing into a final state is an answer without a language.
TEST(LidWordTable, AnswersAreDistinctTexts)
{
    velmor_test::NetworkMaker maker;
    int state = maker.start();
    for (char const* letter : {"t", "h", "e"}) {
        state = maker.step(state, letter, "eps");
    }
    for (char const* answer : {"EN5", "EN5", "DE7"}) {
        int const end = maker.add_state();
        maker.set_final(end);
        maker.add_arc(state, "EPS", answer, end);
    }
    int const end = maker.add_state();
    maker.set_final(end);
    maker.add_arc(state, "eps", "FR3", end);
    int const other = maker.step(maker.start(), "a", "eps");
    int const silent = maker.add_state();
    maker.set_final(silent);
    maker.add_arc(other, "EPS", "eps", silent);
    expect_answers_of_the_general_lookup(nox::afst::prepare_network(maker.loaded(false)),
                                         {"the", "th", "a", "ab", "x"});
}

// Networks the general walk would not walk one state per code point keep
// the general lookup.
TEST(LidWordTable, OtherShapesAreNotUsable)
{
    struct Case {
        char const* name;
        LexiconEntries entries;
        bool usable;
    };
    std::vector<Case> const cases = {
        {"answers after the word", {{"the", "EN100"}, {"der", "DE100"}}, true},
        {"an answer copying letters", {{"the", "theEN"}}, false},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(LidWordTable(prepared(test.entries)).usable(), test.usable);
    }
    velmor_test::NetworkMaker maker;
    int const any = maker.step(maker.start(), "??", "eps");
    maker.set_final(maker.step(any, "EPS", "EN100"));
    auto const network = nox::afst::prepare_network(maker.loaded(false));
    EXPECT_FALSE(LidWordTable(network).usable());
    EXPECT_FALSE(LidWordTable(nullptr).usable());
}

// The identifier over the table decides as over the general lookup: same
// language, counts, probability and per-language table.
TEST(LidWordTable, IdentifierDecidesAsWithTheGeneralLookup)
{
    LidInstallation installation;
    std::vector<nlohmann::json> const option_sets = {
        {{"long_names", "false"}},
        {{"long_names", "false"}, {"language_codes", "DE,FR"}, {"default_language", "DE"}},
    };
    std::string many;
    for (int i = 0; i < 130; ++i) {
        many += "the der dog und der ";
    }
    std::vector<std::string> const texts = {
        "",
        "haus ",
        "haus und",
        "Hund der und",
        "der. hUnd Haus und",
        "e.g the x",
        "xyzzy 中文 the x",
        "the the the odd xyzzy 中文 x",
        "the the the the the der der der der x",
        "big der der der x",
        "我们是中国人。",
        "我们是中国人",
        "ᯀᯁᯂ ᯀᯁᯂ.",
        "Ελληνικά και 中文 the dog.",
        "the dog is in the house.\r\n\r\nder hund ist das haus.",
        many,
        many + std::string(1200, 'x') + " der der der der der the " + many,
    };
    for (nlohmann::json const& options : option_sets) {
        SCOPED_TRACE(options.dump());
        std::shared_ptr<nox::IOptions> const map = std::make_shared<nox::Options>(options);
        nox::lid::LIDStore fast(installation.engine_.get(), map, true);
        nox::lid::LIDStore general(installation.engine_.get(), map, false);
        for (std::string const& text : texts) {
            SCOPED_TRACE(text);
            SectionDetectionResult const a = fast.identify_language(text.data(), text.size());
            SectionDetectionResult const b = general.identify_language(text.data(), text.size());
            velmor_test::expect_same_identification(a, b);
            EXPECT_EQ(fast.identify_language_sections(text.data(), text.size()),
                      general.identify_language_sections(text.data(), text.size()));
        }
    }
}

} // namespace VELMOR_TEST_FILE_ID
