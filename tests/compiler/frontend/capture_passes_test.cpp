// Naming unnamed captures and checking the attributes of built-in function
// targets, on hand-built trees.

#include "action_context.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/frontend/capture_passes.hpp"
#include "support/fresh_thread.hpp"
#include "support/rule_tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using namespace nox::compiler;
using namespace velmor_test::tree;
using velmor_test::ActionContext;

namespace {

// Takes the rule by value and hands it back, so it can wrap a builder call inline. The line
// matters because it goes into generated names and into the position of each message.
node::Rule on_line(node::Rule made, std::int32_t line)
{
    made.line = line;
    return made;
}

// boost::get on a reference throws when the element is not a capture, so a wrong kind of element
// fails the test instead of giving an empty name.
std::string uri_of(node::RuleElement const& element)
{
    return boost::get<node::RuleCapture>(element).assignment.uri();
}

} // namespace

// Pins the hash to a fixed value, because generated capture names are made from it and a different
// result would rename them.
TEST(CaptureNames, MurmurHash64AMatchesTheReference)
{
    EXPECT_EQ(detail::murmur_hash64a("people.qel:12", 0xc70f6907ULL), 7209557056793992173ULL);
    // Lengths 0, 7, 8 and 9 cover the block and tail paths.
    EXPECT_NE(detail::murmur_hash64a("", 0xc70f6907ULL), detail::murmur_hash64a("", 0));
    // Each pair differs in its last byte only. Seven bytes are all tail, eight fill exactly one
    // block, and nine leave one byte after the block, so a dropped tail or block would make a pair
    // equal.
    EXPECT_NE(detail::murmur_hash64a("abcdefg", 1), detail::murmur_hash64a("abcdefh", 1));
    EXPECT_NE(detail::murmur_hash64a("abcdefgh", 1), detail::murmur_hash64a("abcdefgi", 1));
    EXPECT_NE(detail::murmur_hash64a("abcdefghi", 1), detail::murmur_hash64a("abcdefghj", 1));
}

// The generated name is "$" and the hash of source and line. It is given to the rule and to its
// unnamed captures at whatever depth, here inside a group, a concept and another capture, while
// names already present stay.
TEST(CaptureNames, UnnamedCapturesShareTheRulesName)
{
    // The second argument becomes the source half of the hashed text, "people.qel:12".
    ActionContext context("", "people.qel");
    auto made = on_line(
        rule("", {capture("", {token().literal("a")}), capture("Person", {token().literal("b")}),
                  group({capture("", {token()})}), concept_ref("C", {}, {capture("", {capture("", {token()})})})}),
        12);
    rename_capture_groups(made);
    std::string const name = "$7209557056793992173";
    EXPECT_EQ(made.capture.assignment.uri(), name);
    auto const& elements = made.capture.elements;
    EXPECT_EQ(uri_of(elements[0]), name);
    EXPECT_EQ(uri_of(elements[1]), "Person");
    EXPECT_EQ(uri_of(boost::get<node::RuleGroup>(elements[2]).elements[0]), name);
    // The concept holds a capture inside a capture; both must be renamed, so the pass has to go on
    // into an element after naming it.
    auto const& outer = boost::get<node::RuleCapture>(boost::get<node::RuleConcept>(elements[3]).elements[0]);
    EXPECT_EQ(outer.assignment.uri(), name);
    EXPECT_EQ(uri_of(outer.elements[0]), name);

    // A named rule keeps "Target", yet its unnamed capture still gets the hashed name. The line is
    // 12 again, so the name is the same as above.
    auto named = on_line(rule("Target", {capture("", {token()})}), 12);
    rename_capture_groups(named);
    EXPECT_EQ(named.capture.assignment.uri(), "Target");
    EXPECT_EQ(uri_of(named.capture.elements[0]), name);
}

// No ActionContext is made here, so there is no source name to hash. The fallback text takes its
// place and is hashed with the line, as "finename_notset:3"; its spelling must match letter for
// letter, or the name changes.
TEST(CaptureNames, WithoutACompilationTheSourceIsNotSet)
{
    velmor_test::run_on_fresh_thread([] {
        auto made = on_line(rule("", {token()}), 3);
        rename_capture_groups(made);
        EXPECT_EQ(made.capture.assignment.uri(),
                  "$" + std::to_string(detail::murmur_hash64a("finename_notset:3", 0xc70f6907ULL)));
    });
}

// One table is run twice, first with each call as a rule's target and then as a lexicon's, so both
// paths are held to the same messages.
TEST(FunctionAttributes, ChecksTheBuiltInTargets)
{
    // The messages are the complete list in the order reported; an empty list means the call is
    // accepted without even a warning.
    struct Case {
        char const* uri;
        nox::AttributePairs attributes;
        std::vector<std::string> messages;
    };
    // The 7 is the line that both loops below give to their statement. Warnings carry another
    // prefix and are spelled out in full.
    std::string const e = "error(7,0,0): ";
    // A malformed value ends the anaphora check before missing attributes are looked for: "a:1"
    // without a concept gives one message. A reversed window such as "2:1" does not, so the
    // unknown 'colour' is still reported. Numbers are read up to the first other character, which
    // lets "1x:2" pass, while 99999999999 is refused as malformed. The unquoted -10:10 must be
    // read whole: without its first and last characters it would be 10:1, a reversed window.
    Case const cases[] = {
        {"qel::anaphora", {{"concept", "\"P\""}, {"scope", "\"-2:0\""}}, {}},
        {"qel::anaphora",
         {{"concept", "\"P\""}, {"scope", "\"2:1\""}, {"colour", "x"}},
         {e + "Anaphora beginning scope is bigger then the end scope. ( begin=2 > end=1 )",
          "warning(7,0,0): Unknown anaphora attribute 'colour'"}},
        {"qel::anaphora",
         {{"concept", "\"P\""}, {"scope", "\"1:2:3\""}},
         {e + "Anaphora attribute scope is not valid. ex: scope=\"-2:0\""}},
        {"qel::anaphora", {{"scope", "\"a:1\""}}, {e + "Anaphora attribute scope is not valid. ex: scope=\"-2:0\""}},
        {"qel::anaphora", {{"concept", "\"P\""}, {"scope", "\"1x:2\""}}, {}},
        {"qel::anaphora",
         {{"concept", "\"P\""}, {"scope", "\"99999999999:2\""}},
         {e + "Anaphora attribute scope is not valid. ex: scope=\"-2:0\""}},
        {"qel::anaphora",
         {{"concept", "\"P\""}, {"scope", "\"1:\""}},
         {e + "Anaphora attribute scope is not valid. scope=\"-2:0\""}},
        {"qel::anaphora", {{"concept", "\"P\""}, {"scope", "\"1:2\""}}, {}},
        {"qel::anaphora",
         {{"relevancy", "\"gender:male:0.7\""}, {"required", "\"country:USA\""}, {"inherit", "x"}},
         {e + "Anaphora requires a concept attribute. ( concept=\"uri2look4\" )",
          e + "Anaphora requires a scope attribute. ( scope=\"-2:0\" )"}},
        // The run needs a window; the exception group is a documented argument.
        {"qel::anaphora", {{"concept", "\"P\""}}, {e + "Anaphora requires a scope attribute. ( scope=\"-2:0\" )"}},
        {"qel::anaphora", {{"concept", "\"P\""}, {"scope", "\"-2:0\""}, {"exception", "\"Stop:Go\""}}, {}},
        // Values the run reads without quotes: a pattern, and a raw text
        // (kept without its quotes) whose inner part alone would pass.
        {"qel::anaphora",
         {{"concept", "\"P\""}, {"scope", "/-1:0/"}},
         {e + "Anaphora attribute scope is not valid. ex: scope=\"-2:0\""}},
        {"qel::anaphora",
         {{"concept", "\"P\""}, {"scope", "x1:2x"}},
         {e + "Anaphora attribute scope is not valid. ex: scope=\"-2:0\""}},
        {"qel::anaphora", {{"concept", "\"P\""}, {"scope", "-10:10"}}, {}},
        {"qel::anaphora",
         {{"concept", "\"P\""}, {"relevancy", "\"gender:male\""}},
         {e + "Anaphora attribute relevancy is not valid. Format: 'key:value:relevancy', Ex: "
              "relevancy=\"gender:male:0.7\""}},
        {"qel::anaphora",
         {{"concept", "\"P\""}, {"required", "\"country\""}},
         {e + "Anaphora attribute required is not valid. Format: 'key:value', Ex: relevancy=\"country:USA\""}},
        {"qel::push_att",
         {},
         {e + "Missing 'from' attribute on the 'qel::push_att' function.",
          e + "Missing 'to' attribute on the 'qel::push_att' function."}},
        {"qel::push_att", {{"from", "\"a\""}, {"to", "\"b\""}}, {}},
        {"qel::filter", {{"attributes", "\"x\""}}, {e + "Missing 'concept' attribute on the 'qel::filter' function."}},
        {"nox::filter", {}, {e + "nox:: is deprecated use qel:: instead nox::filter' function."}},
        {"qel::inherit", {{"junk", "("}}, {}},
        {"qel::delete", {}, {}},
        {"qel::delete", {{"concept", "\"City\""}}, {}},
        {"qel::has_memento", {{"concept", "\"Hit\""}, {"colour", "\"red\""}}, {}},
        {"qel::has_memento",
         {{"concept", "\"qel::has_memento\""}},
         {e + "The 'concept' of the 'qel::has_memento' function may not name a function: \"qel::has_memento\"."}},
        {"qel::has_memento",
         {{"concept", "\"::p::m::f\""}},
         {e + "The 'concept' of the 'qel::has_memento' function may not name a function: \"::p::m::f\"."}},
    };
    for (Case const& c : cases) {
        // A context per case starts with no messages, so the comparison below sees this case
        // alone.
        ActionContext context("");
        auto root = root_of({on_line(rule(c.uri, {token()}, c.attributes), 7)});
        check_function_attributes(root);
        EXPECT_EQ(context.messages(), c.messages) << c.uri;
    }
    // A lexicon's target is a call as a rule's is: the same messages, but
    // for "nox::", which has always compiled in a lexicon.
    for (Case c : cases) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The loop variable is a copy, and clearing its messages leaves the table as it was.
        if (std::string(c.uri).rfind("nox::", 0) == 0) {
            c.messages.clear();
        }
        ActionContext context("");
        node::Lexicon lexicon;
        lexicon.entries.emplace_back();
        lexicon.entries.back().text = "he";
        lexicon.assignment = target(c.uri, c.attributes);
        // Must agree with the 7 in the expected prefix, as the rule's line does above.
        lexicon.line = 7;
        auto root = root_of({lexicon});
        check_function_attributes(root);
        EXPECT_EQ(context.messages(), c.messages) << "lexicon: " << c.uri;
    }
}

// Two captures in one rule: the unclosed bracket in the first must not keep the second from being
// checked, and the messages come in the order of the captures.
TEST(FunctionAttributes, BadPatternsAreReportedAndTheCheckGoesOn)
{
    ActionContext context("");
    auto root = root_of({on_line(rule("", {capture("qel::filter", {}, {{"concept", "\"(abc\""}}),
                                           capture("qel::push_att", {}, {{"from", "\"a\""}})}),
                                 4)});
    check_function_attributes(root);
    auto const messages = context.messages();
    // ASSERT rather than EXPECT, because the indexing below needs both messages to be there.
    ASSERT_EQ(messages.size(), 2U);
    // Only the beginning is compared; what follows the colon is the detail of the regex error,
    // which this test does not fix.
    EXPECT_EQ(messages[0].rfind("error(4,0,0): The rule on the given line has a invalid regex expression in the "
                                "attribute expression '\"(abc\"':",
                                0),
              0U)
        << messages[0];
    EXPECT_EQ(messages[1], "error(4,0,0): Missing 'to' attribute on the 'qel::push_att' function.");
}

// Each pair names a function and one attribute that it compiles as an expression. Four unclosed
// brackets make the value invalid as a regex.
TEST(FunctionAttributes, EveryFunctionTakingAnExpressionRefusesABadOne)
{
    struct Case {
        char const* uri;
        char const* key;
    };
    Case const cases[] = {
        {"qel::filter", "concept"}, {"qel::delete", "concept"}, {"qel::delete", "attributes"},
        {"qel::push_att", "from"},  {"qel::push_att", "to"},    {"qel::inherit", "attributes"},
    };
    for (Case const& c : cases) {
        ActionContext context("");
        auto root = root_of({on_line(rule(c.uri, {token()}, {{c.key, "\"((((\""}}), 5)});
        check_function_attributes(root);
        auto const messages = context.messages();
        // Stops the test if nothing was reported, since messages[0] would then be read from an
        // empty vector.
        ASSERT_FALSE(messages.empty()) << c.uri << " " << c.key;
        // Just the first message is checked, because others may follow: qel::push_att with only
        // 'from' also lacks its 'to'. The regex fault has to come ahead of such a message.
        EXPECT_EQ(messages[0].rfind("error(5,0,0): The rule on the given line has a invalid regex expression in the "
                                    "attribute expression '\"((((\"':",
                                    0),
                  0U)
            << c.uri << " " << c.key << ": " << messages[0];
    }
}

TEST(FunctionAttributes, RefusedValuesSkipTheCapturesElements)
{
    ActionContext context("");
    // Serves as a marker: its "nox::" name gives a message whenever the check reaches it, so that
    // message shows whether the elements were visited.
    auto const inner = capture("nox::x", {token()});
    node::Statements statements;
    // The scope "1" has a beginning but no end. Like "1:" in the table above, it gets the wording
    // without "ex:".
    statements.push_back(on_line(rule("", {capture("qel::anaphora", {inner}, {{"scope", "\"1\""}})}), 2));
    node::Namespace space;
    space.name = "n";
    // The second rule sits in a namespace, so its messages also show that the check goes into
    // nested statements.
    space.statements.push_back(on_line(rule("", {capture("qel::anaphora", {inner}, {{"concept", "c"}})}), 3));
    statements.push_back(space);
    auto root = root_of(statements);
    check_function_attributes(root);
    EXPECT_EQ(context.messages(),
              (std::vector<std::string>{"error(2,0,0): Anaphora attribute scope is not valid. scope=\"-2:0\"",
                                        "error(3,0,0): Anaphora requires a scope attribute. ( scope=\"-2:0\" )",
                                        "error(3,0,0): nox:: is deprecated use qel:: instead nox::x' function."}));
}

// A definition's "trigger" attribute holds either one target or a vector of them. Both forms go
// through the same checks as a rule's target and are reported at the definition's line.
TEST(FunctionAttributes, DefinitionTriggersAreCheckedLikeRuleTargets)
{
    // Builds the bare assignment that a trigger stores. Inside this test the local name hides the
    // tree helper of the same name.
    auto const target = [](char const* uri, nox::AttributePairs attributes) {
        node::AssignCaptureGroup made;
        made.uri_ = uri;
        made.attributes_ = std::move(attributes);
        return made;
    };
    node::AnnotationDefinition one;
    one.name = "Pron";
    one.line = 5;
    one.attributes.emplace_back("trigger", target("qel::anaphora", {{"scope", "\"abc\""}, {"concept", "\"P\""}}));
    node::AnnotationDefinition several;
    several.name = "Noun";
    several.line = 6;
    several.attributes.emplace_back(
        "trigger", std::vector<node::AssignCaptureGroup>{target("qel::anaphora", {{"concept", "\"P\""}}),
                                                         target("qel::push_att", {{"from", "\"a\""}})});
    node::AnnotationDefinition fine;
    fine.name = "Name";
    fine.line = 7;
    // A complete trigger, which must add nothing to the list below.
    fine.attributes.emplace_back("trigger", target("qel::anaphora", {{"scope", "\"-2:0\""}, {"concept", "\"P\""}}));

    ActionContext context("");
    auto root = root_of({one, several, fine});
    check_function_attributes(root);
    EXPECT_EQ(context.messages(),
              (std::vector<std::string>{"error(5,0,0): Anaphora attribute scope is not valid. ex: scope=\"-2:0\"",
                                        "error(6,0,0): Anaphora requires a scope attribute. ( scope=\"-2:0\" )",
                                        "error(6,0,0): Missing 'to' attribute on the 'qel::push_att' function."}));
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
