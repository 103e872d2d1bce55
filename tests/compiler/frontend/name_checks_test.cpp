#include "compiler/frontend/name_checks.hpp"

#include "action_context.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/frontend/fstring_check.hpp"
#include "support/fresh_thread.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace nox::compiler;
using namespace nox::compiler::parser::action;
using testing::ElementsAre;
using testing::IsEmpty;
using velmor_test::ActionContext;

namespace {

std::string const missing_variable = "Invalid fstring, missing variable ex: f\"{capture}.\"";
std::string const no_section = "Invalid fstring, no capture section in value, missing '{...}' section to be resolved. ";

} // namespace

TEST(ConceptNames, KeywordsShortNamesAndFunctions)
{
    struct Case {
        char const* name;
        bool accepted;
        std::string message; // empty: none
    };
    // At the name, with the nearest function; every built-in function is
    // named. The name is then taken, so that its statement reports nothing
    // more (the error fails the compilation).
    auto const unknown_function = [](std::string const& name, std::string const& nearest) {
        return "Unknown internal function. '" + name + "' is no built-in function; did you mean '" + nearest +
               "'? Possibilities are [qel::anaphora,qel::filter,qel::delete,qel::push_att,qel::inherit,"
               "qel::set_document_date,qel::resolve_date,qel::set_memento,qel::has_memento,qel::set_metadata,"
               "qel::rewrite]";
    };
    Case const cases[] = {
        {"Person", true, ""},
        {"geo::City", true, ""},
        {"ab", true, ""},
        {"rule", false, "Invalid concept name: [rule] cannot use keywords as concept names."},
        {"namespace", false, "Invalid concept name: [namespace] cannot use keywords as concept names."},
        {"lexicon", false, "Invalid concept name: [lexicon] cannot use keywords as concept names."},
        {"define", false, "Invalid concept name: [define] cannot use keywords as concept names."},
        {"x", false, "Invalid concept name: [x] concept names should be bigger than 1."},
        {"qel::filter", true, ""},
        {"qel::set_document_date", true, ""},
        {"qel::rewrite", true, ""},
        {"qel::filters", true, unknown_function("qel::filters", "qel::filter")},
        {"qel::Rewrite", true, unknown_function("qel::Rewrite", "qel::rewrite")},
        {"qel::", true, unknown_function("qel::", "qel::filter")},
        {"::myplugin::module::function", true, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ActionContext context(std::string("rule:\n ") + c.name + "() = \"x\"\n");
        context.blackboard().disable_plugin_calls = false;
        EXPECT_EQ(check_concept_names(context.range(7, std::string(c.name).size())), c.accepted);
        if (c.message.empty()) {
            EXPECT_THAT(context.messages(), IsEmpty());
        } else if (c.message.rfind("Unknown internal function.", 0) == 0) {
            EXPECT_THAT(context.messages(), ElementsAre("error(2,2,0): " + c.message));
        } else {
            EXPECT_THAT(context.messages(), ElementsAre("error(2,0,0): " + c.message));
        }
    }
}

TEST(ConceptNames, DisabledPluginCallsRecordAndAccept)
{
    ActionContext context("rule:\n ::p::m::f() = \"x\"\n");
    context.blackboard().disable_plugin_calls = true;
    EXPECT_TRUE(check_concept_names(context.range("::p::m::f")));
    EXPECT_THAT(context.messages(),
                ElementsAre("error(2,0,0): The option disable_plugin_calls is set to False, cannot use this uri "
                            "[::p::m::f]"));
}

TEST(ConceptNames, PluginNameWithoutCompilationIsAccepted)
{
    std::string const text = "::p::m::f";
    velmor_test::run_on_fresh_thread([&] {
        SourceIterator const start(text.begin());
        get_ctx().reset(start, nullptr, nullptr);
        SourceIterator end = start;
        for (std::size_t i = 0; i < text.size(); ++i) {
            ++end;
        }
        EXPECT_TRUE(check_concept_names(SourceRange(start, end)));
    });
}

TEST(AttributeKeys, LowercaseOnlyInStrictMode)
{
    struct Case {
        char const* key;
        bool reported;
    };
    Case const cases[] = {
        {"my_key", false}, {"_", false},     {"camelCase", true},
        {"key2", true},    {"ns:key", true}, {"\xC3\xA9t\xC3\xA9", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.key);
        ActionContext context(std::string("rule:\n x() = \"a\" @ ") + c.key + "=1\n");
        EXPECT_TRUE(check_attribute_key_names(context.range(c.key)));
        if (c.reported) {
            EXPECT_THAT(context.messages(), ElementsAre(std::string("error(2,0,0): Invalid strict syntax attribute key "
                                                                    "name: [") +
                                                        c.key + "] attribute key should be in lowercase."));
        } else {
            EXPECT_THAT(context.messages(), IsEmpty());
        }
        context.blackboard().strict = false;
        EXPECT_TRUE(check_attribute_key_names(context.range(c.key)));
        EXPECT_EQ(context.sink().size(), c.reported ? 1u : 0u);
    }
}

TEST(FormattedStrings, Variables)
{
    struct Case {
        char const* variable;
        bool valid;
    };
    Case const cases[] = {
        {"{capture.uri}", true},
        {"{rule.attributes(key)}", true},
        {"{capture.tokens[0].stem}", true},
        {"{capture.}", true},
        {"{this.a[1][2]}", true},
        {"{rule.f(x).g}", true},
        {"{rule.f(x)[0]}", true},
        {"{sentence.a.b.c}", true},
        {"{capture}", false},
        {"{capture.x.}", false},
        {"{self.x}", false},
        {"{rule.x[1}", false},
        {"{rule.x(1}", false},
        {"{rule.f(x)y}", false},
        {"{rule.a[0]y}", false},
        {"{rule.a-b}", false},
        {"{rule.a-b.c}", false},
        {"{.uri}", false},
        {"{a.}", false}, // too short
        {"capture.uri", false},
        {"{capture.uri", false},
        {"", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.variable);
        EXPECT_EQ(check_fstring_variable(c.variable), c.valid);
    }
}

TEST(FormattedStrings, PatternCounts)
{
    struct Case {
        char const* value;
        int answer;
    };
    Case const cases[] = {
        {"plain text", 0},
        {"", 0},
        {"{{capture.uri}}", 0},
        {"a {{ b }} c", 0},
        {"{capture.uri}", 1},
        {"{capture.uri}-{rule.id}", 2},
        {"x{capture.uri}y{{z}}", 1},
        {"{rule.__class__}", -1},
        {"{capture.eval(x)}", -1},
        {"{capture}", -2},
        {"{capture.uri} {self.x}", -2},
        {"{}", 0},
        {"{", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(check_fstring_pattern(c.value), c.answer);
    }
}

TEST(FormattedStrings, PatternOnManyThreads)
{
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&wrong] {
            for (int i = 0; i < 2000; ++i) {
                if (check_fstring_pattern("{capture.uri}-{rule.id}") != 2 || check_fstring_pattern("{capture}") != -2) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(FormattedStrings, MegabyteValuesStayLinear)
{
    std::string const units[] = {"{", "}", "{{", "{capture.", "{capture.a}", "{a}"};
    for (auto const& unit : units) {
        SCOPED_TRACE(unit);
        std::string value;
        while (value.size() < (1u << 20)) {
            value += unit;
        }
        int const answer = check_fstring_pattern(value);
        EXPECT_GE(answer, -2);
        ActionContext context(value);
        check_formated_attributes_fn(context.whole());
    }
    std::string huge_variable = "{capture.";
    huge_variable.append(1u << 20, 'a');
    huge_variable += "}";
    EXPECT_EQ(check_fstring_pattern(huge_variable), 1);
}

TEST(FormattedStrings, ValueMessages)
{
    struct Case {
        std::string value;
        std::string message; // empty: accepted
    };
    Case const cases[] = {
        {"f\"{capture.uri}\"", ""},
        {"f\"\"\"{rule.id} and {capture.tokens[0].stem}\"\"\"", ""},
        {"f\"{{x}} {capture.uri}\"", ""},
        {"f\"{capture}\"", "Valid variables in fstring are (capture, rule, self, this) "},
        {"f\"{self.x}\"", "Valid variables in fstring are (capture, rule, self, this) "},
        {"f\"{capture.uri} {self.x}\"", missing_variable},
        {"f\"{capture.uri\"", missing_variable},
        {"f\"{capture.{uri}\"", "Open '{' inside variable is not allowed and needs to be escaped as '{{' . "},
        {"f\"a} {capture.uri}\"", "Invalid fstring, missing '}' bracket of needs to be escaped as '}}'. "},
        {"f\"plain\"", no_section},
        {"f\"{{plain}}\"", no_section},
        {"f\"{capture.x.}\"", "Invalid fstring, invalid keywords:"},
        {"f\"{rule.__class__}\"", "Invalid fstring, has invalid keyword:"},
        {"f\"{capture.(x)y}\"", "Invalid fstring, invalid keywords:"},
        {"f\"{capture.\nuri}\"", "Invalid fstring, invalid keywords:"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        ActionContext context("rule:\n x() = \"a\" @ k=" + c.value + "\n");
        auto const range = context.range(c.value);
        bool const accepted = check_formated_attributes_fn(range);
        EXPECT_EQ(accepted, c.message.empty());
        if (c.message.empty()) {
            EXPECT_THAT(context.messages(), IsEmpty());
        } else {
            std::string const first_line = c.value.substr(0, c.value.find('\n'));
            EXPECT_THAT(context.messages(), ElementsAre("error(2,16,0): " + c.message + first_line));
        }
    }
}

TEST(FormattedStrings, SilentCases)
{
    ActionContext context("x {  y}");
    EXPECT_FALSE(check_formated_attributes_template(context.range("{")));
    EXPECT_FALSE(check_formated_attributes_template(context.range("y}").advance_begin(1)));
    EXPECT_THAT(context.messages(), IsEmpty());
    EXPECT_FALSE(check_formated_attributes_fn(context.range(0, 0)));
    EXPECT_THAT(context.messages(), ElementsAre("error(1,1,0): " + no_section));
}

TEST(FormattedStrings, OnlyTheFirstErrorShows)
{
    ActionContext context("f\"{capture}\" f\"{self.x}\"");
    EXPECT_FALSE(check_formated_attributes_fn(context.range("f\"{capture}\"")));
    EXPECT_FALSE(check_formated_attributes_fn(context.range("f\"{self.x}\"")));
    EXPECT_THAT(context.messages(),
                ElementsAre("error(1,1,0): Valid variables in fstring are (capture, rule, self, this) f\"{capture}\""));
}
