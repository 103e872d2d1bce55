#pragma once
// A domain file caught halfway through a copy over it, as cp leaves it
// (truncated, then written from the start): its first half, whose header
// promises the pages of the whole. The rest is written at the load's read
// of a domain file ("read domain" of the file step hook) numbered `ends_at`
// (counted from 1; never for 0). Counts those reads. Holds the step hook
// until destroyed: one at a time per process.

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

} // namespace velmor_test
