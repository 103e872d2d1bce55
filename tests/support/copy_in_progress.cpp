/*
 * Offers two ways to have a file half copied while other code reads it. CopyInProgress cuts the
 * file to its first half and appends the rest from a hook, at a chosen read, which makes the
 * moment exact. SlowCopy leaves the rest to a forked process that waits for a signal or a time
 * limit. The hook's state is one record for the whole program, so only one CopyInProgress can be
 * active at a time.
 */
#include "support/copy_in_progress.hpp"

#include "compiler/driver/file_guard.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>

namespace velmor_test {

namespace {

// The hook is a plain function: its state lives here.
struct Copy {
    std::filesystem::path file;
    std::string rest;
    int ends_at = 0;
    int reads = 0;
};
Copy copy;

void step(std::string const& name)
{
    // Only reads of a domain are counted, since the name is tested first. With `ends_at` 3 the
    // third read completes the file; with 0 none does, as the count starts at 1.
    if (name != "read domain" || ++copy.reads != copy.ends_at) {
        return;
    }
    std::ofstream(copy.file, std::ios::binary | std::ios::app) << copy.rest;
}

} // namespace

CopyInProgress::CopyInProgress(std::filesystem::path file, int ends_at)
{
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_GT(bytes.size(), 200U) << "no database of more than a header: " << file;
    std::size_t const half = bytes.size() / 2;
    // The temporary stream closes at the end of the statement, so the shortened file is on disk
    // before the hook is set. Of 1001 bytes, 500 stay and 501 wait in the record.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes.substr(0, half);
    copy = Copy{std::move(file), bytes.substr(half), ends_at, 0};
    nox::compiler::set_file_step_hook(&step);
}

CopyInProgress::~CopyInProgress()
{
    // Only the hook is removed: if the chosen read never came, the file stays cut.
    nox::compiler::set_file_step_hook(nullptr);
}

int CopyInProgress::reads() const
{
    return copy.reads;
}

namespace {

void write_all(int fd, char const* data, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
        ssize_t const n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

SlowCopy::SlowCopy(std::filesystem::path const& file, std::string const& bytes, std::size_t at_once,
                   std::chrono::milliseconds later)
{
    int const fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    EXPECT_GE(fd, 0) << "cannot open " << file;
    if (fd < 0) {
        return;
    }
    at_once = std::min(at_once, bytes.size());
    write_all(fd, bytes.data(), at_once);
    // A socket pair rather than a pipe: telling a writer that has ended
    // raises no SIGPIPE (MSG_NOSIGNAL).
    int now[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, now) != 0) {
        ADD_FAILURE() << "no socket pair for the copy over " << file;
        write_all(fd, bytes.data() + at_once, bytes.size() - at_once);
        ::close(fd);
        return;
    }
    pid_t const writer = ::fork();
    // The child inherits the file descriptor with its offset, so its writes continue right after
    // the first part. It closes its copy of the parent's end so that the parent's closing it is
    // noticed too.
    if (writer == 0) {
        ::close(now[1]);
        // Until told, or until `later` has passed (poll, interrupted, is
        // asked again for what is left of it).
        timespec start{};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            timespec at{};
            ::clock_gettime(CLOCK_MONOTONIC, &at);
            // The nanosecond part may be negative and still comes out right: from 1.9 s to 2.1 s
            // gives 1000 - 800 = 200 ms.
            long long const passed = (at.tv_sec - start.tv_sec) * 1000LL + (at.tv_nsec - start.tv_nsec) / 1000000;
            long long const left = later.count() - passed;
            pollfd told{now[0], POLLIN, 0};
            // A byte, a closed socket and a timeout all end the wait; only an interrupted poll
            // repeats it.
            if (left <= 0 || ::poll(&told, 1, static_cast<int>(left)) != -1 || errno != EINTR) {
                break;
            }
        }
        constexpr std::size_t piece = 128 * 1024;
        for (std::size_t done = at_once; done < bytes.size(); done += piece) {
            write_all(fd, bytes.data() + done, std::min(piece, bytes.size() - done));
        }
        ::_exit(0);
    }
    ::close(now[0]);
    ::close(fd);
    if (writer < 0) {
        ADD_FAILURE() << "no process for the copy over " << file;
        ::close(now[1]);
        return;
    }
    writer_ = writer;
    now_ = now[1];
}

SlowCopy::~SlowCopy()
{
    finish();
}

void SlowCopy::finish()
{
    // Makes a second call harmless, such as the destructor's after an explicit one.
    if (writer_ < 0) {
        return;
    }
    char const byte = 'n';
    // The result is ignored because the writer may already have finished on its time limit.
    [[maybe_unused]] ssize_t const told = ::send(now_, &byte, 1, MSG_NOSIGNAL);
    ::close(now_);
    int status = 0;
    // Once the child has been reaped, it writes no more to the file.
    while (::waitpid(writer_, &status, 0) < 0 && errno == EINTR) {}
    writer_ = -1;
    now_ = -1;
}

} // namespace velmor_test
