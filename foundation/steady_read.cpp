#include "foundation/steady_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace nox {

namespace {

[[noreturn]] void fail(std::filesystem::path const& path, int error)
{
    throw std::system_error(error, std::generic_category(), "cannot read " + path.string());
}

FileStamp status_of(int fd, std::filesystem::path const& path)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        fail(path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        fail(path, EINVAL);
    }
    return file_stamp_of(status);
}

// Reads bytes from offset `filled` of the file into `bytes` until it is full
// or the file ends; where they end.
std::size_t read_into(int fd, std::filesystem::path const& path, std::string& bytes, std::size_t filled)
{
    while (filled < bytes.size()) {
        ssize_t const n = ::pread(fd, bytes.data() + filled, bytes.size() - filled, static_cast<off_t>(filled));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fail(path, errno);
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    return filled;
}

// Reads to the end of the file (which may have grown since its status was
// taken) into `bytes`, sized from `expected`. With `amid`, the first half
// is read on its own and `amid` called before the rest.
void read_all(int fd, std::filesystem::path const& path, std::uint64_t expected, std::string& bytes, void (*amid)())
{
    std::size_t filled = 0;
    if (amid != nullptr) {
        bytes.resize(static_cast<std::size_t>(expected / 2));
        filled = read_into(fd, path, bytes, 0);
        amid();
    }
    bytes.resize(static_cast<std::size_t>(expected) + 1);
    while ((filled = read_into(fd, path, bytes, filled)) == bytes.size()) {
        bytes.resize(bytes.size() * 2);
    }
    bytes.resize(filled);
}

// The longest pause between two looks: a copy that ends is seen soon after.
constexpr std::chrono::milliseconds longest_pause{250};

} // namespace

bool CopyWait::look_again(std::optional<FileStamp> const& state, bool same_as_before)
{
    auto const now = Clock::now();
    if (!looked_) {
        looked_ = true;
        started_ = now;
    }
    bool const unchanged = state && last_ && *state == *last_ && same_as_before;
    if (!unchanged) {
        unchanged_since_ = now;
    }
    last_ = state;
    if (unchanged && now - unchanged_since_ >= settle_time) {
        settled_ = true;
        over_ = true;
        return false;
    }
    if (now - started_ >= longest_wait) {
        over_ = true;
        return false;
    }
    std::this_thread::sleep_for(pause_);
    pause_ = std::min(pause_ * 2, longest_pause);
    return true;
}

std::optional<SteadyRead> read_steadily(std::filesystem::path const& path, int tries, void (*between)(),
                                        bool (*whole)(std::string const&), void (*amid)())
{
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        fail(path, errno);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } const closer{fd};
    SteadyRead read;
    std::string previous;
    CopyWait wait;
    for (int attempt = 0; attempt < tries;) {
        FileStamp const before = status_of(fd, path);
        if (between != nullptr) {
            between();
        }
        previous.swap(read.bytes);
        read_all(fd, path, before.size, read.bytes, amid);
        read.stamp = status_of(fd, path);
        bool const again = read.bytes == previous;
        bool const steady = read.stamp == before && read.bytes.size() == before.size;
        if (whole != nullptr && !whole(read.bytes)) {
            // Caught while others write it (cp truncates, then writes): a
            // while later it is whole, or it stays as it is, then as read.
            // A look while others write it is no try.
            if (wait.look_again(steady ? std::optional<FileStamp>(read.stamp) : std::nullopt, again)) {
                continue;
            }
            if (wait.settled() && steady) {
                return read;
            }
            return std::nullopt;
        }
        ++attempt;
        if (steady) {
            return read;
        }
        // A file touched, chmod-ed or linked again and again gives the same
        // bytes each time: two reads in a row that agree are one state of
        // it, however often its status changes.
        if (attempt > 1 && again && read.bytes.size() == read.stamp.size) {
            return read;
        }
    }
    return std::nullopt;
}

} // namespace nox
