// The entry points the compile driver calls: the full parse, the define
// scan and variable collection, with the compilation's sinks.

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/driver/results.hpp"
#include "compiler/frontend/domain_parser.hpp"
#include "compiler/frontend/source_parser.hpp"
#include "compiler/frontend/variables.hpp"
#include "foundation/exception.hpp"
#include "support/exception_text.hpp"
#include "support/fresh_thread.hpp"
#include "support/rule_source.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace nox::compiler;
using velmor_test::run_on_fresh_thread;

namespace {

// "source(line,column): message" for every recorded diagnostic.
std::vector<std::string> all_messages(results::Sinks const& sinks)
{
    std::vector<std::string> texts;
    for (auto const& [name, infos] : sinks) {
        for (auto const& info : infos) {
            if (info.type == DiagnosticsInfo::MessageType::error ||
                info.type == DiagnosticsInfo::MessageType::warning) {
                texts.push_back(name + "(" + std::to_string(info.line) + "," + std::to_string(info.column) +
                                "): " + info.message);
            }
        }
    }
    return texts;
}

} // namespace

TEST(SourceParser, OkCountsTheErrorsOfEverySourceSoFar)
{
    run_on_fresh_thread([] {
        Blackboard blackboard;
        std::string const first = "rule:{ <\"a\"> ";
        blackboard.set_source_filename("one.qel");
        auto const failed = parse_velmor_source(blackboard, first, "ignored", nullptr);
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.sinks.count("one.qel"), 1U);

        std::string const second = "rule:{ <\"b\"> };";
        blackboard.set_source_filename("two.qel");
        auto const parsed = parse_velmor_source(blackboard, second, "ignored", nullptr);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.root.statements.size(), 1U);
        EXPECT_EQ(parsed.sinks.count("one.qel"), 1U);

        blackboard.results->reset();
        auto const empty = parse_velmor_source(blackboard, "", "ignored", nullptr);
        EXPECT_TRUE(empty.ok);
        EXPECT_TRUE(empty.root.statements.empty());
        EXPECT_TRUE(empty.sinks.empty());
    });
}

TEST(SourceParser, LinesCountFromTheTextHandedIn)
{
    run_on_fresh_thread([] {
        Blackboard blackboard;
        blackboard.set_source_filename("s.qel");
        std::string const buffer = "garbage\n\nrule:{ <\"a\"> };\nrule:{ <\"b\"> \n";
        std::string const source = buffer.substr(8);
        auto const parsed = parse_velmor_source(blackboard, source, "", nullptr);
        ASSERT_EQ(parsed.root.statements.size(), 1U);
        EXPECT_EQ(boost::get<ast::node::Rule>(parsed.root.statements[0]).line, 2);
        auto const messages = all_messages(parsed.sinks);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.front().rfind("s.qel(4,", 0), 0U) << messages.front();
    });
}

TEST(SourceParser, DeepNestingIsOneErrorAtTheBracket)
{
    run_on_fresh_thread([] {
        Blackboard blackboard;
        blackboard.set_source_filename("deep.qel");
        std::string source = "rule:{ <\"a\"> };\nrule:{\n";
        for (int i = 0; i < 99; ++i) {
            source += "(";
        }
        source += " ({ <\"b\"> })";
        auto const parsed = parse_velmor_source(blackboard, source, "", nullptr);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.root.statements.size(), 1U);
        EXPECT_EQ(all_messages(parsed.sinks),
                  std::vector<std::string>{"deep.qel(3,101): Nesting deeper than 100 levels is not supported"});

        blackboard.results->reset();
        std::string namespaces;
        for (int i = 0; i < 20000; ++i) {
            namespaces += "namespace n {";
        }
        auto const spaces = parse_velmor_source(blackboard, namespaces, "", nullptr);
        EXPECT_FALSE(spaces.ok);
        EXPECT_EQ(all_messages(spaces.sinks),
                  std::vector<std::string>{"deep.qel(1,1313): Nesting deeper than 100 levels is not supported"});
    });
}

TEST(SourceParser, FunctionTargetsAreCheckedAfterTheParse)
{
    run_on_fresh_thread([] {
        Blackboard blackboard;
        blackboard.set_source_filename("f.qel");
        auto const parsed =
            parse_velmor_source(blackboard, "\nrule:{ { <\"a\"> } = nox::filter };\nrule:{ <\"b\"> ", "", nullptr);
        EXPECT_FALSE(parsed.ok);
        auto const messages = all_messages(parsed.sinks);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), "f.qel(2,0): nox:: is deprecated use qel:: instead nox::filter' function.");
    });
}

TEST(SourceParser, DefineScanReadsDefinitionsAnywhereButInComments)
{
    run_on_fresh_thread([] {
        Blackboard blackboard;
        blackboard.set_source_filename("d.qel");
        compiler_error("earlier", 1, 1, "", 0);
        std::string const source = "lexicon:{ a, define: INNER = x; } = X;\n"
                                   "/* define: HIDDEN = y; */ // define: LINE = z;\n"
                                   "define CITY = no;\n"
                                   "namespace n { define: TOP = 1 ; }";
        auto const scanned = parse_variable_data(blackboard, source, "");
        EXPECT_TRUE(scanned.ok);
        EXPECT_TRUE(scanned.sinks.empty());
        std::vector<std::string> names;
        for (auto const& statement : scanned.root.statements) {
            names.push_back(boost::get<ast::node::Variable>(statement).name);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"INNER", "TOP"}));
    });
}

TEST(SourceParser, BrokenDefinitionInTheScanUsesTheThreadsMessage)
{
    std::string const source = "define: A = 1;\ndefine: = 2;\ndefine: B = 3;";
    auto scan = [&](bool grammar_first) {
        std::vector<std::string> messages;
        std::size_t read = 0;
        run_on_fresh_thread([&] {
            if (grammar_first) {
                DomainParser const registers;
            }
            Blackboard blackboard;
            blackboard.set_source_filename("d.qel");
            auto const scanned = parse_variable_data(blackboard, source, "");
            EXPECT_FALSE(scanned.ok);
            read = scanned.root.statements.size();
            messages = all_messages(scanned.sinks);
        });
        EXPECT_EQ(read, 1U);
        return messages;
    };
    EXPECT_EQ(scan(true), std::vector<std::string>{"d.qel(2,9): Invalid velmorian syntax "});
    auto const fallback = scan(false);
    ASSERT_EQ(fallback.size(), 1U);
    EXPECT_EQ(fallback[0].rfind("d.qel(2,9): Invalid syntax: expected", 0), 0U) << fallback[0];
}

TEST(SourceParser, DefineDataCollectsAcrossSources)
{
    run_on_fresh_thread([] {
        Blackboard blackboard;
        VariableMap variables;
        blackboard.set_source_filename("a.qel");
        auto const first = parse_define_data(blackboard,
                                             "define: aa = 1 \t;\ndefine: bb = ${aa}-x;\ndefine: c = ${c};\n"
                                             "define: two = one\n two;",
                                             variables, "a.qel");
        EXPECT_TRUE(first.ok);
        std::ostringstream printed;
        printed << variables;
        EXPECT_EQ(printed.str(), "aa: (1);bb: (1-x);c: (${c});two: (one two);");
        EXPECT_EQ(variables.at("bb").source, "a.qel");
        EXPECT_EQ(variables.at("bb").length, 3U);

        blackboard.set_source_filename("b.qel");
        auto const late =
            parse_define_data(blackboard, "define: cc = ${later};\ndefine: later = 2;", variables, "b.qel");
        EXPECT_TRUE(late.ok); // the scan itself read both
        EXPECT_EQ(variables.at("cc").value, "");
        EXPECT_EQ(all_messages(results::sinks()),
                  std::vector<std::string>{"b.qel(1,0): Variable ${later} has not been defined."});

        EXPECT_FALSE(parse_define_data(blackboard, "", variables, "c.qel").ok);
        try {
            parse_define_data(blackboard, "define: aa = 2;", variables, "c.qel");
            ADD_FAILURE() << "no exception";
        } catch (nox::Exception const& error) {
            EXPECT_STREQ(error.what(), "Variable aa in c.qel is already defined in a.qel as [1]");
        }
        EXPECT_EQ(variables.at("aa").value, "1");
    });
}

TEST(SourceParser, TestParseIsSelfContained)
{
    auto const outcome = unit_test::parse_data("rule:{ <\"a\"> };\nrule:{ <\"b\" };");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.root.statements.size(), 1U);
    ASSERT_FALSE(outcome.errors.empty());
    EXPECT_EQ(outcome.errors[0].rfind("(2,", 0), 0U) << outcome.errors[0];
    EXPECT_EQ(get_ctx().blackboard(), nullptr);

    auto const good = unit_test::parse_data("rule:{ <\"a\"> };");
    EXPECT_TRUE(good.ok);
    EXPECT_TRUE(good.errors.empty());
}

TEST(SourceParser, GeneratedSourceThroughTheDriversSteps)
{
    run_on_fresh_thread([] {
        velmor_test::RuleSourceShape shape;
        shape.rules = 400;
        shape.lexicon_entries = 2000;
        shape.entries_per_lexicon = 300;
        auto const source = velmor_test::generate_rule_source(shape);
        EXPECT_EQ(source.text, velmor_test::generate_rule_source(shape).text);

        Blackboard blackboard;
        blackboard.set_source_filename("gen.qel");
        VariableMap variables;
        EXPECT_TRUE(parse_define_data(blackboard, source.text, variables, "gen.qel").ok);
        EXPECT_EQ(variables.size(), 8U);
        auto const resolved = resolve_variables(source.text, variables);
        ASSERT_TRUE(resolved.ok);
        EXPECT_GT(resolved.count, 0);
        auto const parsed = parse_velmor_source(blackboard, resolved.text, "gen.qel", nullptr);
        auto const messages = all_messages(parsed.sinks);
        EXPECT_TRUE(parsed.ok) << (messages.empty() ? "" : messages.front());

        std::size_t rules = 0;
        std::size_t statements = 0;
        struct Count {
            std::size_t& rules;
            std::size_t& statements;
            void count(ast::node::Statements const& list)
            {
                for (auto const& statement : list) {
                    ++statements;
                    if (statement.which() == 1) {
                        ++rules;
                    } else if (auto const* space = boost::get<ast::node::Namespace>(&statement)) {
                        count(space->statements);
                    } else if (auto const* chain = boost::get<ast::node::PriorityGroup>(&statement)) {
                        count(chain->statements);
                    }
                }
            }
        } counter{rules, statements};
        counter.count(parsed.root.statements);
        EXPECT_EQ(rules, source.rule_statements);
        EXPECT_EQ(statements, source.statements);
    });
}

TEST(SourceParser, RandomSourcesEndInATreeOrAnError)
{
    // Pieces of the language shuffled into sources that are mostly wrong.
    static char const* const pieces[] = {"rule",
                                         ":",
                                         "{",
                                         "}",
                                         ";",
                                         "(",
                                         ")",
                                         "[",
                                         "]",
                                         "!(",
                                         "^",
                                         "<\"a\">",
                                         "<'b'>",
                                         "<Nn>",
                                         "Person",
                                         "=",
                                         "@(k=\"v\")",
                                         "..",
                                         "...",
                                         "|",
                                         "%%",
                                         ")+",
                                         "lexicon",
                                         "a,",
                                         "namespace n",
                                         "chain",
                                         "define: AB = x;",
                                         "@test: x\n",
                                         "on Person :{",
                                         "/*",
                                         "*/",
                                         "//",
                                         "\n",
                                         " ",
                                         "${AB}",
                                         "\"",
                                         "'",
                                         "\\u00e9",
                                         "\xc3",
                                         "::"};
    std::uint64_t state = 42;
    auto next = [&state](std::uint32_t bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33) % bound;
    };
    run_on_fresh_thread([&] {
        for (int round = 0; round < 1500; ++round) {
            std::string source;
            std::uint32_t const count = next(40);
            for (std::uint32_t i = 0; i < count; ++i) {
                source += pieces[next(sizeof(pieces) / sizeof(pieces[0]))];
            }
            Blackboard blackboard;
            blackboard.set_source_filename("r.qel");
            VariableMap variables;
            try {
                parse_define_data(blackboard, source, variables, "r.qel");
            } catch (nox::Exception const&) {}
            auto const resolved = resolve_variables(source, variables);
            std::string const text = resolved.count != 0 ? resolved.text : source;
            ParseResult parsed;
            EXPECT_NO_THROW(parsed = parse_velmor_source(blackboard, text, "", nullptr)) << source;
            if (!parsed.ok) {
                bool located = false;
                for (auto const& info : results::sinks()["r.qel"]) {
                    located = located || (info.type == DiagnosticsInfo::MessageType::error && info.line >= 1);
                }
                // Errors without a position come only with one that has it.
                EXPECT_TRUE(located || !resolved.ok) << source;
            }
        }
    });
}
