#include "foundation/file.hpp"

#include "foundation/file_stamp.hpp"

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

// What a file that is not a regular one is, as the refusal names it.
char const* kind_of(mode_t mode)
{
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    return "of another kind";
}

[[noreturn]] void not_regular(char const* path, mode_t mode)
{
    std::string const reason = std::string("it is not a regular file (") + kind_of(mode) + ")";
    fail("Cannot open file", path, reason.c_str(), LoadFailure::Cause::unreadable);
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

// The failure of a read that ended at `filled`, before the `size` bytes the
// file had when it was opened (`opened`, its status then). A file saved in
// place (truncated, then written) changed its status meanwhile: it was cut,
// and is whole again a moment later. One whose status stayed as it was is
// no file being rewritten but one that always ends there (a link to a
// kernel attribute file, a network or FUSE file system whose sizes lie):
// reading it again would end there again. On a clock coarser than a save,
// a file truncated and written again to its size keeps its times, but not
// the bytes after `filled`, which one more read finds.
[[noreturn]] void ended_short(int fd, char const* path, FileStamp const& opened, std::size_t filled, std::size_t size)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        fail("Cannot read file", path, errno, LoadFailure::Cause::unreadable);
    }
    char byte = 0;
    ssize_t more = 0;
    do {
        more = ::pread(fd, &byte, 1, static_cast<off_t>(filled));
    } while (more < 0 && errno == EINTR);
    if (file_stamp_of(status) != opened || more > 0) {
        fail("Cannot read file", path, "it was cut short while it was read", LoadFailure::Cause::cut);
    }
    std::string const reason =
        "it ended after " + std::to_string(filled) + " of its " + std::to_string(size) + " bytes";
    fail("Cannot read file", path, reason.c_str(), LoadFailure::Cause::unreadable);
}

} // namespace

std::string load(char const* path, void (*amid)())
{
    // Without waiting: a FIFO put in a file's place would hold the open
    // until a writer came, for ever where none does. It is refused below,
    // as is anything else that is no regular file, and a terminal there is
    // never made the process's own. The flag changes nothing of the reads
    // of a regular file (nor of the domain file's, read so too).
    int const fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        int const error = errno;
        // A socket does not open at all (ENXIO): said what it is.
        if (struct stat status{}; error == ENXIO && ::stat(path, &status) == 0 && S_ISSOCK(status.st_mode)) {
            not_regular(path, status.st_mode);
        }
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
    if (!S_ISREG(status.st_mode)) {
        not_regular(path, status.st_mode);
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
    filled = read_into(fd, path, data, filled, data.size());
    if (filled != data.size()) {
        ended_short(fd, path, file_stamp_of(status), filled, data.size());
    }
    return data;
}

} // namespace nox::file
