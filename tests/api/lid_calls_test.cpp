/*
 * Checks language identification through the C calls: a language name copied into the caller's
 * buffer, sections read back as JSON, and long names for language codes. The fixture holds an
 * installation and an engine over it; its tests make identification handles from that engine and
 * pass them to the calls. A failure shows as a neutral return value, with a code and message in
 * the caller's nox_exception. The last two tests are about threads: one handle shared by eight of
 * them, and the long-name text that belongs to the calling thread.
 */
#include "segmentation/lid_fixture.hpp"
#include "support/c_api_fixture.hpp"

#include "nox_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using velmor_test::Handle;
using velmor_test::message_of;
using velmor_test::no_error;

namespace {

// The English sentence is 24 bytes and the blank line two, so the German half begins at 26 and the
// whole is 48 bytes. The tests cut at these places and expect them as section offsets, so new
// wording here moves those numbers.
std::string const two_paragraphs = "the dog is in the house.\n\nder hund ist das haus.";

// The caller owns the handle returned. Failures are recorded with EXPECT because an ASSERT leaves
// the function without a value and does not compile where one must be returned.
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
    // Declared before the engine because members are built in this order and engine_over reads the
    // installation's root; destruction runs the other way.
    velmor_test::LidInstallation installation;
    Handle engine{engine_over(installation)};

    // The length is passed as 0 even for a real text, and the options still take effect, as
    // OptionsReachTheIdentifier shows, so the text must end in a zero byte. The caller owns the
    // handle returned.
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
    // Expected bytes with zeros in them are built with an explicit size, since a std::string made
    // from the bare literal stops at the first zero. "english" is 7 bytes, so a buffer of 10 ends
    // in three zeros and one of 8 in a single zero.
    Case const cases[] = {
        {"padded with zeros", two_paragraphs.substr(0, 24), 10, "english", std::string("english\0\0\0", 10)},
        {"exactly filled, no zero byte", two_paragraphs.substr(26), 6, "german", "german"},
        {"cut, no zero byte", two_paragraphs.substr(0, 24), 2, "english", "en"},
        {"empty text: the default language", "", 8, "english", std::string("english\0", 8)},
        {"no buffer: only the length", "der hund ist x", 0, "german", ""},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.name);
        // Filled with '#' so that the zeros expected as padding must have been written by the
        // call; a buffer that began as zeros would hide a missing fill.
        std::string buffer(test.size, '#');
        nox_exception error = no_error();
        std::size_t const length = nox_api_language_identification(
            lid.get(), test.text.data(), test.text.size(), test.size == 0 ? nullptr : buffer.data(), test.size, &error);
        EXPECT_EQ(error.code, 0) << message_of(error);
        // The answer is the length of the whole name, not of the part copied: with size 2 the
        // buffer holds "en" and the answer is still 7. A caller notices a cut by comparing it with
        // the buffer size.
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
    // A null text is accepted while its length is 0, and gets the default language. In Failures
    // the same null with length 3 is refused.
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
    // Offsets count bytes and the end is exclusive. The first section keeps the two line breaks
    // and covers 0 to 26, the second covers 26 to 48, so no byte is left out. The whole string is
    // compared, so the order of the keys counts too.
    EXPECT_EQ(std::string(nox_api_language_identification_section_json(sections.get())),
              R"([{"begin_offset":0,"end_offset":26,"language":"EN","text":"the dog is in the house.\n\n"},)"
              R"({"begin_offset":26,"end_offset":48,"language":"DE","text":"der hund ist das haus."}])");

    // Each answer is its own handle; the first stays as it was.
    Handle empty(nox_api_language_identification_section(lid.get(), nullptr, 0, &error));
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_STREQ(nox_api_language_identification_section_json(empty.get()), "[]");
    // Reads the first handle again after the second answer was made. The 17 characters are the
    // opening up to the first colon, enough to tell it from "[]".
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
    // The engine handle is given up before the identifier is first used, so the call below
    // succeeds only if the identifier itself keeps alive what it needs from the engine.
    EXPECT_EQ(nox_api_dec_ref(engine.release(), &error), 0);
    std::string const text = "der hund ist x";
    char buffer[16] = {};
    EXPECT_EQ(nox_api_language_identification(lid.get(), text.data(), text.size(), buffer, sizeof buffer, &error), 6u);
    EXPECT_STREQ(buffer, "german");
    EXPECT_EQ(error.code, 0);
}

// Runs the failing calls from one table. Each entry tells whether the failure value came back
// (null for a pointer, 0 for a length), then the loop checks code and message. In this table code
// 1 goes with an unusable handle or default language, 2 with malformed JSON or UTF-8, and 4 with
// null arguments.
TEST_F(LidCalls, Failures)
{
    Handle lid(make_lid(nullptr));
    ASSERT_NE(lid.get(), nullptr);
    Handle with_text(make_lid(R"({"section_data":"true"})"));
    ASSERT_NE(with_text.get(), nullptr);
    std::string const bad_utf8 = two_paragraphs + "\xFF";
    // 14 KB of English, decided long before its last byte.
    std::string english;
    // The phrase is 39 bytes, so 368 rounds give 14,352 bytes, just past the 14,336 asked for. A
    // bad byte added behind them is found only if the call goes on checking after the language is
    // settled.
    while (english.size() < 14 * 1024) {
        english += "the dog is in the house with that dog. ";
    }
    std::string const late_bad_utf8 = english + "\xFF";
    // Texts that end inside a sequence fail as other malformed UTF-8 does.
    std::string const cut_short = two_paragraphs + "\xE2\x82";
    // Three of the four bytes that 0xF0 announces, as cut_short has two of the three for 0xE2. No
    // byte present is wrong in itself, so the error appears only when the input ends.
    std::string const late_cut_short = english + "\xF0\x9F\x98";

    struct Case {
        char const* name;
        std::function<bool(nox_exception*)> call; // true when the failure value came back
        int code;
        std::string message; // empty: only the code is checked
    };
    char buffer[8];
    // Seven characters and the terminator fill all 8 bytes. The failing calls share this buffer,
    // so the one check after the loop notices a write by any of them.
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
             // With default_language left out it is EN, as the message shows, and DE,FR does not
             // contain it.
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
             // The text is five valid bytes; what is refused is a size of 4 with no buffer behind
             // it. A null buffer with size 0 is a valid way to ask for the length.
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
        {"invalid UTF-8 after the early decision",
         [&](nox_exception* error) {
             return nox_api_language_identification(lid.get(), late_bad_utf8.data(), late_bad_utf8.size(), buffer,
                                                    sizeof buffer, error) == 0;
         },
         2, ""},
        {"invalid UTF-8 after the early decision, in sections with their text",
         [&](nox_exception* error) {
             return nox_api_language_identification_section(with_text.get(), late_bad_utf8.data(), late_bad_utf8.size(),
                                                            error) == nullptr;
         },
         2, ""},
        {"a text ending inside a sequence",
         [&](nox_exception* error) {
             return nox_api_language_identification(lid.get(), "der \xC3", 5, buffer, sizeof buffer, error) == 0;
         },
         2, "Invalid UTF-8"},
        {"a text ending inside a sequence, in sections",
         [&](nox_exception* error) {
             return nox_api_language_identification_section(lid.get(), cut_short.data(), cut_short.size(), error) ==
                    nullptr;
         },
         2, "Invalid UTF-8"},
        {"a text ending inside a sequence after the early decision",
         [&](nox_exception* error) {
             return nox_api_language_identification(lid.get(), late_cut_short.data(), late_cut_short.size(), buffer,
                                                    sizeof buffer, error) == 0;
         },
         2, "Invalid UTF-8"},
        {"a text ending inside a sequence after the early decision, in sections with their text",
         [&](nox_exception* error) {
             return nox_api_language_identification_section(with_text.get(), late_cut_short.data(),
                                                            late_cut_short.size(), error) == nullptr;
         },
         2, "Invalid UTF-8"},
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
        // A fresh error for each case, so that a code left by the case before cannot pass for this
        // one's.
        nox_exception error = no_error();
        EXPECT_TRUE(test.call(&error));
        EXPECT_EQ(error.code, test.code) << message_of(error);
        if (!test.message.empty()) {
            EXPECT_EQ(message_of(error), test.message);
        }
    }
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("unset!!", sizeof buffer)) << "buffer untouched";
    // This call takes no error argument, so null is its whole answer to a missing handle or one of
    // another kind.
    EXPECT_EQ(nox_api_language_identification_section_json(nullptr), nullptr);
    EXPECT_EQ(nox_api_language_identification_section_json(lid.get()), nullptr);
}

// One handle shared by 8 threads, 1,000 calls each: every answer (language,
// sections, or the failure of a broken text) is the one a single thread gets.
TEST_F(LidCalls, OneHandleServesEightThreadsAtOnce)
{
    Handle lid(make_lid(R"({"long_names":"false","section_data":"true"})"));
    ASSERT_NE(lid.get(), nullptr);
    std::string english;
    while (english.size() < 4096) {
        english += "the dog is in the house with that dog. ";
    }
    std::vector<std::string> const texts = {
        "",
        two_paragraphs,
        "der hund ist das haus und die katze x",
        "le chien est dans la maison avec une x",
        "我们是中国人。",
        english,
        english + "\n\nder hund ist das haus und nicht ein haus.\n",
        english + "\xFF",
        "zzz qqq ",
    };
    // The language and the sections JSON of a text, with the error code of
    // each call.
    struct Answer {
        std::string language;
        int code = 0;
        std::string sections;
        int section_code = 0;
        bool operator==(Answer const& other) const
        {
            return language == other.language && code == other.code && sections == other.sections &&
                   section_code == other.section_code;
        }
    };
    // Makes both calls for one text and keeps the results in locals, so that the threads share
    // just the handle. The error is reset in between, which keeps the two codes apart.
    auto const ask = [&](std::string const& text) {
        Answer answer;
        nox_exception error = no_error();
        char buffer[16] = {};
        std::size_t const length =
            nox_api_language_identification(lid.get(), text.data(), text.size(), buffer, sizeof buffer, &error);
        // The length returned is that of the whole name and could exceed the buffer, so it is
        // limited before the copy.
        answer.language.assign(buffer, std::min(length, sizeof buffer));
        answer.code = error.code;
        error = no_error();
        nox_object* const sections =
            nox_api_language_identification_section(lid.get(), text.data(), text.size(), &error);
        answer.section_code = error.code;
        if (sections != nullptr) {
            // The text is copied before the reference to the sections object it came from is
            // dropped.
            answer.sections = nox_api_language_identification_section_json(sections);
            nox_api_dec_ref(sections, &error);
        }
        return answer;
    };
    std::vector<Answer> expected;
    // One thread answers all texts first. Afterwards this vector is only read, so the threads need
    // no lock for it.
    for (std::string const& text : texts) {
        expected.push_back(ask(text));
    }
    EXPECT_EQ(expected[7].code, 2) << "a broken text fails";
    EXPECT_EQ(expected[7].section_code, 2);

    constexpr int threads = 8;
    constexpr int calls = 1000;
    std::atomic<int> differing{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            for (int call = 0; call < calls; ++call) {
                // With 9 texts, thread 0 begins at text 0 and thread 7 at text 7, and each moves
                // on by one per call. Different texts can so meet in the handle at once, and each
                // thread asks for each text at least 111 times.
                std::size_t const which = static_cast<std::size_t>(call + t) % texts.size();
                if (!(ask(texts[which]) == expected[which])) {
                    ++differing;
                }
            }
        });
    }
    for (std::thread& thread : running) {
        thread.join();
    }
    EXPECT_EQ(differing.load(), 0);
}

TEST(LanguageLongname, NamesPerThread)
{
    nox_exception error = no_error();
    struct Case {
        char const* code;
        char const* name;
    };
    // Codes are taken in either letter case. An unknown code is no error but has an answer of its
    // own; a null code does fail, as the table in Failures shows.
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
