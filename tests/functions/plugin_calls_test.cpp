/*
 * Exercises the calls from the engine into plug-in libraries: a URI is split into plug-in, module
 * and function, the library is looked up, and its answer or error code comes back as a string or
 * an exception. Each test installs small test libraries into a temporary installation, makes calls
 * through nox::plugins, and compares both the result and the log that the library keeps of its
 * entry points. That log shows what a return value cannot, such as whether an answer was freed.
 * The match context is state held per thread, so its test runs on threads of its own.
 */
#include "functions/plugin_calls.hpp"

#include "document/annotation.hpp"
#include "engine/engine.hpp"
#include "functions/plugin_collection.hpp"
#include "support/fresh_thread.hpp"
#include "support/log_capture.hpp"
#include "support/plugin_folder.hpp"

#include "engine/engine_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <thread>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
using velmor_test::install_plugin;
using velmor_test::LogCapture;
using velmor_test::plugin_calls;

namespace {

constexpr auto log_id = nox::wlog::runtime_logger_id;

// An engine whose plug-in folder holds `variant` as x.so.
struct PluginEngine {
    // Initializers run in the order the members are declared, so `installation` must stay first:
    // the library is copied below its root, and the engine is created once the library is in
    // place.
    explicit PluginEngine(std::string const& variant = "plain")
        : library(install_plugin(installation.root / "lib", variant, "x.so")), engine(installation.engine())
    {}

    std::string calls() const { return plugin_calls(library); }

    velmor_test::Installation installation;
    fs::path library;
    std::shared_ptr<nox::Engine> engine;
};

// Formats a pointer the way a stream does, to compare with the addresses that the plug-in answers
// as text.
std::string pointer_text(void const* pointer)
{
    std::ostringstream text;
    text << pointer;
    return text.str();
}

// The exception's type name and message, "none: <answer>" without one.
template <typename Run>
std::string outcome(Run&& run)
{
    // Handlers are tried from top to bottom and the first match wins, so the narrower types come
    // before the general ones. An exception of another type passes through and fails the test.
    try {
        return "none: " + run();
    } catch (velmor::common::JsonException const& error) {
        return std::string("JsonException: ") + error.what();
    } catch (velmor::common::Exception const& error) {
        return std::string("Exception: ") + error.what();
    } catch (std::logic_error const& error) {
        return std::string("logic_error: ") + error.what();
    } catch (std::runtime_error const& error) {
        return std::string("runtime_error: ") + error.what();
    }
}

} // namespace

TEST(PluginCalls, SplitsTheUriIntoPluginModuleAndFunction)
{
    PluginEngine setup;
    LogCapture log(log_id, nox::wlog::trace);
    // Runs of colons act as one separator, and leading or trailing ones are ignored, so all four
    // spellings name plug-in x, module m and function f.
    for (std::string const uri : {"::x::m::f", "x::m::f", "x:m:f", ":::x:::m:::f:::"}) {
        EXPECT_EQ(nox::plugins::call(setup.engine.get(), uri), "call:m:f") << uri;
    }
    // Snapshot taken after the valid calls; if it is unchanged at the end, no malformed URI
    // reached the plug-in.
    std::string const calls = setup.calls();
    std::string const malformed = "[PLUGIN]:Uri name does not match the plugin format call ::(.+)::(.+)::(.+) '";
    // Two parts, four parts, an empty URI and colons alone: anything but exactly three parts
    // answers empty and logs the URI as it was given.
    for (std::string const uri : {"::x::m", "::x::m::f::g", "", "::::"}) {
        EXPECT_EQ(nox::plugins::call(setup.engine.get(), uri), "") << uri;
        EXPECT_EQ(nox::plugins::open_document(setup.engine.get(), uri, {}), "") << uri;
        EXPECT_EQ(log.texts(nox::wlog::error).back(), malformed + uri + "'");
    }
    EXPECT_EQ(setup.calls(), calls) << "no plug-in called";
    EXPECT_EQ(log.texts(nox::wlog::debug).front(), "call ::x::m::f");
}

TEST(PluginCalls, ErrorCodesBecomeExceptionsAfterTheAnswerIsFreed)
{
    PluginEngine setup;
    // Loads the plug-in up front, so that the first `before` is "init" and not "<not loaded>", and
    // each call merely appends to it.
    ASSERT_NE(setup.engine->get_plugin("x"), nullptr);
    struct Case {
        std::string function;
        std::string outcome;
    };
    // Codes 1 to 5 each map to an exception type. Code 0 and the codes outside that range, here 6,
    // 9 and -1, count as success and return the answer.
    std::vector<Case> const cases = {
        {"code0", "none: answer"},          {"code1", "Exception: code 1"},   {"code2", "runtime_error: code 2"},
        {"code3", "runtime_error: code 3"}, {"code4", "logic_error: code 4"}, {"code5", "JsonException: code 5"},
        {"code6", "none: answer"},          {"code9", "none: answer"},        {"code-1", "none: answer"},
    };
    using Call = std::function<std::string(std::string const&)>;
    nox::EngineInterface const* engine = setup.engine.get();
    std::vector<std::pair<std::string, Call>> const routes = {
        {"call", [&](std::string const& uri) { return nox::plugins::call(engine, uri); }},
        {"open_document", [&](std::string const& uri) { return nox::plugins::open_document(engine, uri, {}); }},
        {"close_document", [&](std::string const& uri) { return nox::plugins::close_document(engine, uri, {}); }},
    };
    for (auto const& [route, run] : routes) {
        for (auto const& c : cases) {
            std::string const before = setup.calls();
            EXPECT_EQ(outcome([&] { return run("::x::m::" + c.function); }), c.outcome) << route << " " << c.function;
            // Opening and closing a document set the context first, a plain call does not. For
            // call and code1 the log grows by ";call m::code1;free_string": the answer is freed
            // even though an exception follows.
            std::string const expected =
                (route == "call" ? ";" : ";set_context;") + route + " m::" + c.function + ";free_string";
            EXPECT_EQ(setup.calls(), before + expected) << route << " " << c.function;
        }
    }
}

// A null answer must not be handed back for freeing, so the log holds no free_string. The error
// code is still examined: code1 throws without any answer.
TEST(PluginCalls, NullAnswersReadAsEmptyAndAreNotFreed)
{
    PluginEngine setup("null_answers");
    EXPECT_EQ(nox::plugins::call(setup.engine.get(), "::x::m::f"), "");
    EXPECT_EQ(nox::plugins::close_document(setup.engine.get(), "::x::m::f", {}), "");
    EXPECT_THROW(nox::plugins::call(setup.engine.get(), "::x::m::code1"), velmor::common::Exception);
    EXPECT_EQ(setup.calls(), "init;call m::f;set_context;close_document m::f;call m::code1");
}

TEST(PluginCalls, AFullMessageIsReadWithinTheRecord)
{
    PluginEngine setup("full_message");
    try {
        nox::plugins::call(setup.engine.get(), "::x::m::code1");
        ADD_FAILURE() << "no exception";
    } catch (velmor::common::Exception const& error) {
        // The message comes back with exactly 1024 characters: its length is bounded by the
        // record, and reading does not run on in search of a terminator.
        EXPECT_EQ(std::string(error.what()), std::string(1024, 'm'));
    }
}

TEST(PluginCalls, ArgumentsPassThrough)
{
    PluginEngine setup;
    // A named string keeps the pointer from c_str() valid for both calls below; a temporary would
    // be gone after the declaration of `data`.
    std::string const first = "first";
    nox::plugins::DataObjects const data = {{velmor::plugins::data_object_text, first.c_str()},
                                            {velmor::plugins::data_object_text, "second"}};
    EXPECT_EQ(nox::plugins::call(setup.engine.get(), "::x::mod::echo", data), "mod|echo|first|second");
    EXPECT_EQ(nox::plugins::open_document(setup.engine.get(), "::x::mod::echo", data), "mod|echo|first|second");
}

// An unknown plug-in answers empty on either route, but only open_document logs an error. A null
// engine also answers empty. Looking for y leaves x unloaded.
TEST(PluginCalls, MissingPluginsAnswerEmpty)
{
    PluginEngine setup;
    LogCapture log(log_id, nox::wlog::trace);
    EXPECT_EQ(nox::plugins::call(setup.engine.get(), "::y::m::f"), "");
    EXPECT_TRUE(log.texts(nox::wlog::error).empty()) << "the plain call logs nothing";
    EXPECT_EQ(nox::plugins::open_document(setup.engine.get(), "::y::m::f", {}), "");
    EXPECT_EQ(log.texts(nox::wlog::error),
              std::vector<std::string>{"Error cannot find plugin:y from annotation ::y::m::f"});
    EXPECT_EQ(nox::plugins::call(nullptr, "::x::m::f"), "");
    EXPECT_EQ(nox::plugins::close_document(nullptr, "::x::m::f", {}), "");
    EXPECT_EQ(setup.calls(), "<not loaded>");
}

TEST(PluginCalls, TheMatchContextIsPerThreadAndReachesThePlugin)
{
    PluginEngine setup;
    int storage = 0;
    // Only the address matters here: it is passed along and printed, never dereferenced as a
    // blackboard.
    auto* const document = reinterpret_cast<nox::Blackboard*>(&storage);
    nox::Sentence sentence(0, 10);
    nox::SentenceInfo info(&sentence);
    nox::Concept function("::x::m::context", 2, 5);
    nox::Concept capture("Capture", 0, 9);

    // A fresh thread guarantees an empty context; the thread running the tests may still hold one
    // from an earlier test.
    velmor_test::run_on_fresh_thread([&] {
        EXPECT_EQ(nox::plugins::open_document(setup.engine.get(), "::x::m::context", {}), "0|0|0|0")
            << "a thread starts without context";

        nox::runtime::Context context(document, &info, &function, &capture);
        // Set only to show that set_match_context leaves the arguments behind while copying the
        // name and pointers.
        context.arguments = nox::AttributePairs{{"from", "a"}};
        nox::plugins::set_match_context(context);
        nox::runtime::Context const& current = nox::plugins::get_match_context();
        EXPECT_EQ(current.name, "::x::m::context");
        EXPECT_FALSE(current.arguments.has_value()) << "arguments are never taken";

        // The plug-in reports document, sentence info, capture, function, whereas the Context
        // constructor takes the function before the capture.
        std::string const expected = pointer_text(document) + "|" + pointer_text(&info) + "|" + pointer_text(&capture) +
                                     "|" + pointer_text(&function);
        EXPECT_EQ(nox::plugins::open_document(setup.engine.get(), "::x::m::context", {}), expected);

        velmor_test::run_on_fresh_thread(
            [] { EXPECT_EQ(nox::plugins::get_match_context().blackboard, nullptr) << "other threads keep theirs"; });

        // Setting a default Context is how the thread's context is cleared, so it no longer points
        // to the local objects above.
        nox::plugins::set_match_context(nox::runtime::Context());
        EXPECT_EQ(nox::plugins::get_match_context().name, "");
    });
}

// The python library is registered under two names, and releasing through both would log
// release_document twice.
TEST(PluginCalls, ReleaseDocumentSkipsThePythonEntry)
{
    velmor_test::Installation installation;
    fs::path const lib = installation.root / "lib";
    fs::path const python = install_plugin(lib, "plain", "_velmor_plugin.abi.so");
    fs::path const failing = install_plugin(lib, "failing_teardown", "f.so");
    fs::path const plain = install_plugin(lib, "plain", "g.so");
    auto engine = installation.engine();
    for (char const* name : {"python", "g"}) {
        ASSERT_NE(engine->get_plugin(name), nullptr) << name;
    }
    nox::plugins::release_document(engine.get());
    EXPECT_EQ(plugin_calls(python), "init;release_document") << "once, through \"_velmor_plugin\"";
    EXPECT_EQ(plugin_calls(plain), "init;release_document");

    // Loaded only now, so the first release skipped it. The walk visits f before g, and its
    // exception keeps g from a second release_document.
    ASSERT_NE(engine->get_plugin("f"), nullptr);
    EXPECT_THROW(nox::plugins::release_document(engine.get()), velmor::common::Exception);
    EXPECT_EQ(plugin_calls(plain), "init;release_document") << "the walk ends at the error";
}

TEST(PluginCalls, WarmUpCallsThePythonPlugin)
{
    velmor_test::Installation installation;
    fs::path const python = install_plugin(installation.root / "lib", "plain", "_velmor.so");
    auto engine = installation.engine();
    engine->init_plugins();
    EXPECT_EQ(plugin_calls(python), "init;call velmor.plugin::warmup;free_string");
    // Warming up is not limited to once: an explicit call after init_plugins reaches the plug-in
    // again.
    nox::warm_up_plugin(engine.get());
    EXPECT_EQ(plugin_calls(python),
              "init;call velmor.plugin::warmup;free_string;call velmor.plugin::warmup;free_string");

    velmor_test::Installation without;
    auto bare = without.engine();
    EXPECT_NO_THROW(bare->init_plugins()) << "no python plug-in: nothing to call";
}

// The plug-in is not loaded beforehand, so the eight threads also compete for the first load.
TEST(PluginCalls, ConcurrentCallsShareOnePlugin)
{
    PluginEngine setup;
    std::vector<std::thread> threads;
    // Sized before the threads start, so the elements do not move, and each thread writes only its
    // own.
    std::vector<std::string> answers(8);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // `i` is captured by value because the loop changes it while earlier threads are still
        // running.
        threads.emplace_back([&, i] {
            for (int n = 0; n < 50; ++n) {
                answers[i] = nox::plugins::open_document(setup.engine.get(), "::x::m::f" + std::to_string(i), {});
            }
        });
    }
    // Joining first makes the answers and the log final before they are read.
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i], "open_document:m:f" + std::to_string(i));
    }
    std::string const calls = setup.calls();
    EXPECT_EQ(calls.find("unknown"), std::string::npos) << "every answer came back to its plug-in";
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
