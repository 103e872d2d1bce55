#pragma once
// Whole-file reading.

#include "foundation/exception.hpp"

#include <string>

namespace nox::file {

// Why load() failed. Its message names the file and the system's reason,
// taken right after the call that failed.
class LoadFailure : public nox::Exception {
public:
    enum class Cause {
        missing,    // no file at the path when it was opened (ENOENT)
        cut,        // it ended before its size while it was read, its status changing (cut or rewritten meanwhile)
        unreadable, // there, but it cannot be read: its permissions, a folder, a FIFO, socket or device,
                    // reads that end before its size while its status holds, an I/O error
    };
    LoadFailure(std::ostringstream const& message, Cause cause) : Exception(message), cause_(cause) {}
    Cause cause() const { return cause_; }

private:
    Cause cause_;
};

// The complete contents of the regular file at `path` (a link followed),
// byte for byte. Throws LoadFailure when the file cannot be opened or read;
// never returns partial data, and never waits for a writer: anything that is
// not a regular file is refused at once, saying what it is. `amid` (when
// not null) is called once half of the bytes are read, before the rest,
// which takes one read more: tests change the file there.
std::string load(char const* path, void (*amid)() = nullptr);

} // namespace nox::file
