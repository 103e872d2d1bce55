#pragma once
// A domain file caught halfway through a copy over it, as cp leaves it
// (truncated, then written from the start): its first half, whose header
// promises the pages of the whole. The rest is written at the load's read
// of a domain file ("read domain" of the file step hook) numbered `ends_at`
// (counted from 1; never for 0). Counts those reads. Holds the step hook
// until destroyed: one at a time per process.

#include <chrono>
#include <filesystem>
#include <string>

namespace velmor_test {

class CopyInProgress {
public:
    CopyInProgress(std::filesystem::path file, int ends_at);
    ~CopyInProgress();
    CopyInProgress(CopyInProgress const&) = delete;
    CopyInProgress& operator=(CopyInProgress const&) = delete;

    // The reads of domain files so far.
    int reads() const;
};

// A copy over `file` as cp makes it, with `bytes`: the file truncated and
// its first `at_once` bytes written through one descriptor at once, and the
// rest `later` (by default a quarter of a second: longer than all a
// reader's first looks, far shorter than what it waits for a copy), in
// pieces of 128 KiB. finish() (or the end of the object) ends the copy at
// once if it has not ended yet, and waits for it.
//
// The rest is written by a process of its own, not a thread: tests fork
// while a copy goes on (to load as another user, or in a mount namespace of
// their own), and a thread caught amid an allocation at that fork would
// leave the allocator's lock held for good in the child, which then hangs.
// The writer calls nothing but what is safe after a fork.
class SlowCopy {
public:
    SlowCopy(std::filesystem::path const& file, std::string const& bytes, std::size_t at_once = 0,
             std::chrono::milliseconds later = std::chrono::milliseconds(250));
    ~SlowCopy();
    SlowCopy(SlowCopy const&) = delete;
    SlowCopy& operator=(SlowCopy const&) = delete;

    void finish();

private:
    int writer_ = -1; // its process id
    int now_ = -1;    // a byte sent here ends the copy at once
};

} // namespace velmor_test
