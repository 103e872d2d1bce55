#include "compiler/driver/file_guard.hpp"

#include "compiler/driver/build_record.hpp"
#include "compiler/driver/uniq_name.hpp"
#include "core-afst/src/files_store.hpp"
#include "foundation/base64.hpp"
#include "foundation/logger.hpp"
#include "foundation/steady_read.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace nox::compiler {

namespace {

constexpr mode_t owner_only = S_IRUSR | S_IWUSR;
constexpr mode_t default_mode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

[[noreturn]] void throw_errno(char const* what, fs::path const& a, fs::path const& b, int error)
{
    throw fs::filesystem_error(what, a, b, std::error_code(error, std::generic_category()));
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor const&) = delete;
    Descriptor& operator=(Descriptor const&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closes now; the error of close itself (a late write failure) in errno.
    bool close()
    {
        int const fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool write_all(int fd, char const* data, std::size_t size)
{
    while (size > 0) {
        ssize_t const n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// O_NONBLOCK: opening a pipe must fail or return at once instead of waiting
// for its other end; regular files ignore the flag.
int open_target(fs::path const& to, mode_t mode)
{
    return ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, mode);
}

std::atomic<FileStepHook> file_step_hook{nullptr};

// Copies the bytes of the regular file `from` over `to`, overwriting it. A
// `mode` other than 0 is given to the target (a private copy is owner-only).
void copy_contents(fs::path const& from, fs::path const& to, bool private_copy, mode_t mode = 0)
{
    Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat from_status {};
    if (in.get() < 0 || ::fstat(in.get(), &from_status) != 0) {
        throw_errno("cannot copy file", from, to, errno);
    }
    if (!S_ISREG(from_status.st_mode)) {
        throw_errno("cannot copy file", from, to, EINVAL);
    }
    // A file created here gets the mode at once, so there is no moment at which
    // others could open a private copy.
    Descriptor out(open_target(to, private_copy ? owner_only : default_mode));
    struct stat to_status {};
    if (out.get() < 0 || ::fstat(out.get(), &to_status) != 0) {
        throw_errno("cannot copy file", from, to, errno);
    }
    if (!S_ISREG(to_status.st_mode)) {
        throw_errno("cannot copy file", from, to, EINVAL);
    }
    // Truncating a file onto itself would lose it.
    if (to_status.st_dev == from_status.st_dev && to_status.st_ino == from_status.st_ino) {
        throw_errno("cannot copy file", from, to, EEXIST);
    }
    // An existing private target is made owner-only before anything goes into
    // it; any other existing target keeps its permissions.
    mode_t const wanted = private_copy ? owner_only : mode;
    if ((wanted != 0 && ::fchmod(out.get(), wanted) != 0) || ::ftruncate(out.get(), 0) != 0) {
        throw_errno("cannot copy file", from, to, errno);
    }
    char buffer[1 << 16];
    for (;;) {
        ssize_t const n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 || !write_all(out.get(), buffer, static_cast<std::size_t>(n))) {
            throw_errno("cannot copy file", from, to, errno);
        }
        if (n == 0) {
            break;
        }
    }
    if (!out.close()) {
        throw_errno("cannot copy file", from, to, errno);
    }
}

// Writes a new owner-only file; the error of the first failing step.
std::error_code write_private_file(fs::path const& path, std::string const& text, char const* tail)
{
    Descriptor out(open_target(path, owner_only));
    if (out.get() < 0 || ::fchmod(out.get(), owner_only) != 0 || ::ftruncate(out.get(), 0) != 0 ||
        !write_all(out.get(), text.data(), text.size()) ||
        !write_all(out.get(), tail, std::char_traits<char>::length(tail)) || !out.close()) {
        return std::error_code(errno, std::generic_category());
    }
    return {};
}

void work_copy_step()
{
    file_step("work copy");
}

void work_copy_rest_step()
{
    file_step("work copy rest");
}

// Copies the domain file for an incremental build as it stood at one moment
// (steady_read.hpp): a file copied over it, touched or linked meanwhile gives
// no mix of two files, nor the start of one still being written. Raises
// OutputBeingWritten when others wrote it during each read, and
// std::runtime_error when it stayed cut short through the waits.
void copy_steadily(fs::path const& from, fs::path const& to)
{
    constexpr int tries = 8;
    std::optional<SteadyRead> read;
    try {
        read = read_steadily(from, tries, &work_copy_step, &afst::serialization::whole_database_image,
                             when_hooked(&work_copy_rest_step));
    } catch (std::system_error const& error) {
        throw_errno("cannot copy file", from, to, error.code().value());
    }
    if (!read) {
        throw OutputBeingWritten(from.string() + " was written by another during each read of it");
    }
    // Still cut short after the waits: damaged, which a build on the copy
    // would only find out later (the caller builds in full).
    if (!afst::serialization::whole_database_image(read->bytes)) {
        throw std::runtime_error(from.string() + " is cut short (" + std::to_string(read->bytes.size()) +
                                 " bytes, fewer than its header promises)");
    }
    if (auto const error = write_private_file(to, read->bytes, "")) {
        throw_errno("cannot copy file", from, to, error.value());
    }
}

// Removes a file of ours without throwing; a failure is only logged.
void remove_quietly(fs::path const& path) noexcept
{
    try {
        std::error_code error;
        if (fs::exists(path, error) && !fs::remove(path, error) && error) {
            NOX_LOG(wlog::compiler_logger_id, wlog::warning,
                    "Cannot remove the temporary file " << path.string() << ": " << error.message());
        }
    } catch (...) {
        // Logging itself failed (out of memory); the file stays behind.
    }
}

// The file a path names: the target of a symbolic link, else the path itself.
fs::path target_of(fs::path const& path)
{
    std::error_code error;
    if (!fs::is_symlink(path, error)) {
        return path;
    }
    auto const target = fs::canonical(path, error);
    return error ? path : target;
}

// The permission bits of an existing regular file, 0 when there is none. Any
// other kind of file there is refused: a rename would replace it.
mode_t output_mode(fs::path const& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return 0;
        }
        throw_errno("cannot replace file", path, path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        throw_errno("cannot replace file", path, path, EINVAL);
    }
    return status.st_mode & 07777;
}

// A new hidden name in the folder of `path`, so a rename to `path` stays on
// its file system.
fs::path beside(fs::path const& path, std::string const& what)
{
    return path.parent_path() / generate_uniq_name("." + path.filename().string() + "-", "." + what);
}

void rename_file(fs::path const& from, fs::path const& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw_errno("cannot rename file", from, to, errno);
    }
}

} // namespace

OutputPairLock::OutputPairLock(fs::path const& output, Mode mode)
{
    if (output.empty()) {
        return;
    }
    auto const folder = target_of(output).parent_path();
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        return;
    }
    int result = 0;
    do {
        result = ::flock(fd_, mode == Mode::read ? LOCK_SH : LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        release();
    }
}

OutputPairLock::~OutputPairLock()
{
    release();
}

void OutputPairLock::release()
{
    if (fd_ >= 0) {
        // Closing the only descriptor of the open folder drops its lock.
        ::close(fd_);
        fd_ = -1;
    }
}

void set_file_step_hook(FileStepHook hook)
{
    file_step_hook.store(hook);
}

void file_step(char const* name)
{
    if (auto const hook = file_step_hook.load()) {
        hook(name);
    }
}

std::string write_failure(fs::path const& output, std::string const& failure)
{
    if (output.empty()) {
        return failure;
    }
    // Asked after the failure, so a folder that can be written keeps the
    // failure's own words (a full disk).
    fs::path folder = target_of(output).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) {
        return failure;
    }
    int const error = errno;
    if (error != EACCES && error != EPERM && error != EROFS) {
        return failure;
    }
    // A database's message may end in a line feed.
    std::size_t const end = failure.find_last_not_of(" \n");
    return "the domain needs compiling, but its folder \"" + folder.string() +
           "\" cannot be written: " + std::generic_category().message(error) + " (" +
           failure.substr(0, end == std::string::npos ? 0 : end + 1) + ")";
}

StepCall when_hooked(StepCall step)
{
    return file_step_hook.load() != nullptr ? step : nullptr;
}

fs::path companion_path(fs::path const& p)
{
    return fs::path(p.string() + "_inc");
}

FileGuard::FileGuard(fs::path dom) : dom_(std::move(dom)), inc_(companion_path(dom_)) {}

FileGuard::~FileGuard()
{
    for (auto const& path : scratch_) {
        remove_quietly(path);
    }
}

fs::path FileGuard::beside_output(std::string const& what) const
{
    return beside(target_of(dom_), what);
}

bool FileGuard::install(fs::path const& work_dom, fs::path const& work_inc)
{
    domain_in_place_.clear();
    file_step("lock");
    OutputPairLock const lock(dom_, OutputPairLock::Mode::replace);
    auto const dom = target_of(dom_);
    auto const inc = target_of(inc_);
    output_mode(dom);
    bool const had_companion = output_mode(inc) != 0 || fs::exists(inc);
    auto const own = read_build_record(work_inc.string());
    if (had_companion && own) {
        auto const installed = read_build_record(inc.string(), CopyInProgress::take_as_is);
        // The pair in place is the domain this build made (overlapping builds
        // of unchanged sources): replacing it would only make the loads that
        // answered it compile again.
        if (keep_same_ && installed && same_build(*installed, *own) &&
            read_domain_id(dom.string(), CopyInProgress::take_as_is) == installed->domain) {
            NOX_LOG(wlog::compiler_logger_id, wlog::debug, "Kept the same domain " << installed->domain);
            domain_in_place_ = installed->domain;
            return true;
        }
        // Two builds of one output that overlap may finish in either order:
        // the one that read the sources earlier must not replace what the
        // other made of later sources (others would load the earlier rules
        // while the sources hold the later ones).
        if (installed && built_from_newer_sources(*installed, *own)) {
            NOX_LOG(wlog::compiler_logger_id, wlog::debug, "Gave way to " << installed->domain << ", of later sources");
            return false;
        }
    }
    // Sources changed since the build read them (an edit and back, which a
    // build finding the output current does not record): its output would
    // hold what the sources no longer say.
    if (source_check_ && !source_check_()) {
        NOX_LOG(wlog::compiler_logger_id, wlog::debug, "Gave way: the sources changed since they were read");
        return false;
    }
    NOX_LOG(wlog::compiler_logger_id, wlog::debug,
            "Replacing " << dom.string()
                         << (!had_companion ? " (no companion)"
                             : !own         ? " (no record of its own)"
                                            : "")
                         << (keep_same_ ? "" : " (asked to replace)"));
    // The earlier companion stays reachable under a second name until the
    // domain file is in place, so a failing rename can put it back.
    fs::path backup;
    if (had_companion) {
        backup = beside(inc, "old");
        scratch_.push_back(backup);
        file_step("link");
        if (::link(inc.c_str(), backup.c_str()) != 0) {
            copy_contents(inc, backup, false);
        }
    }
    file_step("rename companion");
    rename_file(work_inc, inc);
    try {
        file_step("rename domain");
        rename_file(work_dom, dom);
    } catch (...) {
        if (had_companion) {
            ::rename(backup.c_str(), inc.c_str());
        } else {
            ::unlink(inc.c_str());
        }
        throw;
    }
    domain_in_place_ = own ? own->domain : std::string();
    return true;
}

OriginalFileGuard::OriginalFileGuard(fs::path dom)
    : FileGuard(std::move(dom)), work_on_(beside_output("work")), work_inc_(companion_path(work_on_))
{
    scratch_ = {work_on_, work_inc_};
}

bool OriginalFileGuard::save()
{
    return install(work_on_, work_inc_);
}

TempFileGuard::TempFileGuard(fs::path dom)
    : FileGuard(std::move(dom)), work_on_(fs::temp_directory_path() / generate_uniq_name("mdc-", ".dom")),
      work_inc_(companion_path(work_on_))
{
    try {
        copy_steadily(dom_, work_on_);
        if (fs::exists(inc_)) {
            copy_steadily(inc_, work_inc_);
        }
    } catch (...) {
        remove_quietly(work_on_);
        remove_quietly(work_inc_);
        throw;
    }
}

bool TempFileGuard::save()
{
    auto const staged_dom = beside_output("work");
    auto const staged_inc = companion_path(staged_dom);
    scratch_.push_back(staged_dom);
    scratch_.push_back(staged_inc);
    file_step("copy");
    copy_contents(work_on_, staged_dom, false, output_mode(target_of(dom_)));
    copy_contents(work_inc_, staged_inc, false, output_mode(target_of(inc_)));
    return install(staged_dom, staged_inc);
}

TempFileGuard::~TempFileGuard()
{
    remove_quietly(work_on_);
    remove_quietly(work_inc_);
}

QelCachFiles::~QelCachFiles()
{
    for (auto const& file : files_) {
        remove_quietly(file);
    }
}

std::string QelCachFiles::add_qel(std::string const& text)
{
    std::string path = (fs::temp_directory_path() / generate_uniq_name("tmp-qel-", ".qel")).string();
    files_.insert(path);
    if (auto const error = write_private_file(path, text, "\n")) {
        NOX_LOG(wlog::compiler_logger_id, wlog::error,
                "Cannot write the temporary source " << path << ": " << error.message());
    }
    return path;
}

std::string QelCachFiles::add_base64(std::string const& text)
{
    return add_qel(nox::string::base64::decode(text));
}

} // namespace nox::compiler
