/*
 * Checks the process-wide logger list, the level words and bits, the C interface over both, and
 * the default line format. A message goes to each logger whose id matches and whose level admits
 * it. Levels admit messages in the order error, info, warning, debug, trace, which is not the
 * numeric order one might expect from a severity scale. Tests that touch the list use a fixture
 * that swaps it out and puts it back.
 */
#include "foundation/logger.hpp"

#include "nox_api_logging.h"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace wlog = nox::wlog;

namespace {

// Every test starts from an empty logger list and leaves the list as it was.
class LoggerList : public ::testing::Test {
protected:
    // loggers() returns the list itself by reference, so the exchange empties it for the test and
    // keeps the old entries.
    void SetUp() override { saved_ = std::exchange(wlog::loggers(), {}); }
    // This also drops the test's own loggers, whose callbacks may refer to locals of a test body
    // that has already ended.
    void TearDown() override { wlog::loggers() = std::move(saved_); }

private:
    std::vector<wlog::Logger> saved_;
};

// Kept at namespace scope because the C interface takes a plain function pointer, which cannot
// carry captured state; a test must clear it before use.
std::vector<std::pair<unsigned short, std::string>> host_messages;

void host_callback(unsigned short level, char const* message)
{
    // The pair stores the text as a std::string, so it does not depend on the message pointer
    // after the call returns.
    host_messages.emplace_back(level, message);
}

} // namespace

TEST(LoggerLevels, WordsValuesAndNames)
{
    struct Case {
        char const* word;
        bool known;
        std::uint16_t value;
    };
    // Words match exactly: another case or a trailing space is refused, and "fatal" is no level
    // here.
    Case const cases[] = {{"error", true, 1},  {"info", true, 2},   {"warning", true, 4}, {"debug", true, 8},
                          {"trace", true, 16}, {"fatal", false, 0}, {"INFO", false, 0},   {"Debug", false, 0},
                          {"", false, 0},      {"info ", false, 0}};
    for (Case const& c : cases) {
        // 99 is no level value, so finding it afterwards shows that a refused word leaves the
        // output untouched.
        std::uint16_t level = 99;
        EXPECT_EQ(wlog::to_value(c.word, level), c.known) << c.word;
        EXPECT_EQ(level, c.known ? c.value : 99) << c.word;
    }

    struct Name {
        unsigned short level;
        char const* name;
    };
    // A value with several bits gets one name, and not simply that of its highest bit: 3 (2+1) is
    // INFO and 12 (8+4) is DEBUG, but 5 (4+1) is ERROR, not WARNING. With none of the five bits
    // set, as in 0 and 32, the name is empty.
    Name const names[] = {{1, "ERROR"}, {2, "INFO"},   {4, "WARNING"}, {8, "DEBUG"}, {16, "TRACE"}, {3, "INFO"},
                          {5, "ERROR"}, {31, "TRACE"}, {12, "DEBUG"},  {0, ""},      {32, ""}};
    for (Name const& n : names) {
        EXPECT_STREQ(wlog::level_name(n.level), n.name) << n.level;
        // The C function takes the level by pointer and answers null with an empty name.
        EXPECT_STREQ(nox_api_level_name(&n.level), n.name) << n.level;
    }
    EXPECT_STREQ(nox_api_level_name(nullptr), "");
}

TEST_F(LoggerList, EveryAcceptingLoggerReceivesTheMessage)
{
    std::vector<std::string> received;
    auto collect = [&](char const* tag) {
        // The tag is captured by value because the returned callback outlives the call that made
        // it; received lives in the test body and can be held by reference.
        return [&received, tag](std::uint16_t level, char const* message) {
            received.push_back(std::string(tag) + ":" + wlog::level_name(level) + ":" + message);
        };
    };
    wlog::add_logger({wlog::runtime_logger_id, wlog::info, collect("a")});
    wlog::add_logger({wlog::runtime_logger_id, wlog::debug, collect("b")});
    wlog::add_logger({wlog::compiler_logger_id, wlog::trace, collect("c")});

    int formatted = 0;
    // The counter goes into the text, so both loggers showing m1 proves that they shared one
    // formatting run.
    auto format = [&](std::ostream& out) {
        ++formatted;
        out << "m" << formatted;
    };
    // Info reaches a and b, warning only b, and trace neither. The message for id 1 finds no
    // logger, so the formatter runs just twice.
    wlog::log(wlog::runtime_logger_id, wlog::info, format);
    wlog::log(wlog::runtime_logger_id, wlog::warning, format);
    wlog::log(wlog::runtime_logger_id, wlog::trace, format);
    wlog::log(1, wlog::error, format);
    NOX_LOG(wlog::compiler_logger_id, wlog::error, "x=" << 42);

    EXPECT_EQ(received, (std::vector<std::string>{"a:INFO:m1", "b:INFO:m1", "b:WARNING:m2", "c:ERROR:x=42"}));
    EXPECT_EQ(formatted, 2) << "formatted once per delivered message, never when nobody listens";
}

TEST_F(LoggerList, LookupAndSetLevel)
{
    EXPECT_FALSE(wlog::has_logger(256));
    EXPECT_EQ(wlog::get_logger(256), nullptr);
    EXPECT_FALSE(wlog::set_level(256, "debug"));

    // Ids need not be unique: a second logger with the same id is added beside the first, and
    // lookup and set_level then act on the first only.
    wlog::add_logger({256, wlog::info, [](std::uint16_t, char const*) {}});
    wlog::add_logger({256, wlog::info, [](std::uint16_t, char const*) {}});
    EXPECT_TRUE(wlog::has_logger(256));
    EXPECT_EQ(wlog::get_logger(256), &wlog::loggers()[0]);

    EXPECT_TRUE(wlog::set_level(256, "trace"));
    EXPECT_EQ(wlog::loggers()[0].level, wlog::trace);
    EXPECT_EQ(wlog::loggers()[1].level, wlog::info);
    // A refused word must leave the level as it was, here still trace from the call above.
    EXPECT_FALSE(wlog::set_level(256, "TRACE"));
    EXPECT_EQ(wlog::loggers()[0].level, wlog::trace);
}

TEST_F(LoggerList, HostLoggersThroughTheCInterface)
{
    host_messages.clear();
    // A word in the wrong case, a null callback and a null level are each refused, and none may
    // leave an entry behind.
    EXPECT_FALSE(nox_api_add_logger(4096, "Debug", host_callback));
    EXPECT_FALSE(nox_api_add_logger(4096, "debug", nullptr));
    EXPECT_FALSE(nox_api_add_logger(4096, nullptr, host_callback));
    EXPECT_TRUE(wlog::loggers().empty());

    ASSERT_TRUE(nox_api_add_logger(4096, "debug", host_callback));
    // 4096 + 65536 is 69632, whose low 16 bits are 4096 again, so both loggers listen on the
    // compiler id.
    ASSERT_TRUE(nox_api_add_logger(4096 + 65536, "error", host_callback)) << "the id is cut to 16 bits";
    for (std::uint16_t level : {wlog::error, wlog::info, wlog::warning, wlog::debug, wlog::trace}) {
        NOX_LOG(wlog::compiler_logger_id, level, "level " << level);
    }
    // The error arrives twice, once per logger; info, warning and debug pass only the debug
    // logger, and trace passes neither.
    EXPECT_EQ(host_messages, (std::vector<std::pair<unsigned short, std::string>>{
                                 {1, "level 1"}, {1, "level 1"}, {2, "level 2"}, {4, "level 4"}, {8, "level 8"}}));

    // Changing a level through the C interface also acts on the first logger with the id, and
    // fails for an unknown word, an id without a logger, or null.
    EXPECT_TRUE(nox_api_set_logger(4096, "error"));
    EXPECT_EQ(wlog::loggers()[0].level, wlog::error);
    EXPECT_FALSE(nox_api_set_logger(4096, "bogus"));
    EXPECT_FALSE(nox_api_set_logger(256, "error"));
    EXPECT_FALSE(nox_api_set_logger(4096, nullptr));
}

TEST(DefaultLogger, LineFormat)
{
    testing::internal::CaptureStdout();
    wlog::default_logger(wlog::warning, "disk is full");
    wlog::default_logger(3, "two bits");
    std::string const output = testing::internal::GetCapturedStdout();
    // The raw string contains real line breaks, and regex_match must cover the whole output, so
    // each message has to end in exactly one. Seconds may reach the sixties, and the fraction has
    // nine digits. Level 3 prints as INFO, as in the name table.
    std::regex const line(R"(\[([01][0-9]|2[0-3]):[0-5][0-9]:[0-6][0-9]\.[0-9]{9}\]:WARNING:disk is full
\[[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{9}\]:INFO:two bits
)");
    EXPECT_TRUE(std::regex_match(output, line)) << output;
}

TEST_F(LoggerList, EnvironmentValueThatIsNotUtf8)
{
    // "Info" is accepted from the variable although to_value takes only lower-case words.
    velmor_test::ScopedEnv const level("VELMOR_LOG_LEVEL", "Info|\xFF");
    testing::internal::CaptureStderr();
    wlog::set_environment_logger_once();
    std::string const warnings = testing::internal::GetCapturedStderr();
    // The bad byte is repeated unchanged in the warning, so reading the variable must not fail on
    // invalid UTF-8.
    EXPECT_NE(warnings.find("Warning: Invalid VELMOR_LOG_LEVEL level [\xFF]"), std::string::npos) << warnings;
    ASSERT_EQ(wlog::loggers().size(), 1u) << "the other pieces still take effect";
    EXPECT_EQ(wlog::loggers()[0].level, wlog::info);
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
