#pragma once
// Files in a source's place that a read must refuse at once or name as they
// are: no regular file (a FIFO, a socket), or one whose reads end before its
// size.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace velmor_test {

// A regular file whose reads end before its size while its status holds,
// as a kernel attribute file's do (its size a page, its reads a line).
struct ShortFile {
    std::filesystem::path path;
    std::size_t read = 0;    // the bytes its reads give
    std::uintmax_t size = 0; // the bytes its status gives

    // What a read of it says after the file's name: "it ended after ...".
    std::string ended() const;
};

// Such a file under /sys; none where this machine shows none (no /sys).
std::optional<ShortFile> file_shorter_than_its_size();

// Makes a FIFO at `path`.
void make_fifo(std::filesystem::path const& path);
// Makes a socket at `path` (bound, then closed: the socket file stays).
void make_socket(std::filesystem::path const& path);

// While it lives, opens the FIFO at `path` for writing (and closes it again)
// once a generous while has passed, whenever a reader waits in its open: a
// read that should have refused the FIFO at once then ends, with another
// answer, and the test fails instead of hanging.
class LateFifoWriter {
public:
    explicit LateFifoWriter(std::filesystem::path path);
    ~LateFifoWriter();
    LateFifoWriter(LateFifoWriter const&) = delete;
    LateFifoWriter& operator=(LateFifoWriter const&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace velmor_test
