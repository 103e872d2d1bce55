/*
 * Checks how an Analyzer turns its JSON options into settings, what it logs, and how its API
 * handle owns it. Most tests build one through make_analyzer, which passes no language module, and
 * then read its public members. The table-driven tests name each case with SCOPED_TRACE, so a
 * failure tells which row it came from.
 */
#include "analysis/analyzer.hpp"
#include "api/handles.hpp"
#include "engine/language_module_data.hpp"
#include "lookup/language_module.hpp"
#include "foundation/logger.hpp"
#include "support/log_capture.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <set>
#include <string>

namespace {
namespace VELMOR_TEST_FILE_ID {

using nlohmann::json;

namespace {

std::shared_ptr<nox::Analyzer> make_analyzer(json options)
{
    return std::make_shared<nox::Analyzer>(nullptr, nullptr, std::make_shared<nox::Options>(options));
}

TEST(Analyzer, DebugWords)
{
    struct Case {
        char const* name;
        json options;
        std::set<std::string> words;
    };
    // A missing and an empty "dbg" both give no words, but once there is a comma the empty pieces
    // count: "a," gives "a" and the empty word. Spaces stay part of the word.
    Case const cases[] = {
        {"absent", json::object(), {}},
        {"empty", {{"dbg", ""}}, {}},
        {"one", {{"dbg", "rule_info"}}, {"rule_info"}},
        {"empty piece kept", {{"dbg", "rule_info,,print_annotations"}}, {"rule_info", "", "print_annotations"}},
        {"no trimming", {{"dbg", " a,b "}}, {" a", "b "}},
        {"trailing comma", {{"dbg", "a,"}}, {"a", ""}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const analyzer = make_analyzer(c.options);
        EXPECT_EQ(analyzer->debug_words, c.words);
        nox::dbg_options_wrapper const wrapper(analyzer.get());
        for (auto const& word : c.words) {
            EXPECT_TRUE(wrapper[word]) << word;
        }
        // No row lists this word, so the wrapper has to answer false in each case, including those
        // with other words set.
        EXPECT_FALSE(wrapper["rule_trigger"]);
    }
    // A wrapper around a null analyzer can still be asked and reports the word as off.
    EXPECT_FALSE(nox::dbg_options_wrapper(nullptr)["rule_info"]);
}

TEST(Analyzer, PluginSettings)
{
    struct Case {
        char const* name;
        json options;
        bool allowed;
        std::string formatted;
        std::string date;
        std::string resolve;
    };
    // The default URIs stand in only for missing keys; a key that is present with an empty text
    // stays empty. The last row also pins that "True" with a capital letter switches plug-ins on.
    Case const cases[] = {
        {"defaults", json::object(), true, "::python::velmor.plugin::resolve_formated_attribute",
         "::python::velmor.plugin::set_document_date", "::python::velmor.plugin::resolve_date"},
        {"plug-ins off, empty URIs kept",
         {{"allow_plugins", "no"},
          {"resolve_formated_attribute_function", ""},
          {"set_document_date_function", "::p::m::d"},
          {"resolve_date_function", ""}},
         false,
         "",
         "::p::m::d",
         ""},
        {"True allows",
         {{"allow_plugins", "True"}},
         true,
         "::python::velmor.plugin::resolve_formated_attribute",
         "::python::velmor.plugin::set_document_date",
         "::python::velmor.plugin::resolve_date"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const analyzer = make_analyzer(c.options);
        EXPECT_EQ(analyzer->allow_plugins, c.allowed);
        EXPECT_EQ(analyzer->formatted_attribute_function, c.formatted);
        EXPECT_EQ(analyzer->document_date_function, c.date);
        EXPECT_EQ(analyzer->resolve_date_function, c.resolve);
        EXPECT_EQ(analyzer->long_term_store, nullptr);
    }
}

TEST(Analyzer, Options)
{
    auto const analyzer = make_analyzer({{"k", "v"}});
    EXPECT_EQ(analyzer->option("k"), "v");
    EXPECT_EQ(analyzer->option(std::string("missing")), "");
    // The fallback counts only when the key is missing; the next check shows that a stored value
    // wins over it.
    EXPECT_EQ(analyzer->option("missing", "fallback"), "fallback");
    EXPECT_EQ(analyzer->option("k", "fallback"), "v");
}

TEST(Analyzer, NonTextOptionFailsConstruction)
{
    // The wrong type has to surface while the analyzer is being built, as nothing is read from it
    // afterwards. An array fails even for "dbg", which holds a list of words but expects it as one
    // text.
    EXPECT_THROW(make_analyzer({{"dbg", json::array({3})}}), json::type_error);
    EXPECT_THROW(make_analyzer({{"allow_plugins", json::object()}}), json::type_error);
}

// A flag given as a JSON boolean reads as the text would.
TEST(Analyzer, FlagAsJsonBoolean)
{
    EXPECT_FALSE(make_analyzer({{"allow_plugins", false}})->allow_plugins);
    EXPECT_TRUE(make_analyzer({{"allow_plugins", true}})->allow_plugins);
}

TEST(Analyzer, LogsItsOptionsAtDebug)
{
    {
        // The inner block ends the first capture before the second, at info level, is created, so
        // the two do not overlap.
        velmor_test::LogCapture log(nox::wlog::runtime_logger_id, nox::wlog::debug);
        make_analyzer({{"dbg", "x"}});
        // The whole list is compared, so a second debug line would fail the test as well. The
        // expected text shows the options object inside an array.
        EXPECT_EQ(log.texts(nox::wlog::debug), std::vector<std::string>{"[Language] Options: [{\"dbg\":\"x\"}]"});
    }
    velmor_test::LogCapture quiet(nox::wlog::runtime_logger_id, nox::wlog::info);
    make_analyzer({{"dbg", "x"}});
    EXPECT_TRUE(quiet.lines().empty());
}

TEST(Analyzer, HandleIsTheFirstOwner)
{
    auto* handle = new nox::api::Analyzer(nullptr, nullptr, std::make_shared<nox::Options>());
    EXPECT_EQ(handle->count.load(), 1);
    // shared_from_this works only on an object that a shared_ptr already owns; otherwise it throws
    // std::bad_weak_ptr.
    EXPECT_EQ(handle->analyzer->shared_from_this(), handle->analyzer);
    // A weak pointer does not keep the analyzer alive, so its expiry after the delete shows that
    // the handle held the last owning reference.
    std::weak_ptr<nox::Analyzer> const analyzer = handle->analyzer;
    // Deleting through the base type needs a virtual destructor in Object for the handle's members
    // to be released.
    delete static_cast<nox::api::Object*>(handle);
    EXPECT_TRUE(analyzer.expired());
}

} // namespace

TEST(Analyzer, FilenameIsTheLanguageModules)
{
    // Without a language module the name is empty rather than an error; the second half supplies a
    // module whose data carries a path.
    EXPECT_EQ(make_analyzer(json::object())->filename(), "");
    auto module = std::make_shared<nox::LanguageModule>();
    module->data = std::make_shared<nox::LanguageModuleData>();
    module->data->filename = "/data/xx.language";
    auto const analyzer = std::make_shared<nox::Analyzer>(nullptr, module, std::make_shared<nox::Options>());
    EXPECT_EQ(analyzer->filename(), "/data/xx.language");
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
