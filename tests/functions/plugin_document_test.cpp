// Plug-in calls made for a document: trigger, the handler of plug-in function
// concepts, document properties and the per-document release.

#include "document/blackboard.hpp"
#include "functions/plugin_calls.hpp"
#include "functions/plugin_collection.hpp"
#include "support/document_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/plugin_folder.hpp"

#include <gtest/gtest.h>

#include <sstream>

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

// Prints through the stream's own pointer format, which is implementation-defined, for null too.
// The handler test compares this text with the plug-in's answer, so both sides must write pointers
// alike.
std::string pointer_text(void const* pointer)
{
    std::ostringstream text;
    text << pointer;
    return text.str();
}

} // namespace

TEST(PluginDocument, TriggerHonoursAllowPlugins)
{
    LanguageEngine engine;
    fs::path const library = install_plugin(engine.root() / "lib", "plain", "x.so");
    {
        // The library stays unloaded as well as uncalled, so the option is checked before the
        // plug-in is looked up.
        AnalysedDocument refused(engine, {{"allow_plugins", "no"}});
        EXPECT_EQ(nox::plugins::trigger(*refused.document, "::x::m::f", {}), "");
        EXPECT_FALSE(plugin_loaded(library)) << "the engine was not asked";
    }
    AnalysedDocument allowed(engine);
    EXPECT_EQ(nox::plugins::trigger(*allowed.document, "::x::m::f", {}), "trigger:m:f");
    // The first trigger loads the library, hence the leading init. The context is set before the
    // call, and the returned string is freed after it. The log only grows, so it is read before
    // the next trigger adds to it.
    EXPECT_EQ(plugin_calls(library), "init;set_context;trigger m::f;free_string");
    EXPECT_THROW(nox::plugins::trigger(*allowed.document, "::x::m::code4", {}), std::logic_error);
    EXPECT_EQ(nox::plugins::trigger(*allowed.document, "::x::m", {}), "") << "malformed";

    AnalysedDocument unset(engine);
    // The engine goes first, and the document is then fetched through the handle, so trigger meets
    // a document without an engine and returns an empty text instead of throwing.
    unset.document->release_analyzer();
    auto const bare = LanguageEngine::document(*unset.handle);
    EXPECT_EQ(nox::plugins::trigger(*bare, "::x::m::f", {}), "") << "no engine yet: no plug-in";
}

TEST(PluginDocument, TheHandlerTriggersTheConceptsUriInItsMatch)
{
    LanguageEngine engine;
    install_plugin(engine.root() / "lib", "plain", "x.so");
    AnalysedDocument document(engine);
    nox::Sentence sentence(0, 10);
    nox::SentenceInfo info(&sentence);
    nox::Concept function("::x::m::context", 2, 5);
    nox::runtime::Context const context(document.document.get(), &info, &function, nullptr);

    std::string const answer = nox::plugins::PluginHandler()(context);
    // The null comes before the concept here, although the constructor takes the concept first.
    EXPECT_EQ(answer, pointer_text(document.document.get()) + "|" + pointer_text(&info) + "|" + pointer_text(nullptr) +
                          "|" + pointer_text(&function));
    EXPECT_EQ(nox::plugins::get_match_context().concept, &function) << "the context stays the thread's";
    EXPECT_EQ(nox::plugins::PluginHandler()(nox::runtime::Context()), "") << "no document, no call";
}

TEST(PluginDocument, PropertiesReachEveryLibraryOnceAndReleaseSkipsPython)
{
    LanguageEngine engine;
    fs::path const lib = engine.root() / "lib";
    fs::path const python = install_plugin(lib, "plain", "_velmor_plugin.abi.so");
    fs::path const plain = install_plugin(lib, "plain", "g.so");
    {
        AnalysedDocument document(engine);
        // Both libraries are looked up before the property is set, so each log below starts with
        // init.
        for (char const* name : {"python", "g"}) {
            ASSERT_NE(engine.engine()->get_plugin(name), nullptr) << name;
        }
        nox::plugins::set_document_property(*document.document, "date_order", "DMY");
        // A walk over registered names instead of libraries would log this call twice.
        EXPECT_EQ(plugin_calls(python), "init;set_document_property date_order=DMY")
            << "once, though registered as \"_velmor_plugin\" and \"python\"";
        EXPECT_EQ(plugin_calls(plain), "init;set_document_property date_order=DMY");

        EXPECT_THROW(nox::plugins::set_document_property(*document.document, "fail", "v"), std::logic_error);
        EXPECT_EQ(plugin_calls(plain), "init;set_document_property date_order=DMY") << "the walk ends at the error";
    }
    EXPECT_EQ(plugin_calls(plain), "init;set_document_property date_order=DMY;release_document")
        << "the document released its state";
    std::string const python_calls = plugin_calls(python);
    // Only the tail of this log is compared, because the failing call above may have left an entry
    // of its own. The text after the last semicolon is the latest call.
    EXPECT_EQ(python_calls.substr(python_calls.rfind(';') + 1), "release_document");
    // Equal first and last positions mean a single occurrence. Both would also be equal if the
    // text were absent, which the check before rules out.
    EXPECT_EQ(python_calls.find("release_document"), python_calls.rfind("release_document")) << "once";

    AnalysedDocument without(engine);
    without.document->release_analyzer();
    auto const bare = LanguageEngine::document(*without.handle);
    EXPECT_NO_THROW(nox::plugins::set_document_property(*bare, "k", "v")) << "no engine: nothing to call";
}

TEST(PluginDocument, AFailingReleaseDoesNotStopTheDocumentsDestruction)
{
    LanguageEngine engine;
    install_plugin(engine.root() / "lib", "failing_teardown", "f.so");
    // Held by pointer so that the destruction can run inside the assertion below, while the engine
    // is still alive.
    auto document = std::make_unique<AnalysedDocument>(engine);
    ASSERT_NE(engine.engine()->get_plugin("f"), nullptr);
    // Starts after the set-up and is read before the engine goes, so the single error counted
    // comes from the document's release.
    velmor_test::LogCapture log(nox::wlog::runtime_logger_id, nox::wlog::error);
    EXPECT_NO_THROW(document.reset());
    EXPECT_EQ(log.texts(nox::wlog::error).size(), 1u);
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
