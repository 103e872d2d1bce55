#include "foundation/environment.hpp"
#include "foundation/exception.hpp"
#include "foundation/file.hpp"
#include "foundation/path.hpp"
#include "support/special_files.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;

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
    // Through a link, as a source linked into a folder is read.
    fs::create_symlink(dir.path() / "bin", dir.path() / "link");
    EXPECT_EQ(nox::file::load((dir.path() / "link").c_str()), binary);
}

// What a failure says and whether the file was there: a file missing when
// it is opened, or cut short while it is read, may be back or whole a moment
// later; one that is there but cannot be read is not. The reason is the
// failing call's own (a folder once read "Invalid argument", the errno of a
// later status call). What is no regular file is refused at once, saying
// what it is (a FIFO would otherwise hold its open until a writer came); a
// file whose reads end before its size while its status holds (a link to a
// kernel attribute file) is not being cut, and stays as it is.
TEST(FileLoad, FailuresSayWhyAndWhetherTheFileWasThere)
{
    using Cause = nox::file::LoadFailure::Cause;
    TempDir dir;
    static fs::path cut_file;
    cut_file = dir.write("cut", "0123456789");
    fs::create_symlink(dir.path() / "loop", dir.path() / "loop");
    velmor_test::make_fifo(dir.path() / "fifo");
    velmor_test::LateFifoWriter const late_writer(dir.path() / "fifo");
    velmor_test::make_socket(dir.path() / "socket");
    fs::create_symlink("/dev/null", dir.path() / "device");
    struct Case {
        char const* title;
        fs::path path;
        void (*amid)();
        std::string message;
        Cause cause;
    };
    std::vector<Case> cases = {
        {"missing", dir.path() / "absent.txt", nullptr, "Cannot open file [%]: No such file or directory",
         Cause::missing},
        {"a folder", dir.path(), nullptr, "Cannot open file [%]: Is a directory", Cause::unreadable},
        {"a link to itself", dir.path() / "loop", nullptr, "Cannot open file [%]: Too many levels of symbolic links",
         Cause::unreadable},
        {"cut while read", cut_file, [] { std::ofstream(cut_file, std::ios::binary | std::ios::trunc) << "01"; },
         "Cannot read file [%]: it was cut short while it was read", Cause::cut},
        {"a FIFO", dir.path() / "fifo", nullptr, "Cannot open file [%]: it is not a regular file (a FIFO)",
         Cause::unreadable},
        {"a socket", dir.path() / "socket", nullptr, "Cannot open file [%]: it is not a regular file (a socket)",
         Cause::unreadable},
        {"a link to a device", dir.path() / "device", nullptr,
         "Cannot open file [%]: it is not a regular file (a character device)", Cause::unreadable},
    };
    if (auto const short_file = velmor_test::file_shorter_than_its_size()) {
        fs::create_symlink(short_file->path, dir.path() / "short");
        for (void (*amid)() : {static_cast<void (*)()>(nullptr), +[] {}}) {
            cases.push_back({amid ? "ends before its size, a step amid" : "ends before its size", dir.path() / "short",
                             amid, "Cannot read file [%]: " + short_file->ended(), Cause::unreadable});
        }
    } else {
        std::cout << "no file under /sys reads shorter than its size here: that row is left out\n";
    }
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        std::string message = c.message;
        if (auto const at = message.find('%'); at != std::string::npos) {
            message.replace(at, 1, c.path.string());
        }
        try {
            nox::file::load(c.path.c_str(), c.amid);
            ADD_FAILURE() << "read";
        } catch (nox::file::LoadFailure const& failure) {
            EXPECT_EQ(failure.what(), message);
            EXPECT_EQ(failure.cause(), c.cause);
        }
    }
    // One that grows while read gives the bytes of its size when opened, as
    // it always did; one left alone reads whole across the step.
    static fs::path grown;
    grown = dir.write("grown", "0123");
    EXPECT_EQ(nox::file::load(grown.c_str(), [] { std::ofstream(grown, std::ios::app) << "45"; }), "0123");
    EXPECT_EQ(nox::file::load(grown.c_str(), [] {}), "012345");
}

// A file whose permissions keep its reader out is there, unreadable.
TEST(FileLoad, ClosedFileIsUnreadable)
{
    TempDir dir;
    auto const closed = dir.write("closed", "text");
    velmor_test::run_unprivileged(dir.path(), [&] {
        fs::permissions(closed, fs::perms::none);
        try {
            nox::file::load(closed.c_str());
            ADD_FAILURE() << "read a closed file";
        } catch (nox::file::LoadFailure const& failure) {
            EXPECT_EQ(failure.what(), "Cannot open file [" + closed.string() + "]: Permission denied");
            EXPECT_EQ(failure.cause(), nox::file::LoadFailure::Cause::unreadable);
        }
    });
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
