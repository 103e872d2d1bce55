#include "foundation/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nox::file {

namespace {

[[noreturn]] void fail(char const* what, char const* path, char const* reason, LoadFailure::Cause cause)
{
    std::ostringstream message;
    message << what << " [" << path << "]: " << reason;
    throw LoadFailure(message, cause);
}

// `error` is the errno of the call that failed, taken before any other call
// (a status of the path, say) can overwrite it.
[[noreturn]] void fail(char const* what, char const* path, int error, LoadFailure::Cause cause)
{
    fail(what, path, std::strerror(error), cause);
}

// Reads from offset `filled` into `data` until it is full or the file ends;
// where the bytes end.
std::size_t read_into(int fd, char const* path, std::string& data, std::size_t filled, std::size_t end)
{
    while (filled < end) {
        ssize_t const n = ::pread(fd, data.data() + filled, end - filled, static_cast<off_t>(filled));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fail("Cannot read file", path, errno, LoadFailure::Cause::unreadable);
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    return filled;
}

} // namespace

std::string load(char const* path, void (*amid)())
{
    int const fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int const error = errno;
        fail("Cannot open file", path, error,
             error == ENOENT ? LoadFailure::Cause::missing : LoadFailure::Cause::unreadable);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } const closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        fail("Cannot open file", path, errno, LoadFailure::Cause::unreadable);
    }
    // A folder opens on Linux; refuse it rather than read garbage.
    if (S_ISDIR(status.st_mode)) {
        fail("Cannot open file", path, EISDIR, LoadFailure::Cause::unreadable);
    }
    off_t const size = ::lseek(fd, 0, SEEK_END);
    if (size < 0) {
        int const error = errno;
        fail("Cannot determine the size of file", path, error, LoadFailure::Cause::unreadable);
    }
    std::string data(static_cast<std::size_t>(size), '\0');
    std::size_t filled = 0;
    if (amid != nullptr) {
        filled = read_into(fd, path, data, 0, data.size() / 2);
        amid();
    }
    if (read_into(fd, path, data, filled, data.size()) != data.size()) {
        fail("Cannot read file", path, "it was cut short while it was read", LoadFailure::Cause::cut);
    }
    return data;
}

} // namespace nox::file
