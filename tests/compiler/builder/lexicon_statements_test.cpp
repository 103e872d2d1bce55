#include "compiler/builder/lexicon_statements.hpp"

#include "lexicon_fixture.hpp"

#include "support/log_capture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace velmor_test::lexicons;
using namespace nox::compiler;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records the targets add_lexicon registers (in place of the element ids).
std::vector<std::string>& registered()
{
    thread_local std::vector<std::string> uris;
    return uris;
}

std::uint64_t record_capture(ResultStore& /*store*/, node::RuleCapture const& capture)
{
    registered().push_back(capture.assignment.uri());
    return registered().size();
}

class LexiconStatementTest : public ::testing::Test {
protected:
    LexiconStatementTest() : previous_(set_capture_registration(&record_capture)) { registered().clear(); }
    ~LexiconStatementTest() override { set_capture_registration(previous_); }

    std::vector<std::string> cached(std::string const& key)
    {
        std::vector<std::string> texts;
        auto const found = store().entry_cache.find(key);
        if (found != store().entry_cache.end()) {
            for (auto const& [text, info] : found->second.entries) {
                texts.push_back(text + "=" + info.group.uri());
            }
        }
        return texts;
    }
    ResultStore& store() { return *fixture.store; }
    StoreFixture fixture;
    CaptureRegistration previous_;
};

TEST_F(LexiconStatementTest, PatternChecks)
{
    std::string const slow =
        "warning 2 3: This expression be very slow as it will check tokens until the end of sentence. ";
    std::string const closures =
        "warning 2 3: Multiple level of complex closures, this will slow down the processing on longer tokens.";
    struct Case {
        char const* pattern;
        std::vector<std::string> messages;
    };
    Case const cases[] = {
        {"(a|b|c|d|e|f|g)", {"warning 2 3: Use a range operator if possible. (a|b|c|d|e|f|g)"}},
        {"(a|b|c|d|e|f)", {}},
        {"((a)+b)+", {closures}},
        {"(a)+(b)+", {}},
        {"a|b", {"error 0 3: Missing round brackets."}},
        {"x((.)* )*", {slow, closures}},
        {"x( (.)*)+ y((.)* )+", {slow, closures, closures}},
        {"x( (.)*)", {}},
        {"a)", {"warning 64 3: Error missing open bracket in FST push [a)] in 'a)'"}},
    };
    for (auto const& test : cases) {
        nox::compiler::results::sinks().clear();
        is_complex_regex_pattern(test.pattern, 3);
        EXPECT_EQ(fixture.messages(), test.messages) << test.pattern;
    }
}

TEST_F(LexiconStatementTest, CachesPerInputTypeWithoutQuotesAndRegistersTheTarget)
{
    velmor_test::LogCapture log(nox::wlog::compiler_logger_id, nox::wlog::debug);
    store().add_lexicon(lexicon({"walk", "run"}, "Verb", {{"input", "\"stem\""}}, {{"tense", "any"}}));
    EXPECT_THAT(cached("entities_stem"), ElementsAre("run=Verb", "walk=Verb"));
    EXPECT_EQ(store().entry_cache.at("entities_stem").options, (nox::AttributePairs{{"input", "stem"}}));
    EXPECT_THAT(registered(), ElementsAre("Verb"));
    EXPECT_THAT(log.texts(nox::wlog::debug), ElementsAre("add_lexicon(input=stem ) Verb@(tense=any)"));
    auto const& entry = store().entry_cache.at("entities_stem").entries.find("run")->second;
    EXPECT_EQ(entry.group.attributes(), (nox::AttributePairs{{"tense", "any"}}));
    EXPECT_FALSE(entry.added);
}

TEST_F(LexiconStatementTest, DuplicatesAreDroppedAndTheLaterOptionsKept)
{
    store().add_lexicon(lexicon({"apple", "pear"}, "Fruit", {{"input", "literal"}}));
    store().add_lexicon(lexicon({"apple"}, "Fruit"));
    store().add_lexicon(lexicon({"apple"}, "Company"));
    EXPECT_THAT(cached("entities_literal"), ElementsAre("apple=Fruit", "apple=Company", "pear=Fruit"));
    EXPECT_THAT(registered(), ElementsAre("Fruit", "Fruit", "Company"));
    EXPECT_TRUE(store().entry_cache.at("entities_literal").options.empty());
}

TEST_F(LexiconStatementTest, NothingCachedForATypeNotUpdatedButPatternsStillChecked)
{
    fixture.blackboard.options->add("update_lexicons", "stem");
    fixture.store = std::make_shared<ResultStore>(fixture.blackboard);
    store().add_lexicon(lexicon({"(a|b|c|d|e|f|g)"}, "Letter", {{"input", "literal"}}, {}, 4));
    EXPECT_TRUE(store().entry_cache.empty());
    EXPECT_THAT(registered(), IsEmpty());
    EXPECT_EQ(fixture.messages().size(), 1U);
}

TEST_F(LexiconStatementTest, InvalidOptionIsAnErrorAndLaterStatementsAreNotCached)
{
    store().add_lexicon(lexicon({"a"}, "A", {{"input", "stem"}, {"file", "x.txt"}}, {}, 9));
    EXPECT_THAT(fixture.messages(),
                ElementsAre("error 0 9: Invalid lexicon attribute name, [file], valid values are [input ]"));
    EXPECT_TRUE(store().entry_cache.empty());
    store().add_lexicon(lexicon({"b"}, "B"));
    EXPECT_TRUE(store().entry_cache.empty());
    EXPECT_THAT(registered(), IsEmpty());
}

TEST_F(LexiconStatementTest, EntriesTheBuildCannotReadAreErrorsAndNotCached)
{
    auto statement = lexicon({"good"}, "W");
    statement.entries.push_back(entry("a)b", 5));
    statement.entries.push_back(entry("*a", 6));
    statement.entries.push_back(entry(R"("""x(y""")", 7));
    statement.entries.push_back(entry("ok(.)*", 8));
    store().add_lexicon(statement);
    EXPECT_THAT(cached("entities_literal"), ElementsAre("good=W", "ok(.)*=W"));
    auto const messages = fixture.messages();
    ASSERT_EQ(messages.size(), 3U);
    EXPECT_EQ(messages[0], "error 0 5: unbalanced group in pattern in 'a)b'");
    EXPECT_THAT(messages[1], ::testing::StartsWith("error 0 6: "));
    EXPECT_THAT(messages[1], ::testing::EndsWith(" in '*a'"));
    EXPECT_EQ(messages[2], R"(error 0 7: unbalanced group in pattern in '"""x(y"""')");
}

} // namespace
