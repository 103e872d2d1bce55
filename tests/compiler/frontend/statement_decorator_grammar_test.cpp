/*
 * Runs the grammar for "@keyword:value" lines over short texts and checks the keyword, the cleaned
 * value, the line and what is left unread. The first two tests go through parse_with, which hands
 * back the match, the attribute, the rest and the errors together. The last one sets up the
 * context and calls the parser itself, because it has to add keywords to the grammar object before
 * parsing.
 */
#include "compiler/frontend/statement_decorator_grammar.hpp"

#include "support/grammar_parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using nox::compiler::StatementDecoratorGrammar;
using nox::compiler::ast::node::StatementDecorator;
using velmor_test::messages_of;
using velmor_test::parse_with;

TEST(StatementDecoratorGrammar, KeywordAndCleanedRestOfLine)
{
    struct Case {
        char const* text;
        char const* keyword;
        char const* value;
        char const* rest;
        int line;
    };
    Case const cases[] = {
        {"@test: John works in Paris.\n", "test", "John works in Paris.", "", 1},
        {"\n  @expected:  Paris  \r\nrule", "expected", "Paris", "rule", 2},
        {"@not_expected:x\n", "not_expected", "x", "", 1},
        {"@dependency:a.qel\n", "dependency", "a.qel", "", 1},
        {"@language:en\r", "language", "en", "", 1},
        {"@stem:go\n", "stem", "go", "", 1},
    };
    for (auto const& c : cases) {
        auto const outcome = parse_with<StatementDecoratorGrammar, StatementDecorator>(c.text);
        EXPECT_TRUE(outcome.matched) << c.text;
        EXPECT_EQ(outcome.attribute.keyword, c.keyword) << c.text;
        EXPECT_EQ(outcome.attribute.value, c.value) << c.text;
        EXPECT_EQ(outcome.attribute.location.position(), static_cast<std::size_t>(c.line)) << c.text;
        EXPECT_EQ(outcome.rest, c.rest) << c.text;
        EXPECT_TRUE(outcome.errors.empty()) << c.text;
    }
}

TEST(StatementDecoratorGrammar, ReportsAfterTheAt)
{
    // The "@" is column 1, so each failure is placed at column 2, however far the text agreed with
    // a decorator.
    std::string const message = "test.qel(1,2): Could not parse rule decorator. Available decorators "
                                "(@test:,@expected:,@dependency:@language)";
    for (char const* text :
         {"@test : x\n", "@foo: x\n", "@stemming: x\n", "@test: x", "@test:\n", "@ test: x\n", "@"}) {
        auto const outcome = parse_with<StatementDecoratorGrammar, StatementDecorator>(text);
        EXPECT_FALSE(outcome.matched) << text;
        EXPECT_EQ(messages_of(outcome.errors), std::vector<std::string>{message}) << text;
        // Three entries are recorded for the single message that messages_of returns.
        EXPECT_EQ(outcome.errors.size(), 3u) << text;
    }
    // Without an "@" the grammar fails silently, which lets a caller try another kind of
    // statement.
    auto const other = parse_with<StatementDecoratorGrammar, StatementDecorator>("rule:{ x };");
    EXPECT_FALSE(other.matched);
    EXPECT_TRUE(other.errors.empty());
}

TEST(StatementDecoratorGrammar, AddKeyword)
{
    velmor_test::run_on_fresh_thread([] {
        std::string const text = "@check: x\n";
        auto const blackboard = nox::compiler::unit_test::set_context(text, "test.qel");
        StatementDecoratorGrammar grammar;
        // Neither an empty keyword nor one added twice may disturb the match of "@check:".
        grammar.add_keyword("");
        grammar.add_keyword("check");
        grammar.add_keyword("check");
        StatementDecorator decorator;
        nox::compiler::SourceIterator first(text.begin());
        EXPECT_TRUE(boost::spirit::qi::parse(first, nox::compiler::SourceIterator(text.end()), grammar, decorator));
        EXPECT_EQ(decorator.keyword, "check");
        EXPECT_EQ(decorator.value, "x");
    });
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
