#pragma once
// Read-only objects loaded from files, shared by every engine of the process
// that loads the same version of the same files: a language's networks,
// tagger tables and tokenizer rules are then held once, however many engines
// use them.
//
// A registry holds weak pointers only. An object lives as long as some engine
// (or document) keeps it; dropping it in one engine, by a purge or a reload,
// drops that engine's share and nothing else. A file that changed on disk has
// another version and is loaded anew, while holders of the older object keep
// theirs. The registry never owns an object and its holders never call back
// into it, so objects may outlive it at the end of the process.

#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nox {

// What tells one version of a file from another: the path text, the file's
// device and inode (a file replaced by a rename is another file), its size
// and its modification time in nanoseconds.
struct FileVersion {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;

    bool operator<(FileVersion const& other) const;
    bool operator==(FileVersion const& other) const;
};

// The version of the file `path` names now; none when its status cannot be
// read.
std::optional<FileVersion> file_version(std::string const& path);

// Objects shared under a key while some holder keeps them: weak pointers
// only, every call under one mutex, expired entries forgotten as new ones
// come.
template <typename Key, typename T>
class WeakRegistry {
public:
    // The live object under `key`, or null.
    std::shared_ptr<T> find(Key const& key) const
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        auto const found = entries_.find(key);
        return found == entries_.end() ? nullptr : found->second.lock();
    }

    // Keeps `object` under `key` and returns it; when a live object is there
    // already (made meanwhile by another thread) that one is returned.
    std::shared_ptr<T> keep(Key const& key, std::shared_ptr<T> object)
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        for (auto entry = entries_.begin(); entry != entries_.end();) {
            entry = entry->second.expired() ? entries_.erase(entry) : std::next(entry);
        }
        std::weak_ptr<T>& slot = entries_[key];
        if (std::shared_ptr<T> live = slot.lock()) {
            return live;
        }
        slot = object;
        return object;
    }

    // Entries whose object is still alive.
    std::size_t live() const
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        std::size_t count = 0;
        for (auto const& entry : entries_) {
            count += entry.second.expired() ? 0 : 1;
        }
        return count;
    }

private:
    mutable std::mutex mutex_;
    std::map<Key, std::weak_ptr<T>> entries_;
};

// Objects loaded from files, keyed by the versions of the files.
template <typename T>
class SharedFiles {
public:
    // The live object loaded from these versions of `paths`, or the one
    // `load` makes (a shared pointer to T, or null) which is then kept for the
    // next caller. An object is shared only when every file's version is the
    // same before and after `load`: one made from a file that changed while it
    // was read is handed to its caller alone. When a file's status cannot be
    // read `load` runs unshared (it reports the missing file its own way).
    // Exceptions of `load` pass through and leave nothing behind. `load` runs
    // without the registry's lock: two callers may load one version at once,
    // and the second to finish takes the first one's object.
    template <typename Load>
    std::shared_ptr<T> get(std::vector<std::string> const& paths, Load&& load)
    {
        std::optional<Key> const key = versions(paths);
        if (!key) {
            return load();
        }
        if (std::shared_ptr<T> live = registry_.find(*key)) {
            return live;
        }
        std::shared_ptr<T> loaded = load();
        if (loaded == nullptr || versions(paths) != key) {
            return loaded;
        }
        return registry_.keep(*key, std::move(loaded));
    }

    template <typename Load>
    std::shared_ptr<T> get(std::string const& path, Load&& load)
    {
        return get(std::vector<std::string>{path}, std::forward<Load>(load));
    }

    std::size_t live() const { return registry_.live(); }

private:
    using Key = std::vector<FileVersion>;

    static std::optional<Key> versions(std::vector<std::string> const& paths)
    {
        Key key;
        key.reserve(paths.size());
        for (std::string const& path : paths) {
            std::optional<FileVersion> version = file_version(path);
            if (!version) {
                return std::nullopt;
            }
            key.push_back(std::move(*version));
        }
        return key;
    }

    WeakRegistry<Key, T> registry_;
};

} // namespace nox
