/*
 * Checks how a guard around a callable turns a C++ exception into a failure value and a filled C
 * error record. The tests throw one exception after another through the guard and read back the
 * code and the message. They also pin what happens without an exception, with text as long as the
 * message field or longer, and with no record to write to.
 */
#include "api/error_guard.hpp"
#include "foundation/exception.hpp"
#include "support/c_api_fixture.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace {

struct NotAStandardException {};

// The message is filled with 'x' and left without a terminator, so a byte the guard wrote can be
// told from one it never touched.
nox_exception fresh_record()
{
    nox_exception error;
    error.code = 0;
    std::memset(error.message, 'x', sizeof error.message);
    return error;
}

TEST(ErrorGuard, ClassifiesMostDerivedFirst)
{
    struct Case {
        char const* name;
        std::function<void()> raise;
        int code;
        std::string message;
    };
    // Several of these types derive from one another, so the guard has to test the narrower one
    // first. std::system_error is a std::runtime_error and gives 3, std::out_of_range is a
    // std::logic_error and gives 4, while std::bad_alloc is neither and falls to 2.
    Case const cases[] = {
        {"JSON error text (also a nox::Exception)", [] { throw nox::JSONThrowException(R"({"name":"x"})"); }, 5,
         R"({"name":"x"})"},
        {"library exception", [] { nox::raise("library says no"); }, 1, "library says no"},
        {"fatal set-up failure", [] { throw nox::FatalException(std::ostringstream("fatal")); }, 3, "fatal"},
        {"runtime error", [] { throw std::runtime_error("runtime"); }, 3, "runtime"},
        {"system error (a runtime error)", [] { throw std::system_error(std::make_error_code(std::errc::io_error)); },
         3, std::system_error(std::make_error_code(std::errc::io_error)).what()},
        {"out of range (a logic error)", [] { throw std::out_of_range("range"); }, 4, "range"},
        {"logic error", [] { throw std::logic_error("logic"); }, 4, "logic"},
        {"allocation failure", [] { throw std::bad_alloc(); }, 2, std::bad_alloc().what()},
        {"bad weak pointer", [] { throw std::bad_weak_ptr(); }, 2, std::bad_weak_ptr().what()},
        {"not a std::exception", [] { throw NotAStandardException(); }, 2, nox::api::unknown_exception_message},
        {"an int", [] { throw 42; }, 2, nox::api::unknown_exception_message},
    };
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.name);
        nox_exception error = fresh_record();
        // The callable would return 1, so an answer of -7 can only be the failure value handed to
        // the guard.
        int const answer = nox::api::guarded(&error, -7, [&] {
            entry.raise();
            return 1;
        });
        EXPECT_EQ(answer, -7) << "the failure value";
        EXPECT_EQ(error.code, entry.code);
        EXPECT_EQ(velmor_test::message_of(error), entry.message);
        // The bounded copy pads the rest of the field with zero bytes.
        EXPECT_EQ(error.message[sizeof error.message - 1], '\0');
    }
}

TEST(ErrorGuard, SuccessLeavesTheRecordAlone)
{
    nox_exception error = fresh_record();
    // A code other than 0 is set beforehand, since a reset to 0 would otherwise go unseen.
    error.code = 3;
    EXPECT_EQ(nox::api::guarded(&error, 0, [] { return 9; }), 9);
    EXPECT_EQ(error.code, 3) << "a success never resets the code";
    EXPECT_EQ(error.message[0], 'x');

    bool ran = false;
    // A callable that returns nothing takes no failure value; the record alone tells whether it
    // failed.
    nox::api::guarded(&error, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(error.code, 3);
}

TEST(ErrorGuard, LongMessagesFillTheFieldUnterminated)
{
    std::string const long_text(1500, 'm');
    nox_exception error = fresh_record();
    nox::api::guarded(&error, [&] { nox::raise(long_text); });
    EXPECT_EQ(error.code, 1);
    // The length is given explicitly because the full field has no terminator to stop at. Of the
    // 1500 characters the first 1024 are kept.
    EXPECT_EQ(std::string(error.message, sizeof error.message), long_text.substr(0, 1024));

    // Exactly 1024 bytes: no room for a terminator either.
    error = fresh_record();
    nox::api::guarded(&error, [&] { nox::raise(std::string(1024, 'k')); });
    EXPECT_EQ(std::string(error.message, sizeof error.message), std::string(1024, 'k'));
}

TEST(ErrorGuard, VoidCallsAndNullRecords)
{
    nox_exception error = fresh_record();
    nox::api::guarded(&error, [] { throw std::invalid_argument("null text"); });
    EXPECT_EQ(error.code, 4);
    EXPECT_EQ(velmor_test::message_of(error), "null text");

    // A null record cannot be written; the exception still stays inside.
    EXPECT_EQ(nox::api::guarded(nullptr, 5, []() -> int { throw std::runtime_error("lost"); }), 5);
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
