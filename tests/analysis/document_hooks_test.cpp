/*
 * Runs the plug-in functions that a document's options name for its opening and closing, and
 * checks when they are called, what they are told and what their answers do. A test installs a
 * plug-in in the engine's lib folder, builds a document with hook URIs, and calls
 * nox::open_document or nox::close_document. It then looks at the result, the exception or the
 * calls the plug-in recorded. The engine is declared before the documents, so it outlives them.
 */
#include "analysis/document_hooks.hpp"
#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "functions/call_context.hpp"
#include "functions/plugin_calls.hpp"
#include "support/document_fixture.hpp"
#include "support/fresh_thread.hpp"
#include "support/plugin_folder.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
using nlohmann::json;
using velmor_test::AnalysedDocument;
using velmor_test::install_plugin;
using velmor_test::LanguageEngine;
using velmor_test::plugin_calls;
using velmor_test::plugin_loaded;

namespace {

TEST(DocumentHooks, NothingIsCalledWithoutPluginsOrDocumentOptions)
{
    LanguageEngine engine;
    // The opening hook is one that would refuse the document, so a true from open_document shows
    // that it was not called.
    fs::path const library = install_plugin(engine.root() / "lib", "plain", "x.so");
    json const hooks = {{"open_document", "::x::m::answer_false"}, {"close_document", "::x::m::f"}};
    {
        AnalysedDocument refused(engine, {{"allow_plugins", "false"}}, hooks);
        EXPECT_TRUE(nox::open_document(*refused.document));
        nox::close_document(*refused.document);
    }
    {
        // Hooks named by the analyzer's options are not the document's.
        AnalysedDocument analyzer_only(engine, hooks);
        EXPECT_TRUE(nox::open_document(*analyzer_only.document));
        nox::close_document(*analyzer_only.document);
    }
    EXPECT_FALSE(plugin_loaded(library)) << "no plug-in was asked for";
}

TEST(DocumentHooks, OnlyTheAnswerFalseRefusesTheDocument)
{
    LanguageEngine engine;
    fs::path const library = install_plugin(engine.root() / "lib", "plain", "x.so");
    struct Case {
        char const* function;
        bool accepted;
    };
    // The answer is compared exactly: "False", "0" and an empty answer all accept the document.
    Case const cases[] = {{"answer_false", false}, {"answer_False", true}, {"answer_0", true},
                          {"answer_", true},       {"answer_true", true},  {"f", true}};
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.function);
        AnalysedDocument hooked(engine, json::object(), {{"open_document", std::string("::x::m::") + entry.function}});
        EXPECT_EQ(nox::open_document(*hooked.document), entry.accepted);
    }
    // Shows that the refusal came from the plug-in, called under the name of the hook.
    EXPECT_NE(plugin_calls(library).find("open_document m::answer_false"), std::string::npos);
}

TEST(DocumentHooks, TheDocumentIdIsTheOneArgument)
{
    LanguageEngine engine;
    fs::path const library = install_plugin(engine.root() / "lib", "plain", "x.so");
    AnalysedDocument none(engine, json::object(), {{"open_document", "::x::m::arguments"}});
    EXPECT_TRUE(nox::open_document(*none.document));
    // An id that is empty is still an argument: the log shows "[]", against "[none]" for a
    // document without an id.
    AnalysedDocument empty(engine, json::object(), {{"close_document", "::x::m::arguments"}, {"id", ""}});
    nox::close_document(*empty.document);
    AnalysedDocument named(engine, json::object(), {{"open_document", "::x::m::arguments"}, {"id", "doc-7"}});
    EXPECT_TRUE(nox::open_document(*named.document));
    // The whole sequence is fixed: one init for the library, then for each hook the context before
    // the call and free_string after the answer.
    EXPECT_EQ(plugin_calls(library), "init;set_context;open_document m::arguments;arguments [none];free_string;"
                                     "set_context;close_document m::arguments;arguments [];free_string;"
                                     "set_context;open_document m::arguments;arguments [doc-7];free_string");
}

TEST(DocumentHooks, PluginErrorsPassAndUnknownPluginsAnswerEmpty)
{
    LanguageEngine engine;
    install_plugin(engine.root() / "lib", "plain", "x.so");
    AnalysedDocument failing(engine, json::object(),
                             {{"open_document", "::x::m::code4"}, {"close_document", "::x::m::code3"}});
    // An error code returned by the plug-in reaches the caller as an exception, its type depending
    // on the code. A plug-in that can't be found, or a malformed URI, does not.
    EXPECT_THROW(nox::open_document(*failing.document), std::logic_error);
    EXPECT_THROW(nox::close_document(*failing.document), std::runtime_error);

    AnalysedDocument missing(engine, json::object(), {{"open_document", "::nothing_here::m::f"}});
    EXPECT_TRUE(nox::open_document(*missing.document)) << "logged, answered empty, document accepted";
    AnalysedDocument malformed(engine, json::object(), {{"open_document", "::x::m"}});
    EXPECT_TRUE(nox::open_document(*malformed.document)) << "a malformed URI is logged, not raised";
}

TEST(DocumentHooks, TheHookSeesItsDocumentAndNoMatch)
{
    LanguageEngine engine;
    install_plugin(engine.root() / "lib", "plain", "x.so");
    json const hooks = {{"open_document", "::x::m::f"}, {"close_document", "::x::m::f"}};
    AnalysedDocument hooked(engine, json::object(), hooks);
    std::ostringstream expected;
    // The document's address, then three zeros where the match would be.
    expected << static_cast<void*>(hooked.document.get()) << "|0|0|0";
    // What the plug-in was last told; a plain call sends no context itself.
    auto const told = [&] { return nox::plugins::call(engine.engine().get(), "::x::m::context"); };

    // The match context belongs to a thread, so a new one keeps this test apart from contexts set
    // by others.
    velmor_test::run_on_fresh_thread([&] {
        nox::Concept earlier("::x::m::f", 0, 1);
        for (bool const opening : {true, false}) {
            SCOPED_TRACE(opening ? "open" : "close");
            {
                // The thread's last match was in a document that is gone.
                AnalysedDocument gone(engine, json::object(), json::object());
                // Leaves a context that points to a document destroyed at the end of this block.
                // If the hook passed it on, the plug-in would be told a dead address and the match
                // of earlier instead of zeros.
                nox::plugins::set_match_context(
                    nox::runtime::Context(gone.document.get(), "::x::m::f", nullptr, &earlier, &earlier));
            }
            if (opening) {
                EXPECT_TRUE(nox::open_document(*hooked.document));
            } else {
                nox::close_document(*hooked.document);
            }
            EXPECT_EQ(told(), expected.str());
        }
    });
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
