// The entry points the compile driver calls: the full parse, the define
// scan and variable collection, with the compilation's sinks.

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/driver/results.hpp"
#include "compiler/frontend/domain_parser.hpp"
#include "compiler/frontend/rule_printer.hpp"
#include "compiler/frontend/source_parser.hpp"
#include "compiler/frontend/variables.hpp"
#include "foundation/exception.hpp"
#include "foundation/options.hpp"
#include "support/exception_text.hpp"
#include "support/fresh_thread.hpp"
#include "support/rule_source.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace nox::compiler;
using velmor_test::run_on_fresh_thread;

namespace {

// "source(line,column): message" for every recorded diagnostic.
std::vector<std::string> all_messages(results::Sinks const& sinks)
{
    // Only errors and warnings get through; diagnostics of other types are dropped here but kept
    // by all_diagnostics. The order is that of the sinks, then the order of recording inside each
    // one.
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

// Every diagnostic with all it holds, sink by sink.
std::vector<std::string> all_diagnostics(results::Sinks const& sinks)
{
    // The type and code go in as numbers and nothing is filtered, so two parses compare equal only
    // if they recorded the same diagnostics, of each type, in the same order.
    std::vector<std::string> texts;
    for (auto const& [name, infos] : sinks) {
        for (auto const& info : infos) {
            texts.push_back(name + " " + std::to_string(static_cast<int>(info.type)) + " " + std::to_string(info.line) +
                            ":" + std::to_string(info.column) + " " + std::to_string(info.code) + " " + info.message);
        }
    }
    return texts;
}

// The statements as text: kind, line, rules printed, lexicon entries with
// their offset in `source`, line and second text; namespaces and chains
// with what they hold.
void describe(std::ostream& out, ast::node::Statements const& statements, std::string const& source)
{
    for (auto const& statement : statements) {
        // which() is the zero-based index of the alternative the variant holds. For a kind with no
        // branch below, this number is all that is printed, so a difference inside such a
        // statement does not show.
        out << statement.which();
        if (auto const* rule = boost::get<ast::node::Rule>(&statement)) {
            out << " line " << rule->line << " ";
            ast_print(out, *rule);
        } else if (auto const* lexicon = boost::get<ast::node::Lexicon>(&statement)) {
            out << " line " << lexicon->line << " = " << lexicon->assignment.identifier() << " ";
            print_attributes(out, lexicon->attributes);
            for (auto const& entry : lexicon->entries) {
                // The subtraction is only defined when the location points into `source` itself.
                // The string passed to describe must therefore be the very one that was parsed,
                // still alive and unchanged; an equal copy will not do.
                out << "\n  " << entry.text << " @" << (entry.location.base() - source.cbegin()) << ":"
                    << entry.location.position() << " " << entry.canonical.value_or("-");
            }
        } else if (auto const* space = boost::get<ast::node::Namespace>(&statement)) {
            out << " " << space->name << " {\n";
            // The same `source` goes down with the nested statements, so offsets inside a
            // namespace or chain count from the start of the whole text as well.
            describe(out, space->statements, source);
            out << "}";
        } else if (auto const* chain = boost::get<ast::node::PriorityGroup>(&statement)) {
            out << " [\n";
            describe(out, chain->statements, source);
            out << "]";
        }
        out << "\n";
    }
}

// The parse of `source` with the option "threads" at `threads`.
// The statements and diagnostics as text; `pieces` receives how many pieces
// the source was read in.
std::pair<std::string, std::vector<std::string>> parse_with_threads(std::string const& source, int threads,
                                                                    std::size_t* pieces = nullptr)
{
    std::pair<std::string, std::vector<std::string>> outcome;
    // The lambda writes to `outcome` and `pieces` by reference, so the helper has to finish the
    // work before it returns; the result is read straight after the call.
    run_on_fresh_thread([&] {
        auto options = std::make_shared<nox::Options>();
        options->add("threads", std::to_string(threads));
        Blackboard blackboard(options);
        blackboard.set_source_filename("big.qel");
        auto const parsed = parse_velmor_source(blackboard, source, "big.qel", options);
        std::ostringstream text;
        // The input stream type is read from the calling thread's context after the parse and
        // becomes part of the compared text. A parse in pieces must therefore leave the same type
        // there as a parse on one thread.
        text << "ok " << parsed.ok << " stream " << static_cast<int>(get_ctx().get_input_stream_type()) << "\n";
        // Turned into text while `parsed` still exists, so that nothing of the tree or its
        // iterators has to outlive the lambda.
        describe(text, parsed.root.statements, source);
        outcome = {text.str(), all_diagnostics(parsed.sinks)};
        if (pieces != nullptr) {
            *pieces = parsed.pieces;
        }
    });
    return outcome;
}

} // namespace

TEST(SourceParser, OkCountsTheErrorsOfEverySourceSoFar)
{
    // One Blackboard serves three parses. The unclosed rule of one.qel leaves an error in its
    // results, and ok looks at those results as a whole: two.qel is valid and its statement is
    // read, yet ok stays false until the results are reset.
    run_on_fresh_thread([] {
        Blackboard blackboard;
        std::string const first = "rule:{ <\"a\"> ";
        blackboard.set_source_filename("one.qel");
        auto const failed = parse_velmor_source(blackboard, first, "ignored", nullptr);
        EXPECT_FALSE(failed.ok);
        // The sink carries the name given to set_source_filename, not the third argument, which is
        // "ignored" here for that reason.
        EXPECT_EQ(failed.sinks.count("one.qel"), 1U);

        std::string const second = "rule:{ <\"b\"> };";
        blackboard.set_source_filename("two.qel");
        auto const parsed = parse_velmor_source(blackboard, second, "ignored", nullptr);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.root.statements.size(), 1U);
        EXPECT_EQ(parsed.sinks.count("one.qel"), 1U);

        // Without this reset the empty source would also come back as not ok, because the error of
        // one.qel would still be counted.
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
        // The rule before the nested one was complete, so it stays in the tree although the parse
        // failed.
        EXPECT_EQ(parsed.root.statements.size(), 1U);
        EXPECT_EQ(all_messages(parsed.sinks),
                  std::vector<std::string>{"deep.qel(3,101): Nesting deeper than 100 levels is not supported"});

        blackboard.results->reset();
        std::string namespaces;
        // "namespace n {" has 13 characters, so the brace of the 101st namespace is at column 101
        // * 13 = 1313, the position in the expected message. The parse has to give up there with
        // one error and must not go down through all 20000 levels.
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

// Text that only looks like a definition is none: in a comment, a decorator
// line, a token's literal or stem, an attribute value of any form. Quotes
// open a text only where the statement grammar reads one: the bare quote and
// apostrophe of lexicon entries hide no definition after them.
TEST(SourceParser, DefineScanReadsDefinitionsAnywhereButInComments)
{
    run_on_fresh_thread([] {
        Blackboard blackboard;
        blackboard.set_source_filename("d.qel");
        // Puts an error into the results before the scan. The scan must still report ok with empty
        // sinks, unlike parse_velmor_source, whose ok includes errors recorded earlier.
        compiler_error("earlier", 1, 1, "", 0);
        // The expected names are the definitions the scan may find, in source order. CITY is none
        // because "define" lacks its colon. CAT shows that "admin@test:" inside an entry is not a
        // decorator, which would take the rest of the line with it. "define: Define" in the last
        // lexicon is an entry with its second text.
        std::string const source = "lexicon:{ a, define: INNER = x; } = X;\n"
                                   "/* define: HIDDEN = y; */ // define: LINE = z;\n"
                                   "define CITY = no;\n"
                                   "rule:{ <\"dog\"> } = Animal@(note=\"define: pets\");\n"
                                   "@test: Please define: the dog.\n"
                                   "rule:{ <\"define:\"> <'define:'> <h'define:'> } = Odd;\n"
                                   "rule:{ <\"a\\\"define: b\"> } = Odd@(a=\"\"\"define: x\"\"\", b=/define: y/, "
                                   "c=f\"{capture} define: z\");\n"
                                   "lexicon:(input=\"define: q\"){ don't, 5\" } = Odd;\n"
                                   "define: AFTER = it's \"1\";\n"
                                   "lexicon:{ <\" } = OpenQuote;\n"
                                   "define: DOG = <\"dog\">;\n"
                                   "rule:{ <\"->\"> } = Arrow;\n"
                                   "lexicon:{ admin@test: Admin } = Account; define: CAT = <\"cat\">;\n"
                                   "lexicon:{ redefine: Redefine, undefine: Undefine, define: Define } = Tt;\n"
                                   "namespace n { define: TOP = 1 ; }";
        auto const scanned = parse_variable_data(blackboard, source, "");
        EXPECT_TRUE(scanned.ok);
        EXPECT_TRUE(scanned.sinks.empty());
        std::vector<std::string> names;
        for (auto const& statement : scanned.root.statements) {
            // get on a reference throws boost::bad_get for any other kind of statement, so the
            // test also fails if the scan puts anything but variables into its tree.
            names.push_back(boost::get<ast::node::Variable>(statement).name);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"INNER", "AFTER", "DOG", "CAT", "TOP"}));
    });
}

// A lexicon's entries are read as the statement grammar reads them: they
// open no token, attribute list or decorator, hold comment markers as text
// and end at the first "," ":" or "}" that no escape, bracket class or
// repetition holds; comments are passed only where an entry starts. A whole
// definition is read only where an entry starts. Each source is valid.
TEST(SourceParser, DefineScanReadsALexiconsEntriesAsTheGrammarDoes)
{
    struct Case {
        char const* source;
        std::vector<std::string> names;
    };
    // The position of a marker decides its meaning. In "a // } = Tt;" the slashes belong to the
    // entry, so the brace closes the lexicon and NEXT is found. In "// }, define: NOT" they stand
    // where an entry starts, so the line is a comment and hides both. In "a // note, define: IN"
    // the comma ends the entry and IN starts the next one.
    Case const cases[] = {
        {"lexicon:{ <\" } = OpenQuote;\ndefine: DOG = <\"dog\">;\nrule:{ <\"->\"> } = Arrow;", {"DOG"}},
        {"lexicon:{ admin@test: Admin } = Account; define: DOG = <\"dog\">;", {"DOG"}},
        {"lexicon:{ redefine: Redefine } = Tt;", {}},
        {"lexicon:{ undefine: Undefine } = Tt;", {}},
        {"lexicon:{ define: Define } = Tt;", {}},
        {"lexicon:{ a, define: IN = 1;, redefine: NOT = 2;, #define: NOT = 3; } = Tt;", {"IN"}},
        {"lexicon:{ 5\", don't, h'a, \"\"\", <'x, f\"y, <a>, b > c } = Tt; define: NEXT = <\"a\">;", {"NEXT"}},
        {"lexicon:(input=\"stem\"){ <\" } = Tt;\ndefine: NEXT = 1;", {"NEXT"}},
        {"lexicon:{ @test: define, x@(y=\"q\") } = Tt; define: NEXT = 1;", {"NEXT"}},
        {"lexicon:{ a\\}, @test: x } = Tt; define: NEXT = 1;", {"NEXT"}},
        {"lexicon:{ [}], @test: x } = Tt; define: NEXT = 1;", {"NEXT"}},
        {"lexicon:{ (ab){2}, @test: x } = Tt; define: NEXT = 1;", {"NEXT"}},
        {"lexicon:{ #a, b#, a//b } = Tt; define: NEXT = 1;\n", {"NEXT"}},
        {"lexicon:{ a // } = Tt; define: NEXT = 1;\n", {"NEXT"}},
        {"lexicon:{ a // note, define: IN = 1; } = Tt;\n", {"IN"}},
        {"lexicon:{ // }, define: NOT = 1;\n a } = Tt;", {}},
        {"lexicon:{ a: // }, define: NOT = 1;\n A } = Tt;", {}},
        {"lexicon:{ a, /* }, define: NOT = 1; */ b: /* } */ B } = Tt;\ndefine: NEXT = 1;", {"NEXT"}},
    };
    for (auto const& [source, expected] : cases) {
        SCOPED_TRACE(source);
        // The full grammar has to accept the source first; otherwise a wrong list of names could
        // come from a broken case and not from the scan.
        EXPECT_TRUE(unit_test::parse_data(source).ok);
        // The init captures make real variables of the structured bindings, which a C++17 lambda
        // cannot capture by name.
        run_on_fresh_thread([source = source, expected = expected] {
            // Set again because googletest keeps its traces per thread: the one outside the lambda
            // would not be added to failures raised on the fresh thread.
            SCOPED_TRACE(source);
            Blackboard blackboard;
            blackboard.set_source_filename("d.qel");
            auto const scanned = parse_variable_data(blackboard, source, "");
            EXPECT_TRUE(scanned.ok);
            // Compares the messages themselves, so that a failure prints them and not only that ok
            // was false.
            EXPECT_EQ(all_messages(scanned.sinks), std::vector<std::string>{});
            std::vector<std::string> names;
            for (auto const& statement : scanned.root.statements) {
                names.push_back(boost::get<ast::node::Variable>(statement).name);
            }
            EXPECT_EQ(names, expected);
        });
    }
}

TEST(SourceParser, BrokenDefinitionInTheScanUsesTheThreadsMessage)
{
    std::string const source = "define: A = 1;\ndefine: = 2;\ndefine: B = 3;";
    // Each call runs on a thread of its own because the wording depends on what that thread has
    // built before. On a shared thread the parser made for scan(true) would still affect
    // scan(false).
    auto scan = [&](bool grammar_first) {
        std::vector<std::string> messages;
        std::size_t read = 0;
        run_on_fresh_thread([&] {
            if (grammar_first) {
                // Building a DomainParser is enough to change the syntax message of this thread;
                // the object itself is not used and is gone before the scan starts.
                DomainParser const registers;
            }
            Blackboard blackboard;
            blackboard.set_source_filename("d.qel");
            auto const scanned = parse_variable_data(blackboard, source, "");
            EXPECT_FALSE(scanned.ok);
            read = scanned.root.statements.size();
            messages = all_messages(scanned.sinks);
        });
        // Only A is kept: the scan stops at the broken definition, so B after it is not read.
        EXPECT_EQ(read, 1U);
        return messages;
    };
    EXPECT_EQ(scan(true), std::vector<std::string>{"d.qel(2,9): Invalid velmorian syntax "});
    auto const fallback = scan(false);
    // Without a DomainParser on the thread the message goes on to say what was expected. Only its
    // beginning is compared, so the exact list may change.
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
        // Values are cleaned and built up in order: the blank and tab after "1" go, ${aa} in bb
        // becomes 1, a reference to the variable itself stays as text, and the line end with its
        // space in "one\n two" becomes a single space.
        EXPECT_EQ(printed.str(), "aa: (1);bb: (1-x);c: (${c});two: (one two);");
        EXPECT_EQ(variables.at("bb").source, "a.qel");
        // The length is that of the finished value "1-x", not of the "${aa}-x" written in the
        // source.
        EXPECT_EQ(variables.at("bb").length, 3U);

        blackboard.set_source_filename("b.qel");
        auto const late =
            parse_define_data(blackboard, "define: cc = ${later};\ndefine: later = 2;", variables, "b.qel");
        EXPECT_TRUE(late.ok); // the scan itself read both
        // Not defined with what was built before the failure, and the
        // definitions after it are not read.
        EXPECT_EQ(variables.count("cc"), 0U);
        // A reference can only use what is already defined. `later` follows cc, so cc fails and
        // the reading ends before `later` is reached.
        EXPECT_EQ(variables.count("later"), 0U);
        EXPECT_EQ(all_messages(results::sinks()),
                  std::vector<std::string>{"b.qel(1,0): Variable ${later} has not been defined."});

        // An empty source comes back as not ok here, with no exception, while parse_velmor_source
        // accepts one after a reset.
        EXPECT_FALSE(parse_define_data(blackboard, "", variables, "c.qel").ok);
        try {
            // aa is still in the map from a.qel, so defining it again throws. The text names the
            // new source, the old source and the value held; ADD_FAILURE is reached only if
            // nothing was thrown.
            parse_define_data(blackboard, "define: aa = 2;", variables, "c.qel");
            ADD_FAILURE() << "no exception";
        } catch (nox::Exception const& error) {
            EXPECT_STREQ(error.what(), "Variable aa in c.qel is already defined in a.qel as [1]");
        }
        // The failed redefinition must leave the first value in place.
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
    // parse_data must not leave its own blackboard in the context of the calling thread, where a
    // later test could pick it up.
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
        // The same shape must give the same text each time; otherwise a failure in the tests built
        // on the generator could not be repeated.
        EXPECT_EQ(source.text, velmor_test::generate_rule_source(shape).text);

        Blackboard blackboard;
        blackboard.set_source_filename("gen.qel");
        VariableMap variables;
        // The order of the steps matters: the definitions are collected first, then their values
        // replace the references, and only the resolved text goes to the full parse.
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
        // A struct is used because the count has to call itself for nested lists. Its members are
        // references, so the totals land in the two variables declared above it.
        struct Count {
            std::size_t& rules;
            std::size_t& statements;
            void count(ast::node::Statements const& list)
            {
                for (auto const& statement : list) {
                    // Containers count too: a namespace holding two rules adds three statements
                    // and two rules.
                    ++statements;
                    // 1 is the index of the rule alternative in the statement variant, so this
                    // test depends on the order of the variant's types.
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
    // The fixed seed makes each run produce the same 1500 sources, so a failing one printed by the
    // test can be reproduced.
    std::uint64_t state = 42;
    auto next = [&state](std::uint32_t bound) {
        // The product is meant to wrap, which is well defined for unsigned types. The shift keeps
        // the upper 31 bits, since the low bits of such a generator repeat after short periods.
        // The result is below `bound`, which must not be 0.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33) % bound;
    };
    run_on_fresh_thread([&] {
        for (int round = 0; round < 1500; ++round) {
            std::string source;
            // From 0 to 39 pieces, so the empty source is among the inputs.
            std::uint32_t const count = next(40);
            for (std::uint32_t i = 0; i < count; ++i) {
                source += pieces[next(sizeof(pieces) / sizeof(pieces[0]))];
            }
            // A new Blackboard for each round, because ok counts the errors already in the results
            // and one bad source would make all later rounds fail.
            Blackboard blackboard;
            blackboard.set_source_filename("r.qel");
            VariableMap variables;
            // The define step may throw, for instance when a name is defined twice. That is
            // accepted here; `variables` then holds what was collected up to that point, and the
            // round goes on with it.
            try {
                parse_define_data(blackboard, source, variables, "r.qel");
            } catch (nox::Exception const&) {}
            auto const resolved = resolve_variables(source, variables);
            // With nothing replaced, the source itself is parsed. A text with some references
            // replaced is used even when resolving was not ok.
            std::string const text = resolved.count != 0 ? resolved.text : source;
            // Declared outside the macro because EXPECT_NO_THROW runs its statement in a scope of
            // its own, and the result is needed after it.
            ParseResult parsed;
            EXPECT_NO_THROW(parsed = parse_velmor_source(blackboard, text, "", nullptr)) << source;
            if (!parsed.ok) {
                bool located = false;
                for (auto const& info : results::sinks()["r.qel"]) {
                    // Only the line has to be set. The column may be 0, as in the messages about
                    // function targets and undefined variables.
                    located = located || (info.type == DiagnosticsInfo::MessageType::error && info.line >= 1);
                }
                // Errors without a position come only with one that has it.
                EXPECT_TRUE(located || !resolved.ok) << source;
            }
        }
    });
}

// A source of a few MB parses in pieces on threads: whatever the thread
// count, the same statements (entries at the same offsets and lines) and the
// same diagnostics in the same order, also when a piece holds an error (the
// whole source then reads on one thread) and when comments, quotes, escapes
// and brackets hold what looks like a statement boundary.
TEST(SourceParser, PiecesOnThreadsReadAsOneParse)
{
    velmor_test::RuleSourceShape shape;
    shape.rules = 3000;
    shape.lexicon_entries = 60000;
    shape.entries_per_lexicon = 2500;
    auto const generated = velmor_test::generate_rule_source(shape);
    std::string body;
    run_on_fresh_thread([&] {
        Blackboard blackboard;
        blackboard.set_source_filename("big.qel");
        VariableMap variables;
        // An ASSERT inside the lambda leaves only the lambda. `body` then stays empty, and the
        // check of the source size further down ends the test.
        ASSERT_TRUE(parse_define_data(blackboard, generated.text, variables, "big.qel").ok);
        auto const resolved = resolve_variables(generated.text, variables);
        ASSERT_TRUE(resolved.ok);
        body = resolved.text;
    });
    // Lexicons that warn (tabs, a bad escape), with windows line ends, and
    // look-alike boundaries inside a comment, quotes and brackets.
    std::string tricky;
    for (int i = 0; i < 400; ++i) {
        auto const n = std::to_string(i);
        // Windows line ends, an empty line between entries, a tab inside an entry and a ";" inside
        // triple quotes, all in one lexicon, so offsets and lines have to agree across each of
        // them.
        tricky += "lexicon:(input=\"stem\"){\r\n tab\tword" + n + ",\r\n plain" + n + " : canon" + n +
                  ",\r\n\r\n\"\"\"raw;" + n + "\"\"\"\r\n} = Tricky" + n + ";\r\n";
        // In this comment and in the quoted token below, a ";" ends a line and the next line
        // begins like a lexicon. A cut taken there would start a piece in the middle of a comment
        // or a token.
        tricky += "/* a comment;\nlexicon:{ hidden" + n + " } = Hidden;\n*/\n";
        tricky += "rule:{ <\"q;\nlexicon\"> } = Quoted" + n + ";\n";
        tricky += "lexicon:{ esc\\;" + n + ", bad\\q" + n + " } = Escaped" + n + ";\n// line;\nlexicon:{ after" + n +
                  " } = Comment" + n + ";\n";
    }
    // The same body stands at both ends, so its statements occur twice and differ only in their
    // place. Since describe prints lines and entry offsets, a piece that was counted from a wrong
    // start shows up.
    std::string const source = body + tricky + body;
    // 5 << 19 is 2621440 bytes, five times 524288. A smaller source might be read as one piece,
    // and the comparison would then prove nothing.
    ASSERT_GT(source.size(), std::size_t{5} << 19); // five pieces and more

    std::size_t pieces = 0;
    // The parse on one thread is the reference for all comparisons below.
    auto const single = parse_with_threads(source, 1, &pieces);
    EXPECT_EQ(pieces, 1U);
    EXPECT_EQ(single.first.rfind("ok 1", 0), 0U) << (single.second.empty() ? "" : single.second.front());
    // 399 is the number of the last tricky round, so the whole middle part was read.
    EXPECT_NE(single.first.find("tab\tword399"), std::string::npos);
    EXPECT_FALSE(single.second.empty()); // the warnings
    for (int threads : {2, 3, 8}) {
        auto const parallel = parse_with_threads(source, threads, &pieces);
        EXPECT_GT(pieces, 1U) << threads << " threads: the source was not read in pieces";
        // Compared inside EXPECT_TRUE so that a failure names the thread count and does not print
        // two very long texts.
        EXPECT_TRUE(parallel.first == single.first) << threads << " threads";
        EXPECT_EQ(parallel.second, single.second) << threads << " threads";
    }

    // An error in the last piece: what the single parse gives (the
    // statements before it, the error where it stands).
    auto const failing = source + "rule:{ <\"b\" };\n" + body;
    // The broken rule lacks the ">" of its token and a full body follows it, so statements after
    // the error exist that must not appear in the tree.
    auto const failed = parse_with_threads(failing, 1);
    EXPECT_EQ(failed.first.rfind("ok 0", 0), 0U);
    for (int threads : {3, 8}) {
        auto const parallel = parse_with_threads(failing, threads, &pieces);
        EXPECT_EQ(pieces, 1U); // read again as one
        EXPECT_TRUE(parallel.first == failed.first) << threads << " threads";
        // Equal lists also mean that no warning is there twice, although the pieces may have met
        // the same warnings before the source was read again.
        EXPECT_EQ(parallel.second, failed.second) << threads << " threads";
    }
}
