/*
 * Checks what a Blackboard takes from its options when it is constructed, and how it is tied to
 * the calling thread's grammar context. Flags, the result type and the error-code mask are read
 * from option texts: unknown result types fall back to json, while values that are no text or
 * numbers that are too large throw. Destroying a Blackboard clears the context if that context
 * points at it.
 */
#include "compile_context.hpp"

#include "compiler/driver/compile_options.hpp"
#include "compiler/driver/recording.hpp"
#include "support/captured_stream.hpp"
#include "support/fresh_thread.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <iostream>
#include <stdexcept>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace {

using nox::compiler::Blackboard;
using nox::compiler::ResultType;
using velmor_test::make_options;

// No code is ignored: the mask is the complement of "ignore_codes", here of 0.
constexpr std::uint64_t all_bits = ~std::uint64_t{0};

void expect_defaults(Blackboard const& blackboard)
{
    EXPECT_FALSE(blackboard.strict);
    EXPECT_TRUE(blackboard.disable_plugin_calls);
    EXPECT_FALSE(blackboard.raw_lexicon_entries);
    EXPECT_EQ(blackboard.result_type, ResultType::json);
    EXPECT_EQ(blackboard.error_code_mask, all_bits);
    // ASSERT leaves this helper before the next line would dereference a null pointer; the calling
    // test still goes on.
    ASSERT_NE(blackboard.results, nullptr);
    EXPECT_TRUE(blackboard.results->sinks().empty());
    EXPECT_TRUE(blackboard.language.empty());
    EXPECT_EQ(blackboard.engine, nullptr);
    EXPECT_EQ(blackboard.analyzer, nullptr);
    EXPECT_EQ(blackboard.database, nullptr);
    EXPECT_TRUE(blackboard.test_domains.empty());
    EXPECT_TRUE(blackboard.source_filename().empty());
}

TEST(CompileBlackboard, WithoutOptionsHasTheDefaultsAndMasksNothing)
{
    expect_defaults(Blackboard());
    expect_defaults(Blackboard(nullptr));
    expect_defaults(Blackboard(make_options({})));
}

TEST(CompileBlackboard, ReadsFlagsAndResultTypeFromOptions)
{
    Blackboard const blackboard(make_options({{"strict", "true"}, {"raw_lexicon_entries", "yes"}}));
    EXPECT_TRUE(blackboard.strict);
    EXPECT_TRUE(blackboard.raw_lexicon_entries);
    EXPECT_TRUE(blackboard.disable_plugin_calls); // the driver's to set

    struct Case {
        char const* text;
        ResultType expected;
    };
    // The comparison is exact in case: "Console" is not "console" and gives json like any unknown
    // text.
    for (Case const& c : {Case{"console", ResultType::console}, Case{"json", ResultType::json},
                          Case{"Console", ResultType::json}, Case{"", ResultType::json}}) {
        EXPECT_EQ(Blackboard(make_options({{"result_type", c.text}})).result_type, c.expected) << c.text;
    }
}

TEST(CompileBlackboard, OptionThatIsNoTextIsAJsonTypeError)
{
    auto options = std::make_shared<nox::Options>(nlohmann::json{{"result_type", nlohmann::json::array()}});
    EXPECT_THROW(Blackboard{options}, nlohmann::json::type_error);
    options = std::make_shared<nox::Options>(nlohmann::json{{"ignore_codes", nlohmann::json::object()}});
    EXPECT_THROW(Blackboard{options}, nlohmann::json::type_error);
}

TEST(CompileBlackboard, DestructionClearsTheThreadsContextThatPointsAtIt)
{
    // The context belongs to a thread, so a fresh one keeps this test from changing the context of
    // the thread that runs the other tests.
    velmor_test::run_on_fresh_thread([] {
        auto& context = nox::compiler::get_ctx();
        Blackboard other;
        {
            Blackboard compiling;
            context.set_blackboard(&compiling);
        }
        EXPECT_EQ(context.blackboard(), nullptr);
        // Recording after the compilation ended reaches nothing.
        EXPECT_FALSE(nox::compiler::compiler_warning("late", 1, 1, 0));

        context.set_blackboard(&other);
        {
            // Destroying a Blackboard that the context does not point at must leave the pointer
            // alone, or a short-lived one would end the recording of a running compilation.
            Blackboard unrelated;
        }
        EXPECT_EQ(context.blackboard(), &other);
        context.set_blackboard(nullptr);
    });
}

// The mask over "ignore_codes": its complement, all bits when there is no number.
TEST(SetErrorCode, MaskFromIgnoreCodes)
{
    struct Case {
        char const* ignore_codes;
        std::uint64_t mask;
    };
    // The number is read from the front, with leading blanks and trailing text allowed. "0X1f" is
    // 31 and clears the five lowest bits; "-1" becomes all ones in 64 bits, whose complement is 0.
    Case const cases[] = {
        {"0", all_bits},
        {"16", ~std::uint64_t{16}},
        {"0x10", ~std::uint64_t{16}},
        {"0X1f", ~std::uint64_t{0x1f}},
        {"  48 apples", ~std::uint64_t{48}},
        {"+2048", ~std::uint64_t{2048}},
        {"-1", 0},
        {"0x-1", 0},
        {"9223372036854775807", ~std::uint64_t{0x7fffffffffffffff}},
    };
    for (Case const& c : cases) {
        // The capture must start before the Blackboard is built, because the constructor writes
        // the message.
        velmor_test::CapturedStream const errors(std::cerr);
        Blackboard const blackboard(make_options({{"ignore_codes", c.ignore_codes}}));
        EXPECT_EQ(blackboard.error_code_mask, c.mask) << c.ignore_codes;
        EXPECT_EQ(errors.text(), "") << c.ignore_codes;
    }
}

TEST(SetErrorCode, TextWithoutNumberIsReportedAndMasksNothing)
{
    for (char const* text : {"abc", "0x", "", "0xg"}) {
        velmor_test::CapturedStream const errors(std::cerr);
        Blackboard const blackboard(make_options({{"ignore_codes", text}}));
        EXPECT_EQ(blackboard.error_code_mask, all_bits) << text;
        EXPECT_EQ(errors.text(), std::string("stolcannot convert error-code ") + text + "\n");
    }
}

TEST(SetErrorCode, NumberBeyondSigned64BitsThrows)
{
    // 9223372036854775808 is one more than the largest value accepted above, so the limit is the
    // signed range although the mask is unsigned.
    EXPECT_THROW(Blackboard(make_options({{"ignore_codes", "9223372036854775808"}})), std::out_of_range);
    EXPECT_THROW(Blackboard(make_options({{"ignore_codes", "0x1ffffffffffffffff"}})), std::out_of_range);
}

TEST(SetErrorCode, RemovedOptionRestoresTheFullMask)
{
    auto options = std::make_shared<nox::Options>();
    options->add("ignore_codes", "16");
    Blackboard blackboard(options);
    ASSERT_EQ(blackboard.error_code_mask, ~std::uint64_t{16});
    // Replacing the options does not touch the mask; it changes when set_error_code reads them
    // again.
    blackboard.options = make_options({});
    nox::compiler::set_error_code(blackboard);
    EXPECT_EQ(blackboard.error_code_mask, all_bits);
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
