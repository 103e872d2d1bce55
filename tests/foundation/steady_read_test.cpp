#include "foundation/steady_read.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <limits>
#include <thread>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// What the read does between a try's status and its bytes: the change of the
// case, made on the first `times` tries.
struct Between {
    std::function<void()> change;
    int times = 1;
    int calls = 0;

    static Between*& current()
    {
        static Between* between = nullptr;
        return between;
    }
    static void call()
    {
        Between& self = *current();
        if (self.calls++ < self.times) {
            self.change();
        }
    }
};

void write(fs::path const& file, std::string const& text)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

// A change of the file, of its bytes or of its status alone, during a read
// makes the read again; the bytes answered are one state of the file, with
// that state's status.
TEST(SteadyRead, AReadDuringWhichTheFileChangedIsMadeAgain)
{
    velmor_test::TempDir dir;
    fs::path const file = dir.path() / "domain.dom";
    struct Case {
        char const* title;
        std::function<void()> change;
        char const* after;
    };
    Case const cases[] = {
        {"written in place", [&] { write(file, "later, longer bytes"); }, "later, longer bytes"},
        {"the same bytes written in place", [&] { write(file, "first bytes"); }, "first bytes"},
        {"touched", [&] { ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0); }, "first bytes"},
        {"chmod-ed", [&] { fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add); }, "first bytes"},
        {"linked and unlinked",
         [&] {
             fs::create_hard_link(file, dir.path() / "link");
             fs::remove(dir.path() / "link");
         },
         "first bytes"},
        {"grown", [&] { std::ofstream(file, std::ios::binary | std::ios::app) << " and more"; },
         "first bytes and more"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        write(file, "first bytes");
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        Between between{c.change};
        Between::current() = &between;
        auto const read = nox::read_steadily(file, 3, &Between::call);
        Between::current() = nullptr;
        ASSERT_TRUE(read);
        EXPECT_EQ(between.calls, 2) << "read once more";
        EXPECT_EQ(read->bytes, c.after);
        EXPECT_EQ(read->stamp, nox::regular_file_stamp(file));
    }
}

// A file renamed over the path during the read leaves the file read as it
// was: its own bytes, read again once (it lost its name, which changed its
// status), with the status it has now.
TEST(SteadyRead, AFileRenamedOverThePathLeavesTheOneRead)
{
    velmor_test::TempDir dir;
    fs::path const file = dir.path() / "domain.dom";
    write(file, "first bytes");
    Between between{[&] {
        write(dir.path() / "other", "other bytes");
        fs::rename(dir.path() / "other", file);
    }};
    Between::current() = &between;
    auto const read = nox::read_steadily(file, 3, &Between::call);
    Between::current() = nullptr;
    ASSERT_TRUE(read);
    EXPECT_EQ(between.calls, 2);
    EXPECT_EQ(read->bytes, "first bytes");
    EXPECT_NE(read->stamp, nox::regular_file_stamp(file));
}

// Bounded: a file written during every try is no state to answer, one
// only touched during each is read twice; a file that cannot be read is an
// error.
TEST(SteadyRead, AFileChangedDuringEveryTryOrUnreadableGivesNoBytes)
{
    velmor_test::TempDir dir;
    fs::path const file = dir.path() / "domain.dom";
    write(file, "first bytes");
    int version = 0;
    Between between{[&] { write(file, "version " + std::to_string(++version)); }, 100};
    Between::current() = &between;
    EXPECT_FALSE(nox::read_steadily(file, 4, &Between::call));
    Between::current() = nullptr;
    EXPECT_EQ(between.calls, 4);

    // Touched during every try: the same bytes twice in a row are one
    // state of it.
    Between touched{[&] { ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0); }, 100};
    Between::current() = &touched;
    auto const read = nox::read_steadily(file, 4, &Between::call);
    Between::current() = nullptr;
    ASSERT_TRUE(read);
    EXPECT_EQ(touched.calls, 2);
    EXPECT_EQ(read->bytes, "version 4");

    EXPECT_THROW(nox::read_steadily(dir.path() / "missing", 4), std::system_error);
    EXPECT_THROW(nox::read_steadily(dir.path(), 4), std::system_error);
    write(dir.path() / "empty", "");
    auto const empty = nox::read_steadily(dir.path() / "empty", 4);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->bytes, "");
}

// A file caught while others write it (its bytes not whole) is read again a
// while later; one that stays so, unchanged, for the settle time is answered
// as it is, by each read.
TEST(SteadyRead, AFileCaughtWhileWrittenIsReadOnceWhole)
{
    velmor_test::TempDir dir;
    fs::path const file = dir.path() / "domain.dom";
    auto const whole = [](std::string const& bytes) { return !bytes.empty() && bytes.back() == '.'; };
    write(file, "a file being wri");
    Between finishing{[&] { write(file, "a file being written."); }, 1};
    Between::current() = &finishing;
    auto const finished = nox::read_steadily(file, 8, &Between::call, +whole);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->bytes, "a file being written.");
    EXPECT_EQ(finishing.calls, 2);

    write(file, "a file cut sho");
    Between nothing{[] {}, 0};
    Between::current() = &nothing;
    auto const cut = nox::read_steadily(file, 4, &Between::call, +whole);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->bytes, "a file cut sho");
    EXPECT_GT(nothing.calls, 4) << "the reads while it was waited for are no tries";
    Between again{[] {}, 0};
    Between::current() = &again;
    auto const settled = nox::read_steadily(file, 4, &Between::call, +whole);
    Between::current() = nullptr;
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->bytes, "a file cut sho");
    EXPECT_GT(again.calls, 1) << "each read waits for the file on its own";
}

// Bounded: a file that stays cut but changes all the while (a copy that
// goes on) is waited for up to the longest wait, then gives no bytes.
TEST(SteadyRead, AFileStillBeingWrittenAtTheLongestWaitGivesNoBytes)
{
    velmor_test::TempDir dir;
    fs::path const file = dir.path() / "domain.dom";
    auto const whole = [](std::string const& bytes) { return !bytes.empty() && bytes.back() == '.'; };
    write(file, "a file being wri");
    int version = 0;
    Between growing{[&] { write(file, "a file being written, version " + std::to_string(++version)); },
                    std::numeric_limits<int>::max()};
    Between::current() = &growing;
    EXPECT_FALSE(nox::read_steadily(file, 4, &Between::call, +whole));
    Between::current() = nullptr;
    EXPECT_GT(growing.calls, 4);
}

// A file read by its name is waited for alike: one emptied as a copy
// begins is read once the copy ended a while later (here, in a thread of
// its own); one left empty is read as it is once it settled.
TEST(SteadyRead, AFileReadByItsNameIsWaitedForWhileWritten)
{
    velmor_test::TempDir dir;
    fs::path const file = dir.path() / "domain.dom_inc";
    auto const whole = [](char const* name) {
        std::ifstream in(name, std::ios::binary);
        std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return !bytes.empty() && bytes.back() == '.';
    };
    auto const read = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    write(file, "");
    std::thread copy([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        write(file, "the record.");
    });
    EXPECT_EQ(nox::read_by_name_steadily(file, 4, read, +whole), "the record.");
    copy.join();

    write(file, "");
    EXPECT_EQ(nox::read_by_name_steadily(file, 4, read, +whole), "");
}
