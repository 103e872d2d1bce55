// Judging written stems: the word-by-word comparison over parsed analyses,
// the capitalised variant, the quoting of stems in messages, and the compile
// analyzer that judges them on the test language.

#include "compiler/driver/stem_check.hpp"
#include "foundation/string_utils.hpp"

#include "compile_context.hpp"
#include "stem_language.hpp"
#include "support/captured_stream.hpp"
#include "support/result_json_sample.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace {

using nox::compiler::analytics::CapitalizeNotFounds;
using nox::compiler::analytics::is_valid_stem;
using nox::compiler::analytics::StemCollector;
using nox::compiler::analytics::StemCollectorResults;
using nox::compiler::analytics::unicode_print;
using velmor::common::Annotation;
using velmor::common::RawPtrList;

struct Parsed {
    explicit Parsed(char const* json)
    {
        velmor::common::JsonToResult result;
        result.annotations = &sentences;
        velmor::common::json_to_nox_results_v2(result, json);
    }
    RawPtrList<Annotation> sentences;
};

// The sample reads "The leaves zorp ‽ ." and "Paris": "The" stems to "the",
// "leaves" to "leave", "leave", "leaf", "zorp" is unknown, "‽" has no
// readings.
TEST(StemCollector, ComparesTokensWithTheWordsInOrder)
{
    Parsed const sample(velmor_test::result_json_sample);
    struct Case {
        char const* words;
        std::int32_t status;
        char const* stems;
    };
    Case const cases[] = {
        {"the leave", 0, ""},
        {"the leaf", 0, ""},
        {"The", 1, "the ,"},
        {"x y", 1, "the ,leave leaf ,"},             // a repeated stem once
        {"the leave zorp", 2, ""},                   // the unknown word matched last
        {"the leave zorp ‽", 2, ","},                // no readings: only the comma
        {"The leaf x y . Paris", 0, "the ,zorp ,,"}, // the last match decides
        {"  the   leaf  ", 0, ""},                   // empty pieces dropped
        {"", 1, ""},
    };
    for (Case const& c : cases) {
        StemCollectorResults results;
        StemCollector collector(results, nox::string::split_vector(c.words, ' ', true));
        collector.visit(sample.sentences);
        EXPECT_EQ(results.status, c.status) << c.words;
        EXPECT_EQ(results.stems, c.stems) << c.words;
    }
}

TEST(CapitalizeNotFounds, UpperCasesTheFirstLetterOfUnknownLowerCaseWords)
{
    Parsed const sample(velmor_test::result_json_sample);
    CapitalizeNotFounds sample_words;
    sample_words.visit(sample.sentences);
    EXPECT_EQ(sample_words.str(), "The leaves Zorp ‽ . Paris ");

    // Unknown words that do not begin with a lower-case letter stay as they
    // are, so the words stay aligned; lower-case letters beyond a to z are
    // upper-cased too.
    Parsed const unknown(R"({"sentences": [[1, 0, 20, [
        [3, 0, 4, "élan", ["nf"], [["élan", "Nn-Std"]]],
        [3, 5, 9, "Zorp", ["nf"], [["Zorp", "Nn-Std"]]],
        [3, 10, 12, "4x", ["nf"], []],
        [3, 13, 14, "ß", ["nf"], []],
        [3, 15, 16, "", ["nf"], []]]]]})");
    CapitalizeNotFounds words;
    words.visit(unknown.sentences);
    EXPECT_EQ(words.str(), "Élan Zorp 4x ß  ");
}

TEST(UnicodePrint, SpellsWhatIsNeitherLetterDigitNorBasicPunctuation)
{
    struct Case {
        char const* text;
        char const* printed;
    };
    Case const cases[] = {
        {"walk", "walk"},
        {"Café 42", "Café 42"},
        {"a:b", "a<\\u3a>b"},
        {"a\tb", "a<\\u9>b"},
        {"don\u2019t", "don<\\u2019>t"},
        {" !\"#$%&'()*+,-./", " !\"#$%&'()*+,-./"},
        {"x;y", "x<\\u3b>y"},
        {"\xF0\x9F\x98\x80", "<\\u1f600>"},
        {"\\u00e9t\\x41\\U0001F600", "étA<\\u1f600>"},
        {"a\\u003ab", "a<\\u3a>b"},
        {"\\uD800", "<\\ud800>"},
        {"", ""},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(unicode_print(c.text), c.printed) << c.text;
    }
}

TEST(UnicodePrint, MalformedEscapeIsReportedNotThrown)
{
    for (auto const& [text, printed] : std::vector<std::pair<std::string, std::string>>{
             {"a\\u12", "a<\\u5c>u12"},
             {"a\\", "a<\\u5c>"},
             {"\\UFFFFFFFF", "<\\u5c>UFFFFFFFF"},
         }) {
        velmor_test::CapturedStream errors(std::cerr);
        EXPECT_EQ(unicode_print(text), printed) << text;
        EXPECT_FALSE(errors.text().empty()) << text;
    }
    // An escaped character without a meaning is itself (and reported).
    velmor_test::CapturedStream errors(std::cerr);
    EXPECT_EQ(unicode_print("a\\qb"), "aqb");
}

TEST(UnicodePrint, InvalidUtf8IsTheReadersError)
{
    EXPECT_ANY_THROW(unicode_print("a\xC3"));
    EXPECT_ANY_THROW(unicode_print("\xFF"));
}

class CompileAnalyzer : public ::testing::Test {
protected:
    velmor_test::CompileContext context{{{"language", "xx"}, {"zorvik", velmor_test::stem_language_folder().c_str()}}};
};

TEST_F(CompileAnalyzer, JudgesWithTheLexiconsAlone)
{
    ASSERT_NE(context.blackboard.analyzer, nullptr);
    ASSERT_NE(context.blackboard.engine, nullptr);
    EXPECT_EQ(context.blackboard.language, "xx");
    EXPECT_EQ(context.blackboard.engine->options(),
              (velmor::common::OptionMap{{"zorvik", velmor_test::stem_language_folder().string()}}));
    EXPECT_EQ(context.blackboard.analyzer->options(), (velmor::common::OptionMap{{"disambiguate", "false"},
                                                                                 {"guesser", "false"},
                                                                                 {"hmm", "false"},
                                                                                 {"initial_lower_casing", "false"},
                                                                                 {"language", "xx"}}));
    EXPECT_EQ(context.blackboard.analyzer->engine().handle(), context.blackboard.engine->handle());

    struct Case {
        char const* text;
        std::int32_t status;
        char const* stems;
    };
    Case const cases[] = {
        {"dog", 0, ""},
        {"walks", 1, "walk ,"},
        {"leaves", 1, "leaf leave ,"},
        {"dog walks", 0, "walk ,"},
        {"walks dog", 0, "walk ,"},
        {"zorp", 2, ""},
        {"Dog", 2, ""},  // no lower-casing of a first word
        {"cats", 2, ""}, // only the guesser knows it, and it is off
        {"walks leaves", 1, "walk ,leaf leave ,"},
        {"", 1, ""},
    };
    for (Case const& c : cases) {
        StemCollectorResults const verdict = is_valid_stem(*context.blackboard.analyzer, c.text);
        EXPECT_EQ(verdict.status, c.status) << c.text;
        EXPECT_EQ(verdict.stems, c.stems) << c.text;
        EXPECT_NE(verdict.analysis.handle(), nullptr);
        // The parsed analysis stays with the verdict.
        EXPECT_EQ(verdict.analysis.language(), "xx") << c.text;
    }

    // With the guesser on, the guessed stem is what the word stems to.
    velmor::analyzer::Analyzer const guessing(*context.blackboard.engine, {{"language", "xx"}});
    StemCollectorResults const guessed = is_valid_stem(guessing, "cats");
    EXPECT_EQ(guessed.status, 1);
    EXPECT_EQ(guessed.stems, "cat ,");
}

TEST(CompileAnalyzerErrors, RaiseTheWrappersExceptions)
{
    using velmor_test::make_options;
    try {
        nox::compiler::Blackboard const blackboard(
            make_options({{"language", ""}, {"zorvik", velmor_test::stem_language_folder().c_str()}}));
        FAIL() << "an analyzer without a language";
    } catch (velmor::common::Exception const& e) {
        EXPECT_STREQ(e.what(), "Language has not been set.");
    }
    EXPECT_ANY_THROW(nox::compiler::Blackboard(
        make_options({{"language", "qq"}, {"zorvik", (velmor_test::stem_language_folder() / "missing").c_str()}})));
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
