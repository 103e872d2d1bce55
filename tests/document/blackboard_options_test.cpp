/*
 * Checks how settings given to a document and to its analyzer combine. The option view is a live
 * lookup that asks the document first, then the analyzer, and stores nothing itself. The boolean
 * flags, by contrast, are read while the document is constructed and keep their values, so later
 * changes on either side do not reach them. The tables of cases build an analyzer handle, make a
 * document from it and compare the answers.
 */
#include "document/blackboard.hpp"
#include "support/document_fixture.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

using nlohmann::json;
using velmor_test::LanguageEngine;

namespace {

// A row gives k to the two sides and lists what the view must answer. Rows fill the members by
// position, so reordering these breaks the table.
struct Lookup {
    char const* name;
    json document;
    json analyzer;
    std::string get;         // get("k")
    std::string get_default; // get("k", "fallback")
    bool get_bool;           // get_bool("k", true)
    bool has;
};

// Presence decides, not content: an empty document value hides the analyzer's yes, and get with a
// fallback returns the empty text instead of the fallback. For that value get_bool answers true,
// the same as the default passed in.
TEST(OptionAnywhere, DocumentFirstByPresenceThenAnalyzer)
{
    Lookup const cases[] = {
        {"document only", {{"k", "false"}}, json::object(), "false", "false", false, true},
        {"document hides analyzer", {{"k", "false"}}, {{"k", "true"}}, "false", "false", false, true},
        {"empty document value hides analyzer", {{"k", ""}}, {{"k", "yes"}}, "", "", true, true},
        {"analyzer only", json::object(), {{"k", "no"}}, "no", "no", false, true},
        {"neither", json::object(), json::object(), "", "fallback", true, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const handle = velmor_test::test_language().analyzer(c.analyzer);
        auto const document = LanguageEngine::document(*handle, c.document);
        nox::IOptions const& view = *document->option_view;
        EXPECT_EQ(view.get("k"), c.get);
        EXPECT_EQ(view.get("k", "fallback"), c.get_default);
        EXPECT_EQ(view.get_bool("k", true), c.get_bool);
        EXPECT_EQ(view.has("k"), c.has);
        // The flags' object answers the same questions.
        EXPECT_EQ(document->options.get("k"), c.get);
    }
}

TEST(OptionAnywhere, AddKeepsNothing)
{
    auto const handle = velmor_test::test_language().analyzer();
    auto const document = LanguageEngine::document(*handle);
    // The call returns normally, but the value reaches neither the view nor the document's
    // options.
    document->option_view->add("k", "v");
    EXPECT_FALSE(document->option_view->has("k"));
    EXPECT_FALSE(document->document_options->has("k"));
}

TEST(OptionAnywhere, StrIsTheCurrentAnalyzersOptionsOnly)
{
    auto const handle = velmor_test::test_language().analyzer({{"a", "1"}});
    auto const document = LanguageEngine::document(*handle, {{"d", "2"}});
    // The document's d is absent; language is there because the test language's analyzer carries
    // it.
    EXPECT_EQ(json::parse(document->option_view->str()), json({{"a", "1"}, {"language", "xx"}}));
    document->release_analyzer();
    EXPECT_EQ(document->option_view->str(), "");
    // get and has still answer through the analyzer the document was made with.
    EXPECT_EQ(document->option_view->get("a"), "1");
    EXPECT_TRUE(document->option_view->has("a"));
}

// Construction succeeds because m and n are not flags; the conversion error comes only when the
// value is fetched.
TEST(OptionAnywhere, NonTextValueFailsWhereItIsRead)
{
    auto const handle = velmor_test::test_language().analyzer({{"n", json::array()}});
    auto const document = LanguageEngine::document(*handle, {{"m", json::object()}});
    // Gives the id of the JSON library's type error, or 0 when the read succeeds. 302 is its id
    // for a value of the wrong type.
    auto const type_error_id = [](auto&& read) {
        try {
            read();
        } catch (json::type_error const& error) {
            return error.id;
        }
        return 0;
    };
    EXPECT_EQ(type_error_id([&] { document->option_view->get("m"); }), 302);
    EXPECT_EQ(type_error_id([&] { document->option_view->get("n"); }), 302);
    // Presence alone reads no value.
    EXPECT_TRUE(document->option_view->has("m"));
}

struct Flags {
    char const* name;
    json analyzer;
    json document;
    bool detect_headers;
    bool initial_lower_casing;
    bool rule_trigger;
    bool rule_info;
    bool rule_info_short;
};

// Header detection is settled by the document, then the analyzer, then the language. The debug
// words come from the analyzer alone and are split at commas without trimming: in "rule_info
// ,rule_trigger2" the first word keeps its trailing space and the second has an extra digit, so
// neither flag is set.
TEST(BlackboardOptions, FlagsReadOnceFromBothSides)
{
    // The test language "xx" is configured without header detection.
    Flags const cases[] = {
        {"defaults", json::object(), json::object(), false, true, false, false, false},
        {"rule_info_short implies rule_info",
         {{"dbg", "rule_info_short"}},
         json::object(),
         false,
         true,
         false,
         true,
         true},
        {"two debug words", {{"dbg", "rule_info,rule_trigger"}}, json::object(), false, true, true, true, false},
        {"debug words match exactly",
         {{"dbg", "rule_info ,rule_trigger2"}},
         json::object(),
         false,
         true,
         false,
         false,
         false},
        {"document dbg is not read", json::object(), {{"dbg", "rule_info"}}, false, true, false, false, false},
        {"document detect_headers beats the language",
         json::object(),
         {{"detect_headers", "true"}},
         true,
         true,
         false,
         false,
         false},
        {"analyzer detect_headers beats the language",
         {{"detect_headers", "yes"}},
         json::object(),
         true,
         true,
         false,
         false,
         false},
        {"document beats analyzer",
         {{"initial_lower_casing", "no"}, {"detect_headers", "true"}},
         {{"initial_lower_casing", "true"}, {"detect_headers", "false"}},
         false,
         true,
         false,
         false,
         false},
        {"initial lower casing off",
         json::object(),
         {{"initial_lower_casing", "off"}},
         false,
         false,
         false,
         false,
         false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const handle = velmor_test::test_language().analyzer(c.analyzer);
        auto const document = LanguageEngine::document(*handle, c.document);
        nox::BlackboardOptions const& flags = document->options;
        EXPECT_EQ(flags.detect_headers, c.detect_headers);
        EXPECT_EQ(flags.initial_lower_casing, c.initial_lower_casing);
        EXPECT_EQ(flags.rule_trigger, c.rule_trigger);
        EXPECT_EQ(flags.rule_info, c.rule_info);
        EXPECT_EQ(flags.rule_info_short, c.rule_info_short);
    }
}

TEST(BlackboardOptions, LanguageWithoutSettingDetectsHeaders)
{
    auto const handle = velmor_test::test_language().analyzer({{"language", "generic"}});
    // Neither side nor the generic language sets the option, so the default, true, applies; xx
    // would give false.
    EXPECT_TRUE(LanguageEngine::document(*handle)->options.detect_headers);
}

TEST(BlackboardOptions, FlagsAreNotRefreshed)
{
    auto const handle = velmor_test::test_language().analyzer();
    auto const document = LanguageEngine::document(*handle);
    // Both sources change after construction: this option would turn lower casing off and the new
    // analyzer's dbg would turn rule_info on, yet the flags keep their first values.
    document->document_options->add("initial_lower_casing", "false");
    document->set_analyzer(velmor_test::test_language().analyzer({{"dbg", "rule_info"}})->analyzer);
    EXPECT_TRUE(document->options.initial_lower_casing);
    EXPECT_FALSE(document->options.rule_info);
}

TEST(BlackboardOptions, NonTextFlagFailsTheDocument)
{
    auto const handle = velmor_test::test_language().analyzer();
    // Unlike an option that is merely present, a flag is converted during construction, so no
    // document comes into being.
    EXPECT_THROW(LanguageEngine::document(*handle, {{"detect_headers", json::array()}}), json::type_error);
}

// A flag given as a JSON boolean reads as the text would.
TEST(BlackboardOptions, FlagAsJsonBoolean)
{
    auto const handle = velmor_test::test_language().analyzer();
    // For xx, false is also the language's own answer. This line therefore shows that a boolean is
    // accepted, and the next one that its value counts.
    EXPECT_FALSE(LanguageEngine::document(*handle, {{"detect_headers", false}})->options.detect_headers);
    EXPECT_TRUE(LanguageEngine::document(*handle, {{"detect_headers", true}})->options.detect_headers);
}

} // namespace
