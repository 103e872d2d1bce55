#include "segmentation/lid_fixture.hpp"
#include "support/c_api_fixture.hpp"

#include "nox_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {
namespace VELMOR_TEST_FILE_ID {

using velmor_test::Handle;
using velmor_test::message_of;
using velmor_test::no_error;

namespace {

std::string const two_paragraphs = "the dog is in the house.\n\nder hund ist das haus.";

nox_object* engine_over(velmor_test::LidInstallation const& installation)
{
    nox_exception error = no_error();
    std::string const options = nlohmann::json{{"root_path", installation.root.string()}}.dump();
    nox_object* const engine = nox_api_get_engine(options.c_str(), options.size(), &error);
    EXPECT_EQ(error.code, 0) << message_of(error);
    return engine;
}

// An engine handle over an installation with the test identification network.
struct LidCalls : testing::Test {
    velmor_test::LidInstallation installation;
    Handle engine{engine_over(installation)};

    nox_object* make_lid(char const* options)
    {
        nox_exception error = no_error();
        nox_object* const lid = nox_api_get_lid_engine(engine.get(), options, 0, &error);
        EXPECT_EQ(error.code, 0) << message_of(error);
        return lid;
    }
};

TEST_F(LidCalls, IdentificationCopiesIntoTheBuffer)
{
    Handle lid(make_lid(nullptr));
    ASSERT_NE(lid.get(), nullptr);
    struct Case {
        char const* name;
        std::string text;
        std::size_t size;
        std::string language;
        std::string buffer; // what the buffer holds afterwards
    };
    Case const cases[] = {
        {"padded with zeros", two_paragraphs.substr(0, 24), 10, "english", std::string("english\0\0\0", 10)},
        {"exactly filled, no zero byte", two_paragraphs.substr(26), 6, "german", "german"},
        {"cut, no zero byte", two_paragraphs.substr(0, 24), 2, "english", "en"},
        {"empty text: the default language", "", 8, "english", std::string("english\0", 8)},
        {"no buffer: only the length", "der hund ist x", 0, "german", ""},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.name);
        std::string buffer(test.size, '#');
        nox_exception error = no_error();
        std::size_t const length = nox_api_language_identification(
            lid.get(), test.text.data(), test.text.size(), test.size == 0 ? nullptr : buffer.data(), test.size, &error);
        EXPECT_EQ(error.code, 0) << message_of(error);
        EXPECT_EQ(length, test.language.size());
        EXPECT_EQ(buffer, test.buffer);
    }
}

TEST_F(LidCalls, OptionsReachTheIdentifier)
{
    Handle lid(make_lid(R"({"long_names":"false","language_codes":"DE,FR","default_language":"FR"})"));
    ASSERT_NE(lid.get(), nullptr);
    char buffer[4] = {};
    nox_exception error = no_error();
    EXPECT_EQ(nox_api_language_identification(lid.get(), nullptr, 0, buffer, sizeof buffer, &error), 2u);
    EXPECT_STREQ(buffer, "FR");
    std::string const text = "der hund ist x";
    EXPECT_EQ(nox_api_language_identification(lid.get(), text.data(), text.size(), buffer, sizeof buffer, &error), 2u);
    EXPECT_STREQ(buffer, "DE");
    EXPECT_EQ(error.code, 0);
}

TEST_F(LidCalls, Sections)
{
    Handle lid(make_lid(R"({"long_names":"false","section_data":"true"})"));
    ASSERT_NE(lid.get(), nullptr);
    nox_exception error = no_error();
    Handle sections(
        nox_api_language_identification_section(lid.get(), two_paragraphs.data(), two_paragraphs.size(), &error));
    ASSERT_NE(sections.get(), nullptr) << message_of(error);
    EXPECT_EQ(std::string(nox_api_language_identification_section_json(sections.get())),
              R"([{"begin_offset":0,"end_offset":26,"language":"EN","text":"the dog is in the house.\n\n"},)"
              R"({"begin_offset":26,"end_offset":48,"language":"DE","text":"der hund ist das haus."}])");

    // Each answer is its own handle; the first stays as it was.
    Handle empty(nox_api_language_identification_section(lid.get(), nullptr, 0, &error));
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_STREQ(nox_api_language_identification_section_json(empty.get()), "[]");
    EXPECT_EQ(std::string(nox_api_language_identification_section_json(sections.get())).substr(0, 17),
              "[{\"begin_offset\":");
    EXPECT_EQ(nox_api_dec_ref(empty.release(), &error), 0);
    EXPECT_EQ(error.code, 0);
}

TEST_F(LidCalls, LidOutlivesItsEngineHandle)
{
    Handle lid(make_lid(""));
    ASSERT_NE(lid.get(), nullptr);
    nox_exception error = no_error();
    EXPECT_EQ(nox_api_dec_ref(engine.release(), &error), 0);
    std::string const text = "der hund ist x";
    char buffer[16] = {};
    EXPECT_EQ(nox_api_language_identification(lid.get(), text.data(), text.size(), buffer, sizeof buffer, &error), 6u);
    EXPECT_STREQ(buffer, "german");
    EXPECT_EQ(error.code, 0);
}

TEST_F(LidCalls, Failures)
{
    Handle lid(make_lid(nullptr));
    ASSERT_NE(lid.get(), nullptr);
    std::string const bad_utf8 = two_paragraphs + "\xFF";

    struct Case {
        char const* name;
        std::function<bool(nox_exception*)> call; // true when the failure value came back
        int code;
        std::string message; // empty: only the code is checked
    };
    char buffer[8];
    std::memcpy(buffer, "unset!!", sizeof buffer);
    Case const cases[] = {
        {"no engine",
         [&](nox_exception* error) { return nox_api_get_lid_engine(nullptr, nullptr, 0, error) == nullptr; }, 1,
         "Engine has not been initialized."},
        {"options not JSON",
         [&](nox_exception* error) { return nox_api_get_lid_engine(engine.get(), "{long", 0, error) == nullptr; }, 2,
         ""},
        {"default language not allowed",
         [&](nox_exception* error) {
             return nox_api_get_lid_engine(engine.get(), R"({"language_codes":"DE,FR"})", 0, error) == nullptr;
         },
         1, "Invalid default_language option, or is not in the default set: [EN]"},
        {"no identification handle",
         [&](nox_exception* error) {
             return nox_api_language_identification(nullptr, "x", 1, buffer, sizeof buffer, error) == 0;
         },
         1, "Lid engine not initialized."},
        {"a handle of another kind",
         [&](nox_exception* error) {
             return nox_api_language_identification(engine.get(), "x", 1, buffer, sizeof buffer, error) == 0;
         },
         1, "Lid engine not initialized."},
        {"a null text with a length",
         [&](nox_exception* error) {
             return nox_api_language_identification(lid.get(), nullptr, 3, buffer, sizeof buffer, error) == 0;
         },
         4, ""},
        {"a null buffer with a size",
         [&](nox_exception* error) {
             return nox_api_language_identification(lid.get(), "der x", 5, nullptr, 4, error) == 0;
         },
         4, ""},
        {"invalid UTF-8",
         [&](nox_exception* error) {
             return nox_api_language_identification(lid.get(), "\xFF", 1, buffer, sizeof buffer, error) == 0;
         },
         2, ""},
        {"invalid UTF-8 in a section: no partial answer",
         [&](nox_exception* error) {
             return nox_api_language_identification_section(lid.get(), bad_utf8.data(), bad_utf8.size(), error) ==
                    nullptr;
         },
         2, ""},
        {"sections without a handle",
         [&](nox_exception* error) {
             return nox_api_language_identification_section(nullptr, "x", 1, error) == nullptr;
         },
         1, "Lid engine not initialized."},
        {"no language code", [&](nox_exception* error) { return nox_api_language_longname(nullptr, error) == nullptr; },
         4, ""},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.name);
        nox_exception error = no_error();
        EXPECT_TRUE(test.call(&error));
        EXPECT_EQ(error.code, test.code) << message_of(error);
        if (!test.message.empty()) {
            EXPECT_EQ(message_of(error), test.message);
        }
    }
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("unset!!", sizeof buffer)) << "buffer untouched";
    EXPECT_EQ(nox_api_language_identification_section_json(nullptr), nullptr);
    EXPECT_EQ(nox_api_language_identification_section_json(lid.get()), nullptr);
}

TEST(LanguageLongname, NamesPerThread)
{
    nox_exception error = no_error();
    struct Case {
        char const* code;
        char const* name;
    };
    for (Case const& test : {Case{"EN", "english"}, Case{"de", "german"}, Case{"QQ", "not-supported"}}) {
        SCOPED_TRACE(test.code);
        EXPECT_STREQ(nox_api_language_longname(test.code, &error), test.name);
    }
    EXPECT_EQ(error.code, 0);

    // Each thread has its own text: another thread's call leaves ours alone.
    char const* const mine = nox_api_language_longname("FR", &error);
    std::thread([] {
        nox_exception other = no_error();
        EXPECT_STREQ(nox_api_language_longname("DE", &other), "german");
    }).join();
    EXPECT_STREQ(mine, "french");
    // The next call on this thread replaces it.
    EXPECT_EQ(nox_api_language_longname("NL", &error), mine);
    EXPECT_STREQ(mine, "dutch");
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
