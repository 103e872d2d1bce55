// VELMOR_LOG_LEVEL is read once per process, so each case runs in its own
// process: tests.cmake adds one CTest entry per case, setting the variable
// and VELMOR_TEST_LOG_CASE, the name of the expectations below.

#include "foundation/logger.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace wlog = nox::wlog;

namespace {

struct EnvironmentCase {
    char const* name;
    std::vector<std::uint16_t> levels; // levels of the loggers added for id 256
    // Standard-output lines of an error, info, warning, debug, trace message:
    // one at most, however many level words admit it.
    std::array<int, 5> lines_per_level;
    std::string warnings; // standard error while reading the variable
};

std::string invalid(char const* piece)
{
    return std::string("Warning: Invalid VELMOR_LOG_LEVEL level [") + piece +
           "], valid values: trace,debug,info,warning,error,fatal\n";
}

std::vector<EnvironmentCase> const cases = {
    {"unset", {}, {0, 0, 0, 0, 0}, ""},
    {"info_debug", {wlog::debug}, {1, 1, 1, 1, 0}, ""},
    {"info", {wlog::info}, {1, 1, 0, 0, 0}, ""},
    {"fatal", {}, {0, 0, 0, 0, 0}, ""},
    {"verbose", {}, {0, 0, 0, 0, 0}, invalid("verbose")},
    {"plugin", {}, {0, 0, 0, 0, 0}, ""},
    {"mixed", {wlog::trace}, {1, 1, 1, 1, 1}, invalid("bogus") + invalid("warn")},
    {"error_info", {wlog::info}, {1, 1, 0, 0, 0}, ""},
};

} // namespace

TEST(LoggerEnvironment, FromProcessEnvironment)
{
    char const* case_name = std::getenv("VELMOR_TEST_LOG_CASE");
    if (case_name == nullptr) {
        GTEST_SKIP() << "runs through the CTest entries LoggerEnvironment.<case>";
    }
    EnvironmentCase const* expected = nullptr;
    for (EnvironmentCase const& c : cases) {
        if (c.name == std::string(case_name)) {
            expected = &c;
        }
    }
    ASSERT_NE(expected, nullptr) << "unknown case " << case_name;
    ASSERT_TRUE(wlog::loggers().empty()) << "loading registers no logger";

    testing::internal::CaptureStderr();
    wlog::set_environment_logger();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected->warnings);

    std::vector<std::uint16_t> levels;
    for (wlog::Logger const& logger : wlog::loggers()) {
        EXPECT_EQ(logger.id, wlog::runtime_logger_id);
        levels.push_back(logger.level);
    }
    EXPECT_EQ(levels, expected->levels);
    EXPECT_EQ(wlog::has_logger(wlog::runtime_logger_id), !expected->levels.empty());

    std::uint16_t const message_levels[] = {wlog::error, wlog::info, wlog::warning, wlog::debug, wlog::trace};
    for (std::size_t i = 0; i < 5; ++i) {
        testing::internal::CaptureStdout();
        NOX_LOG(wlog::runtime_logger_id, message_levels[i], "message");
        NOX_LOG(wlog::compiler_logger_id, message_levels[i], "compiler message");
        std::string const output = testing::internal::GetCapturedStdout();
        std::string const line_end = std::string("]:") + wlog::level_name(message_levels[i]) + ":message\n";
        int lines = 0;
        for (std::size_t at = output.find(line_end); at != std::string::npos; at = output.find(line_end, at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, expected->lines_per_level[i]) << output;
        EXPECT_EQ(output.find("compiler message"), std::string::npos);
    }

    // Read once per process: a later change of the variable has no effect.
    setenv("VELMOR_LOG_LEVEL", "trace|debug|info", 1);
    testing::internal::CaptureStderr();
    wlog::set_environment_logger();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(wlog::loggers().size(), expected->levels.size());
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
