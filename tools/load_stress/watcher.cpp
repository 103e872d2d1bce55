/*
 * Collects inotify events for a list of folders on a background thread and hands out copies of
 * them. start() opens the queue, adds the watches and launches run(), which reads in batches until
 * stop_ is set and the queue is drained; stop() joins that thread and closes the descriptor.
 * events() may be called while run() is appending, since both take mutex_.
 */
#include "watcher.hpp"

#include "common.hpp"

#include <limits.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace load_stress {

namespace {

constexpr std::uint32_t written_mask =
    IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB | IN_CLOSE_WRITE;

} // namespace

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
    for (std::string const& folder : folders_) {
        int const watch = ::inotify_add_watch(inotify_, folder.c_str(), written_mask);
        if (watch < 0) {
            throw std::runtime_error("cannot watch " + folder);
        }
        watches_.push_back(watch);
    }
    // Started last, so watches_ is complete before run() reads it without a lock. If a watch fails
    // above, the descriptor stays in inotify_ for stop() to close.
    thread_ = std::thread([this] { run(); });
}

void Watcher::stop()
{
    stop_ = true;
    // Joined before the close, because run() uses the descriptor until its last read. A second
    // call finds nothing to join and inotify_ at -1.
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
    // A read that returns less than this took every event queued when it
    // began: those read next happened after that.
    constexpr std::size_t full = sizeof buffer - sizeof(inotify_event) - NAME_MAX - 1;
    std::int64_t empty_at = now_ns();
    // Once asked to stop, what is queued is still read.
    for (bool last = false;;) {
        std::int64_t const before = now_ns();
        ssize_t const n = ::read(inotify_, buffer, sizeof buffer);
        std::int64_t const read_at = now_ns();
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN) {
                return;
            }
            empty_at = before;
            if (last) {
                return;
            }
            // Sampled after an empty read, so one more drain follows the request and catches
            // events queued between that read and stop().
            last = stop_.load();
            // Short waits: an event read after one happened after its start.
            pollfd wait{inotify_, POLLIN, 0};
            ::poll(&wait, 1, 5);
            continue;
        }
        std::vector<FolderEvent> read;
        for (ssize_t at = 0; at < n;) {
            auto const* event = reinterpret_cast<inotify_event const*>(buffer + at);
            // Records vary in length: a header, then len bytes of null-padded name, with len 0
            // when the event concerns the watched folder itself.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            FolderEvent seen;
            seen.after = empty_at;
            seen.time = read_at;
            seen.mask = event->mask;
            seen.name = event->len > 0 ? std::string(event->name) : std::string();
            for (std::size_t i = 0; i < watches_.size(); ++i) {
                // Positions in watches_ match those in folders_, so the index identifies the
                // folder.
                if (watches_[i] == event->wd) {
                    seen.folder = static_cast<int>(i);
                }
            }
            read.push_back(std::move(seen));
        }
        // With a 16-byte header and NAME_MAX at 255, full is 65536 - 16 - 255 - 1 = 65264. A
        // longer read may have stopped for lack of room, so empty_at keeps its older value and the
        // next batch gets a wider bound.
        if (static_cast<std::size_t>(n) < full) {
            empty_at = before;
        }
        std::lock_guard<std::mutex> const lock(mutex_);
        events_.insert(events_.end(), read.begin(), read.end());
    }
}

std::vector<FolderEvent> Watcher::events() const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    return events_;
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
