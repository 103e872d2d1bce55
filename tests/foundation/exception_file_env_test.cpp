#include "foundation/environment.hpp"
#include "foundation/exception.hpp"
#include "foundation/file.hpp"
#include "foundation/path.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace {
namespace VELMOR_TEST_FILE_ID {

using velmor_test::ScopedEnv;
using velmor_test::TempDir;

TEST(Exception, MessageIsStreamTextAtConstruction)
{
    std::ostringstream stream;
    nox::Exception const empty(stream);
    EXPECT_STREQ(empty.what(), "");

    stream << "bad " << 42;
    nox::Exception const e(stream);
    stream << " later";
    EXPECT_STREQ(e.what(), "bad 42");
}

TEST(Exception, FatalIsNotANoxException)
{
    std::ostringstream stream;
    stream << "Lid engine not initialized.";
    bool caught_as_nox = false;
    try {
        try {
            throw nox::FatalException(stream);
        } catch (nox::Exception const&) {
            caught_as_nox = true;
        }
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Lid engine not initialized.");
    }
    EXPECT_FALSE(caught_as_nox);
}

TEST(FileLoad, ReturnsBytesUnchanged)
{
    TempDir dir;
    std::string const binary("a\r\nb\0c\r\n", 8);
    EXPECT_EQ(nox::file::load(dir.write("bin", binary).c_str()), binary);
    EXPECT_EQ(nox::file::load(dir.write("empty", "").c_str()), "");
}

TEST(FileLoad, MissingFileThrows)
{
    TempDir dir;
    auto const missing = (dir.path() / "absent.txt").string();
    EXPECT_THROW(nox::file::load(missing.c_str()), nox::Exception);
    EXPECT_THROW(nox::file::load(dir.path().c_str()), nox::Exception);
}

TEST(EnvironmentInt, Conversions)
{
    struct Case {
        char const* value;
        int expected;
    };
    Case const cases[] = {{nullptr, 77},
                          {"", 0},
                          {"abc", 0},
                          {" 42", 42},
                          {"-3", -3},
                          {"12abc", 12},
                          {"+5", 5},
                          // Beyond the int range: held at the bound, never wrapped to the other sign.
                          {"2147483648", 2147483647},
                          {"4294967297", 2147483647},
                          {"99999999999999999999999", 2147483647},
                          {"-2147483649", -2147483647 - 1}};
    for (auto const& c : cases) {
        ScopedEnv env("VELMOR_TEST_INT", c.value);
        EXPECT_EQ(nox::system::get_environment_int("VELMOR_TEST_INT", 77), c.expected)
            << (c.value ? c.value : "(unset)");
    }
}

TEST(ResolveHome, PrefixesAndNonMatches)
{
    ScopedEnv home("HOME", "/home/tester");
    struct Case {
        char const* in;
        char const* out;
    };
    Case const cases[] = {
        {"~/data", "/home/tester/data"},
        {"~\\data", "/home/tester/data"},
        {"$HOME/x", "/home/tester/x"},
        {"${HOME}/x", "/home/tester/x"},
        {"$(HOME)/x", "/home/tester/x"},
        {"~", "~"},
        {"~/", "~/"},
        {"~data", "~data"},
        {"/abs/~/x", "/abs/~/x"},
        {"$HOMEx/y", "$HOMEx/y"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(std::filesystem::resolve_home(c.in).string(), c.out) << c.in;
    }
}

TEST(ResolveHome, UnsetHomeLeavesText)
{
    ScopedEnv home("HOME", nullptr);
    for (char const* text : {"~/data", "$HOME/x", "${HOME}/x"}) {
        EXPECT_EQ(std::filesystem::resolve_home(text).string(), text);
    }
}

TEST(ChopFilename, KeepsLastComponents)
{
    struct Case {
        char const* in;
        int n;
        char const* out;
    };
    Case const cases[] = {
        {"dir/sub/file.qel", 3, "dir/sub/file.qel"},
        {"dir/sub/file.qel", 2, "sub/file.qel"},
        {"dir/sub/file.qel", 1, "file.qel"},
        {"/a/b/c", 3, "a/b/c"},
        {"/a/b/c", 4, "/a/b/c"},
        {"/a/b/c", 9, "/a/b/c"},
        {"file.qel", 1, "file.qel"},
        {"file.qel", 0, ""},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(std::filesystem::chop_filename(c.in, c.n), c.out) << c.in << " " << c.n;
    }
}

TEST(Exception, JsonThrowIsANoxExceptionCarryingItsText)
{
    std::string const text = R"({"exception_msg":"m","exception_type":"std","name":"unknown"})";
    try {
        throw nox::JSONThrowException(text);
    } catch (nox::Exception const& e) {
        EXPECT_EQ(e.what(), text);
        EXPECT_NE(dynamic_cast<nox::JSONThrowException const*>(&e), nullptr);
    }
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
