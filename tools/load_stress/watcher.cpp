#include "watcher.hpp"

#include "common.hpp"

#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace load_stress {

namespace {

constexpr std::uint32_t written_mask =
    IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB | IN_CLOSE_WRITE;

// The DATA of row `key` of the FILES table, opened so that reading creates
// and locks nothing (the file is replaced by renames, not written in place,
// and is read under the pair's lock).
std::optional<std::string> read_row(std::string const& file, char const* key)
{
    if (::access(file.c_str(), F_OK) != 0) {
        return std::nullopt;
    }
    sqlite3* db = nullptr;
    std::string const uri = "file:" + file + "?immutable=1";
    std::optional<std::string> row;
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT DATA FROM FILES WHERE URI = ?1", -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC);
            int const step = sqlite3_step(statement);
            if (step == SQLITE_ROW) {
                auto const* bytes = static_cast<char const*>(sqlite3_column_blob(statement, 0));
                row = std::string(bytes == nullptr ? "" : bytes,
                                  static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
            } else if (step == SQLITE_DONE) {
                row = std::string();
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return row;
}

} // namespace

std::optional<std::string> read_domain_id(std::string const& domain_file)
{
    return read_row(domain_file, "build_id");
}

PairState read_pair(std::string const& folder)
{
    PairState state;
    state.time = now_ns();
    int const fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {}
    }
    auto const id = read_domain_id(folder + "/domain.dom");
    auto const record = read_row(folder + "/domain.dom_inc", "uniq_build_record");
    if (fd >= 0) {
        ::close(fd);
    }
    if (!id || !record) {
        return state;
    }
    state.domain_id = *id;
    try {
        auto const data = nlohmann::json::parse(*record);
        state.built_from = data.at("options").get<std::string>() + " " + data.at("sources").dump();
        if (auto const domain = data.find("domain"); domain != data.end()) {
            state.built_for = domain->get<std::string>();
        }
        state.readable = true;
    } catch (std::exception const&) {
        state.readable = false;
    }
    return state;
}

Watcher::Watcher(std::vector<std::string> folders) : folders_(std::move(folders)) {}

Watcher::~Watcher()
{
    stop();
}

void Watcher::start()
{
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) {
        throw std::runtime_error("inotify_init1 failed");
    }
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        int const watch = ::inotify_add_watch(inotify_, folders_[i].c_str(), written_mask);
        if (watch < 0) {
            throw std::runtime_error("cannot watch " + folders_[i]);
        }
        watches_.push_back(watch);
        modified_.push_back(0);
        PairState state = read_pair(folders_[i]);
        state.folder = static_cast<int>(i);
        pairs_.push_back(state);
    }
    thread_ = std::thread([this] { run(); });
}

void Watcher::stop()
{
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (inotify_ >= 0) {
        ::close(inotify_);
        inotify_ = -1;
    }
}

void Watcher::run()
{
    alignas(inotify_event) char buffer[64 * 1024];
    // Once asked to stop, what is queued is still read.
    for (bool last = false;;) {
        pollfd wait{inotify_, POLLIN, 0};
        int const ready = ::poll(&wait, 1, 50);
        std::int64_t const time = now_ns();
        if (ready > 0) {
            ssize_t const n = ::read(inotify_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                auto const* event = reinterpret_cast<inotify_event const*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                FolderEvent seen;
                seen.time = time;
                seen.mask = event->mask;
                seen.name = event->len > 0 ? std::string(event->name) : std::string();
                for (std::size_t i = 0; i < watches_.size(); ++i) {
                    if (watches_[i] == event->wd) {
                        seen.folder = static_cast<int>(i);
                    }
                }
                // Only the domain file: a companion's rename is followed by the
                // domain file's under the same lock.
                bool const pair_file = seen.name == "domain.dom";
                bool const installed = pair_file && (event->mask & IN_MOVED_TO) != 0;
                // A domain file copied over in place; loads open it for
                // writing too, and close it unwritten.
                char& modified = modified_[static_cast<std::size_t>(seen.folder)];
                bool const rewritten = pair_file && (event->mask & IN_CLOSE_WRITE) != 0 && modified != 0;
                if (pair_file && (event->mask & IN_MODIFY) != 0) {
                    modified = 1;
                }
                {
                    std::lock_guard<std::mutex> const lock(mutex_);
                    events_.push_back(seen);
                }
                if (installed || rewritten) {
                    modified = 0;
                    PairState state = read_pair(folders_[static_cast<std::size_t>(seen.folder)]);
                    state.folder = seen.folder;
                    state.installed = installed;
                    std::lock_guard<std::mutex> const lock(mutex_);
                    pairs_.push_back(state);
                }
            }
            continue;
        }
        if (last) {
            return;
        }
        last = stop_.load();
    }
}

std::vector<FolderEvent> Watcher::events() const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    return events_;
}

std::vector<PairState> Watcher::pairs() const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    return pairs_;
}

std::string Watcher::describe(std::uint32_t mask)
{
    std::string text;
    for (auto const& [bit, name] :
         std::vector<std::pair<std::uint32_t, char const*>>{{IN_CREATE, "CREATE"},
                                                            {IN_MODIFY, "MODIFY"},
                                                            {IN_MOVED_TO, "MOVED_TO"},
                                                            {IN_MOVED_FROM, "MOVED_FROM"},
                                                            {IN_DELETE, "DELETE"},
                                                            {IN_ATTRIB, "ATTRIB"},
                                                            {IN_CLOSE_WRITE, "CLOSE_WRITE"}}) {
        if ((mask & bit) != 0) {
            text += (text.empty() ? "" : "|") + std::string(name);
        }
    }
    return text.empty() ? "OTHER" : text;
}

} // namespace load_stress
