/*
 * Exercises the C calls on engine and analyzer handles: reference counts and ownership, refusals
 * of null or malformed arguments, and the ways a text is handed back. A text comes either into the
 * caller's buffer together with a length, or as a pointer to a text kept per thread. Some tests
 * cast a handle to its C++ type to watch the engine or compare a file name, so they depend on
 * those types as well as on the C calls. An error record is reset after an expected failure before
 * it is used again.
 */
#include "support/c_api_fixture.hpp"

#include "analysis/analyzer.hpp"
#include "api/handles.hpp"
#include "engine/engine.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <thread>

namespace {
namespace VELMOR_TEST_FILE_ID {

using velmor_test::Handle;
using velmor_test::message_of;
using velmor_test::no_error;

namespace {

// A new handle starts with one reference. Construct leaves it at 1 and add_ref makes it 2, so the
// two dec_ref calls answer 1 and 0, the count that is left. At 0 the engine goes with its handle.
TEST(HandleCalls, CountsReferencesAndDestroysAtZero)
{
    nox_object* const engine = velmor_test::make_engine();
    ASSERT_NE(engine, nullptr);
    nox_exception error = no_error();
    nox_api_construct(engine, &error);
    nox_api_add_ref(engine, &error);
    EXPECT_EQ(nox_api_dec_ref(engine, &error), 1) << "construct adds no owner";
    // A weak_ptr watches without owning; a shared_ptr here would keep the engine alive and the
    // expired check could not pass. The lock below lasts only for its own statement.
    std::weak_ptr<nox::Engine> const watch = static_cast<nox::api::Engine*>(engine)->engine;
    EXPECT_EQ(get_engine(engine), watch.lock().get());
    EXPECT_EQ(nox_api_dec_ref(engine, &error), 0);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(error.code, 0);
}

// Construct takes a null handle silently, while add_ref and dec_ref record code 1. The reset in
// between makes sure that the second 1 is a new one.
TEST(HandleCalls, NullHandlesAreRefusedNotFollowed)
{
    nox_exception error = no_error();
    nox_api_construct(nullptr, &error);
    EXPECT_EQ(error.code, 0);
    nox_api_add_ref(nullptr, &error);
    EXPECT_EQ(error.code, 1);
    error = no_error();
    EXPECT_EQ(nox_api_dec_ref(nullptr, &error), 0);
    EXPECT_EQ(error.code, 1);
}

TEST(HandleCalls, AnalyzerOutlivesItsEngineHandle)
{
    Handle engine(velmor_test::make_engine());
    Handle analyzer(velmor_test::make_analyzer(engine.get()));
    ASSERT_NE(analyzer.get(), nullptr);
    std::weak_ptr<nox::Engine> const watch = static_cast<nox::api::Engine*>(engine.get())->engine;
    nox_exception error = no_error();
    // Releasing the handle from its wrapper first keeps it from being counted down twice. The
    // count reaches 0 although the analyzer lives, so the analyzer holds the engine itself and not
    // a reference to this handle.
    EXPECT_EQ(nox_api_dec_ref(engine.release(), &error), 0);
    EXPECT_FALSE(watch.expired()) << "the analyzer owns the engine";

    char name[512];
    // One byte less than the array, because the terminator is written behind the counted length.
    size_t length = sizeof name - 1;
    EXPECT_EQ(nox_api_analyze_filename(analyzer.get(), name, &length, &error), 1);
    EXPECT_EQ(error.code, 0);
    EXPECT_NE(std::string(name).find("xx.language"), std::string::npos) << name;

    nox_api_dec_ref(analyzer.release(), &error);
    EXPECT_TRUE(watch.expired()) << "the last owner gone, the engine goes";
}

TEST(EngineCalls, GetAnalyzerFailures)
{
    struct Case {
        char const* name;
        bool null_engine;
        char const* options;
        int code;
        char const* message; // null: only the code is checked
    };
    // The null engine comes with valid options, so nothing but the handle can be the cause of its
    // code 1.
    Case const cases[] = {
        {"null engine", true, R"({"language":"xx"})", 1, "Engine has not been initialized."},
        {"options not JSON", false, "{language", 2, nullptr},
        {"option not a text", false, R"({"language":[7]})", 2, "type must be string, but is array"},
    };
    Handle engine(velmor_test::make_engine());
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.name);
        nox_exception error = no_error();
        // The length passed is 0, yet the errors are about the contents of the options: with 0 the
        // text is read up to its NUL.
        nox_object* const made =
            nox_api_get_analyzer(entry.null_engine ? nullptr : engine.get(), entry.options, 0, &error);
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(error.code, entry.code) << message_of(error);
        if (entry.message != nullptr) {
            EXPECT_NE(message_of(error).find(entry.message), std::string::npos) << message_of(error);
        }
    }
}

TEST(EngineCalls, BadEngineOptions)
{
    nox_exception error = no_error();
    EXPECT_EQ(nox_api_get_engine("[1,", 3, &error), nullptr);
    EXPECT_EQ(error.code, 2) << message_of(error);

    error = no_error();
    // These options parse, but the folder they name does not exist. The exact code is left open;
    // only a nonzero code and some message are required.
    EXPECT_EQ(nox_api_get_engine(R"({"root_path":"/no/such/velmor/root"})", 0, &error), nullptr);
    EXPECT_NE(error.code, 0);
    EXPECT_FALSE(message_of(error).empty());
}

TEST(EngineCalls, PropertyCopiesBoundedAndReportsTheFullLength)
{
    Handle engine(velmor_test::make_engine());
    std::string const root = velmor_test::c_api_installation().root().string();
    nox_exception error = no_error();

    char buffer[4096];
    // The answer is the value's length without the NUL. The buffer is far larger, so the copy is
    // terminated and can be read as a C string in the next check.
    EXPECT_EQ(nox_api_engine_property(engine.get(), "root_path", 9, buffer, sizeof buffer, &error), root.size());
    EXPECT_EQ(std::string(buffer), root);

    // Smaller than the value: the first bytes, no terminator, full length.
    char small[4] = {'#', '#', '#', '#'};
    char guard = '!';
    // The call is told 3 although the array has 4 elements, so a terminator or a byte too many
    // would show up in the last '#'.
    EXPECT_EQ(nox_api_engine_property(engine.get(), "root_path", 9, small, 3, &error), root.size());
    EXPECT_EQ(std::string(small, 3), root.substr(0, 3));
    EXPECT_EQ(small[3], '#');
    EXPECT_EQ(guard, '!');
    EXPECT_EQ(error.code, 0);

    // The key is read within its length.
    EXPECT_EQ(nox_api_engine_property(engine.get(), "root_pathXYZ", 9, buffer, sizeof buffer, &error), root.size());

    // Refilled because the buffer still holds the root path, which could hide a write by the
    // failing call.
    std::memset(buffer, '*', sizeof buffer);
    EXPECT_EQ(nox_api_engine_property(engine.get(), "nothing", 7, buffer, sizeof buffer, &error), 0U);
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(message_of(error), "Unkown attribute. [nothing] ");
    EXPECT_EQ(buffer[0], '*') << "the buffer is untouched on failure";

    error = no_error();
    EXPECT_EQ(nox_api_engine_property(engine.get(), nullptr, 3, buffer, sizeof buffer, &error), 0U);
    EXPECT_EQ(error.code, 4) << "a null text with a length";
}

TEST(EngineCalls, InfoAndLanguagesArePerThreadTexts)
{
    Handle engine(velmor_test::make_engine());
    nox_exception error = no_error();
    // A value the info text is unlikely to have as its length, so the comparison below shows that
    // the call set it.
    size_t length = 99;
    char const* info = nox_api_engine_info(engine.get(), &length, &error);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(length, std::string(info).size());
    EXPECT_TRUE(nlohmann::json::parse(info).is_object());

    char const* languages = nox_api_engine_languages(engine.get(), &length, &error);
    ASSERT_NE(languages, nullptr);
    auto const listed = nlohmann::json::parse(std::string(languages, length));
    EXPECT_NE(listed.dump().find("xx"), std::string::npos) << listed.dump();
    EXPECT_EQ(error.code, 0);

    char const* other_thread_text = nullptr;
    // The thread is joined at once, so its captures by reference stay valid and the pointer is set
    // before it is compared. The pointer is only compared and not read, as a thread's own text may
    // end with the thread.
    std::thread([&] {
        nox_exception own = no_error();
        size_t own_length = 0;
        other_thread_text = nox_api_engine_info(engine.get(), &own_length, &own);
    }).join();
    EXPECT_NE(other_thread_text, info) << "each thread has its own text";

    length = 77;
    EXPECT_EQ(nox_api_engine_info(nullptr, &length, &error), nullptr);
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(length, 77U) << "lengths stay as they were on failure";
}

TEST(EngineCalls, DomainCacheCalls)
{
    Handle engine(velmor_test::make_engine());
    nox_exception error = no_error();
    // Releasing a domain that is not loaded answers false without an error; only the null name
    // with a length is an error, code 4.
    EXPECT_FALSE(nox_api_engine_release_domain(engine.get(), "none", 4, &error));
    EXPECT_EQ(error.code, 0);
    EXPECT_FALSE(nox_api_engine_release_domain(engine.get(), nullptr, 4, &error));
    EXPECT_EQ(error.code, 4);

    error = no_error();
    std::string const policy = R"({"languages":{"top":0,"life_time":0},"domains":{"top":0,"life_time":0}})";
    // Only the error code is checked here, not the answer: limits of 0 must be accepted even with
    // no domain loaded.
    nox_api_engine_purge_domains(engine.get(), policy.c_str(), policy.size(), &error);
    EXPECT_EQ(error.code, 0) << message_of(error);
    EXPECT_FALSE(nox_api_engine_purge_domains(engine.get(), "{bad", 4, &error));
    EXPECT_NE(error.code, 0);

    error = no_error();
    nox_api_engine_init_plugins(engine.get(), &error);
    EXPECT_EQ(error.code, 0) << "no python plug-in: nothing to warm up";
}

TEST(AnalyzerCalls, FilenameNeedsRoomForTheName)
{
    Handle engine(velmor_test::make_engine());
    Handle analyzer(velmor_test::make_analyzer(engine.get()));
    nox_exception error = no_error();
    size_t length = 0;
    // A null buffer with length 0 serves to ask for the size: the answer is 0, and the length is
    // set to what is needed.
    EXPECT_EQ(nox_api_analyze_filename(analyzer.get(), nullptr, &length, &error), 0);
    size_t const needed = length;
    ASSERT_GT(needed, 0U);

    std::string buffer(needed + 1, '#');
    // One byte short is refused as a whole. The length is set again and not a single byte is
    // copied, as the untouched fill shows.
    length = needed - 1;
    EXPECT_EQ(nox_api_analyze_filename(analyzer.get(), buffer.data(), &length, &error), 0);
    EXPECT_EQ(length, needed);
    EXPECT_EQ(buffer, std::string(needed + 1, '#'));

    length = needed;
    // The needed length leaves out the NUL, which goes to index needed; that is why the buffer was
    // made one byte longer.
    EXPECT_EQ(nox_api_analyze_filename(analyzer.get(), buffer.data(), &length, &error), 1);
    EXPECT_EQ(length, needed);
    EXPECT_EQ(buffer[needed], '\0');
    EXPECT_EQ(std::string(buffer.c_str()), static_cast<nox::api::Analyzer*>(analyzer.get())->analyzer->filename());
    // Covers all the calls above: the two refusals for lack of room recorded no error either.
    EXPECT_EQ(error.code, 0);

    EXPECT_EQ(nox_api_analyze_filename(nullptr, buffer.data(), &length, &error), 0);
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(message_of(error), "Analyzer has not been initialized.");
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
