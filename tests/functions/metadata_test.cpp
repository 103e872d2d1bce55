// qel::set_metadata and the date functions: metadata from attributes, and the
// date plug-in reached as "python" with the document's date options passed
// first.

#include "functions/metadata.hpp"

#include "functions/rule_functions.hpp"
#include "support/collector_document.hpp"
#include "support/plugin_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using nlohmann::json;
using velmor_test::CollectorDocument;
using velmor_test::LanguageEngine;

namespace {

// A document without metadata holds a null pointer, read here as JSON null. That differs from an
// empty object, so the tests that compare with json() also notice an object created without
// content.
json metadata_of(nox::Blackboard const& document)
{
    return document.metadata == nullptr ? json() : *document.metadata;
}

// An engine whose "python" plug-in is the test plug-in.
struct DatePlugin {
    // Declared before `library`, whose initializer calls engine.root(); members are initialized in
    // declaration order, so swapping the two would read an unconstructed engine.
    LanguageEngine engine;
    std::filesystem::path library = velmor_test::install_plugin(engine.root() / "lib", "plain", "_velmor.so");

    // The call log after the plug-in's init.
    std::string calls() const
    {
        // rfind with start 0 can match only at the front. "init;" has five characters, which
        // substr(5) drops; "<not loaded>" lacks that prefix and comes back unchanged.
        std::string const log = velmor_test::plugin_calls(library);
        return log.rfind("init;", 0) == 0 ? log.substr(5) : log;
    }
};

// Ends with ";" so that further entries can be appended. date_call has no trailing ";" because it
// can be the last entry of a log.
std::string const open_doc = "set_context;trigger velmor.plugin::open_doc;free_string;";
std::string const date_call = "set_context;trigger velmor.plugin::set_document_date;free_string";
std::string const date_answer = "trigger:velmor.plugin:set_document_date";

// Each property reaches the plug-in once, though it is registered under its
// file's name and under "python".
std::string property(std::string const& key, std::string const& value)
{
    // No free_string entry follows a property, unlike the calls that answer a text.
    return "set_document_property " + key + "=" + value + ";";
}

} // namespace

// Values of a repeated key are collected in an array in attribute order, and even a single value
// such as b=two is stored as an array. "1" and "3" stay strings.
TEST(SetMetadataFunction, AppendsOwnAttributesAsStrings)
{
    CollectorDocument d;
    nox::Concept* first = d.add(1, 2, "qel::set_metadata", "@a=1;b=two;a=3");
    ASSERT_NE(first, nullptr);
    // Shared attributes are attached before the delayed run, when the function reads its concept,
    // so their absence from the result shows that they are skipped.
    first->attributes.shared = std::make_shared<nox::Attributes>();
    first->attributes.shared->add("shared", "no");
    EXPECT_EQ(d.document.metadata, nullptr) << "delayed";
    nox::apply_delayed_functions(d.document);
    EXPECT_EQ(metadata_of(d.document), (json{{"a", {"1", "3"}}, {"b", {"two"}}}));
    EXPECT_TRUE(first->is_deleted());

    // A second run appends to the arrays already there. The first concept is not applied again, or
    // "1" and "3" would appear twice under "a".
    d.add(2, 4, "qel::set_metadata", "@a=4;c=\"x y\"");
    nox::apply_delayed_functions(d.document);
    EXPECT_EQ(metadata_of(d.document), (json{{"a", {"1", "3", "4"}}, {"b", {"two"}}, {"c", {"x y"}}}));
}

TEST(SetMetadataFunction, DebugAttributesStayOutOfTheMetadata)
{
    CollectorDocument d;
    // As rule execution and insertion add them under the debug word
    // "rule_info".
    d.add(1, 2, "qel::set_metadata", "@a=1;_rule=\"rules/a.qel:3\";_domain=\"d/e/test.dom\"");
    nox::apply_delayed_functions(d.document);
    EXPECT_EQ(metadata_of(d.document), (json{{"a", {"1"}}}));
}

// Options travel in a fixed order: document_date, document_date_format, date_order, initial_date.
// The cases list them differently on purpose, so neither the written order nor the sorted key
// order of the JSON object would give the expected log.
TEST(DateFunctions, TheDateOptionsArePassedOnceBeforeTheFirstDateCall)
{
    struct Case {
        char const* name;
        json options;
        std::string first_calls; // before the first date trigger
    };
    std::vector<Case> const cases{
        {"document_date and date_order",
         {{"date_order", "DMY"}, {"document_date", "2020-01-02"}},
         open_doc + property("document_date", "2020-01-02") + property("date_order", "DMY")},
        {"initial_date only", {{"initial_date", "2019"}}, open_doc + property("initial_date", "2019")},
        {"all four",
         {{"initial_date", "i"}, {"date_order", "o"}, {"document_date_format", "f"}, {"document_date", "d"}},
         open_doc + property("document_date", "d") + property("document_date_format", "f") +
             property("date_order", "o") + property("initial_date", "i")},
        {"no date option", json::object(), ""},
    };
    for (Case const& c : cases) {
        DatePlugin plugin;
        CollectorDocument d(plugin.engine, json::object(), c.options);
        d.add(1, 2, "qel::set_document_date");
        // The second date call must trigger the function without passing the options again, hence
        // the single c.first_calls in the expected log. Both answers are kept, giving an array of
        // two equal strings.
        d.add(3, 4, "qel::set_document_date");
        EXPECT_EQ(plugin.calls(), c.first_calls + date_call + ";" + date_call) << c.name;
        EXPECT_EQ(metadata_of(d.document), (json{{"document_date", {date_answer, date_answer}}})) << c.name;
        // Without date options open_doc is not sent at all, as the last case shows with its empty
        // first_calls.
        EXPECT_EQ(d.document.open_doc_sent, !c.first_calls.empty()) << c.name;
        EXPECT_EQ(d.document.passed_properties.size(), c.options.size()) << c.name;
        for (auto const& [key, value] : c.options.items()) {
            EXPECT_EQ(d.document.property_values[key], value.get<std::string>()) << c.name;
        }
    }
}

// Unlike qel::set_document_date, which calls the plug-in as soon as it is added, this function
// waits for the delayed run. The plug-in is not even loaded before that, and the date options go
// out only then.
TEST(DateFunctions, ResolveDateIsQueuedAndTriggersItsFunction)
{
    DatePlugin plugin;
    CollectorDocument d(plugin.engine, {{"resolve_date_function", "::python::velmor.plugin::answer_ok"}},
                        {{"date_order", "MDY"}});
    nox::Concept* call = d.add(1, 3, "qel::resolve_date");
    EXPECT_EQ(plugin.calls(), "<not loaded>") << "queued";
    nox::apply_delayed_functions(d.document);
    EXPECT_EQ(plugin.calls(),
              open_doc + property("date_order", "MDY") + "set_context;trigger velmor.plugin::answer_ok;free_string");
    // The concept survives its delayed run, whereas qel::set_metadata deletes its own.
    EXPECT_FALSE(call->is_deleted());
    EXPECT_EQ(metadata_of(d.document), json()) << "the answer is dropped";
}

// With plug-ins disallowed the library is never loaded, and the document keeps no trace of the
// options, neither as sent nor as passed. The date call still adds its empty answer to the
// metadata.
TEST(DateFunctions, WithoutPluginsNothingIsPassed)
{
    DatePlugin plugin;
    CollectorDocument d(plugin.engine, {{"allow_plugins", "no"}}, {{"document_date", "2020"}});
    d.add(1, 2, "qel::set_document_date");
    d.add(2, 3, "qel::resolve_date");
    nox::apply_delayed_functions(d.document);
    EXPECT_EQ(plugin.calls(), "<not loaded>");
    EXPECT_EQ(metadata_of(d.document), (json{{"document_date", {""}}})) << "an empty answer is added";
    EXPECT_FALSE(d.document.open_doc_sent);
    EXPECT_TRUE(d.document.property_values.empty());
    EXPECT_TRUE(d.document.passed_properties.empty());
}

// Covers two failures: an option that the plug-in rejects before the date function is reached, and
// the date function itself returning an error.
TEST(DateFunctions, PluginErrorsLeaveTheHandlers)
{
    DatePlugin plugin;
    CollectorDocument d(plugin.engine, {{"set_document_date_function", "::python::velmor.plugin::code4"}},
                        {{"document_date", "fail"}, {"date_order", "DMY"}});
    // The failing property is tried again at the next date call; the one
    // after it is not reached.
    for (int round = 0; round < 2; ++round) {
        // Throws from passing document_date. Nothing is recorded as passed, so the next round
        // starts with the same option again.
        EXPECT_THROW(d.add(1 + round, 2 + round, "qel::set_document_date"), std::logic_error);
        EXPECT_TRUE(d.document.property_values.empty());
        EXPECT_TRUE(d.document.passed_properties.empty());
    }
    // Two rounds give two attempts at document_date but one open_doc, so that step counts as done
    // although the option after it failed. Neither date_order nor the code4 trigger appears.
    EXPECT_EQ(plugin.calls(),
              open_doc + "set_document_property document_date=fail;" + "set_document_property document_date=fail")
        << "one open_doc";
    EXPECT_EQ(metadata_of(d.document), json());

    DatePlugin second;
    // No options here, so the trigger itself is reached. Its answer is freed before the exception
    // leaves, and the metadata stays null.
    CollectorDocument e(second.engine, {{"set_document_date_function", "::python::velmor.plugin::code4"}});
    EXPECT_THROW(e.add(1, 2, "qel::set_document_date"), std::logic_error);
    EXPECT_EQ(second.calls(), "set_context;trigger velmor.plugin::code4;free_string");
    EXPECT_EQ(metadata_of(e.document), json()) << "nothing added after an error";
}

// The metadata JSON holds only UTF-8: a date answer that is not is refused
// at the call, naming the plug-in function and the rule, and added nowhere.
TEST(DateFunctions, AnAnswerThatIsNotUtf8IsRefused)
{
    DatePlugin plugin;
    // 0xC3 opens a two-byte UTF-8 sequence and needs a byte from 0x80 to 0xBF next, but "(" is
    // 0x28. The hex escape ends by itself there, as "(" is not a hex digit.
    std::string const function = "::python::velmor.plugin::answer_\xC3(";
    CollectorDocument d(plugin.engine, {{"set_document_date_function", function}});
    try {
        // The last argument is the rule position, which returns in the message as "[rule 7:2]".
        d.add(1, 2, "qel::set_document_date", "", nullptr, "7:2");
        ADD_FAILURE() << "no error";
    } catch (std::logic_error const& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The plug-in function " + function + " answered a text that is not valid UTF-8. [rule 7:2]");
    }
    EXPECT_EQ(metadata_of(d.document), json());
}
