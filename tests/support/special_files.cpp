/*
 * Provides unusual files for tests of reading code: a regular file that yields fewer bytes than
 * its status reports, a FIFO and a socket. A background writer can release a reader that is stuck
 * opening a FIFO.
 */
#include "support/special_files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

namespace velmor_test {

namespace fs = std::filesystem;

std::optional<ShortFile> file_shorter_than_its_size()
{
    // Attributes that hold still while a test reads them.
    for (char const* path : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/devices/system/cpu/online",
                             "/sys/devices/system/cpu/possible", "/sys/kernel/profiling"}) {
        // The keyword is needed because stat also names the function called on the next line.
        struct stat status {};
        if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad() || text.size() >= static_cast<std::uintmax_t>(status.st_size)) {
            continue;
        }
        // For example, a status size of 4096 and a read of "0-7\n" give read = 4 and size = 4096.
        return ShortFile{path, text.size(), static_cast<std::uintmax_t>(status.st_size)};
    }
    return std::nullopt;
}

std::string ShortFile::ended() const
{
    return "it ended after " + std::to_string(read) + " of its " + std::to_string(size) + " bytes";
}

// The assertion returns from this function only, so the caller goes on after a failure unless it
// checks for one. An existing path fails too.
void make_fifo(fs::path const& path)
{
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path << ": " << std::strerror(errno);
}

void make_socket(fs::path const& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, to leave room for the terminating null that strcpy writes.
    ASSERT_LT(path.string().size(), sizeof(address.sun_path)) << path;
    std::strcpy(address.sun_path, path.c_str());
    int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    int const bound = ::bind(fd, reinterpret_cast<sockaddr const*>(&address), sizeof(address));
    // Saved before close, which may change errno. Asserting after the close releases the
    // descriptor on failure too.
    int const error = errno;
    ::close(fd);
    ASSERT_EQ(bound, 0) << path << ": " << std::strerror(error);
}

struct LateFifoWriter::State {
    fs::path path;
    std::mutex mutex;
    std::condition_variable stop;
    // Guarded by the mutex; tells the thread to end.
    bool stopped = false;
    std::thread thread;
};

LateFifoWriter::LateFifoWriter(fs::path path) : state_(std::make_unique<State>())
{
    state_->path = std::move(path);
    // The path must be set before the thread starts. The raw pointer stays valid because the
    // destructor joins the thread before the state is freed.
    state_->thread = std::thread([state = state_.get()] {
        std::unique_lock<std::mutex> lock(state->mutex);
        // No measure of speed: only a read that waits for ever meets it.
        if (state->stop.wait_for(lock, std::chrono::minutes(1), [&] { return state->stopped; })) {
            return;
        }
        // Waiting releases the mutex, so the destructor can set the flag between attempts. An
        // attempt that fails is simply repeated about 10 ms later.
        while (!state->stop.wait_for(lock, std::chrono::milliseconds(10), [&] { return state->stopped; })) {
            // Opens only while a reader waits (none: ENXIO).
            int const fd = ::open(state->path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            // A successful open has already released the reader; closing without writing lets it
            // see the end of the file.
            if (fd >= 0) {
                ::close(fd);
            }
        }
    });
}

LateFifoWriter::~LateFifoWriter()
{
    {
        std::lock_guard<std::mutex> const lock(state_->mutex);
        state_->stopped = true;
    }
    state_->stop.notify_all();
    state_->thread.join();
}

} // namespace velmor_test
