#pragma once
// Watches source folders (inotify) for every event that changes a file's
// bytes, times or names, and reads the pair in place (the domain file's
// build id, the companion's build record) whenever a domain file is renamed
// or written into place. It reads the pair under the
// pair's shared lock (the same advisory lock on the folder that loads
// take), so that it sees both files of one build.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace load_stress {

struct FolderEvent {
    std::int64_t time = 0;
    int folder = 0;
    std::uint32_t mask = 0;
    std::string name;
};

// The pair in place at one moment.
struct PairState {
    std::int64_t time = 0;
    int folder = 0;
    bool installed = false; // read after a domain file was renamed into place
    bool readable = false;  // both files read
    std::string domain_id;  // the domain file's build id
    std::string built_for;  // the domain id the companion's record names
    std::string built_from; // the record's options and source stamps
    bool consistent() const { return readable && !domain_id.empty() && domain_id == built_for; }
};

// The pair in `folder` now, read under its shared lock.
PairState read_pair(std::string const& folder);
// A domain file's build id; none when it cannot be read.
std::optional<std::string> read_domain_id(std::string const& domain_file);

class Watcher {
public:
    explicit Watcher(std::vector<std::string> folders);
    ~Watcher();
    Watcher(Watcher const&) = delete;
    Watcher& operator=(Watcher const&) = delete;

    // Takes the pairs in place, then watches until stop().
    void start();
    void stop();

    std::vector<FolderEvent> events() const;
    std::vector<PairState> pairs() const;
    // A readable description of an event mask.
    static std::string describe(std::uint32_t mask);

private:
    void run();

    std::vector<std::string> folders_;
    int inotify_ = -1;
    std::vector<int> watches_;
    std::vector<char> modified_; // per folder: its domain file written since it was last read
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<FolderEvent> events_;
    std::vector<PairState> pairs_;
};

} // namespace load_stress
