#pragma once
// Watches source folders (inotify) for every event that changes a file's
// bytes, times or names. The kernel queues events when they happen and the
// watcher reads them later: each event carries the moments between which it
// happened, the last moment the queue was seen empty before it and the read
// that returned it.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace load_stress {

struct FolderEvent {
    std::int64_t after = 0; // it happened after this
    std::int64_t time = 0;  // and before this (when it was read)
    int folder = 0;
    std::uint32_t mask = 0;
    std::string name;
};

class Watcher {
public:
    explicit Watcher(std::vector<std::string> folders);
    ~Watcher();
    Watcher(Watcher const&) = delete;
    Watcher& operator=(Watcher const&) = delete;

    // Watches until stop().
    void start();
    void stop();

    std::vector<FolderEvent> events() const;
    // A readable description of an event mask.
    static std::string describe(std::uint32_t mask);

private:
    void run();

    std::vector<std::string> folders_;
    int inotify_ = -1;
    std::vector<int> watches_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<FolderEvent> events_;
};

} // namespace load_stress
