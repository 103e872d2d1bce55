#pragma once
// Whole-file reading.

#include <string>

namespace nox::file {

// The complete contents of the file at `path`, byte for byte. Throws
// nox::Exception when the file cannot be opened or read; never returns
// partial data.
std::string load(char const* path);

} // namespace nox::file
