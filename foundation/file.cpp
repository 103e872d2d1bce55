#include "foundation/file.hpp"

#include "foundation/exception.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace nox::file {

std::string load(char const* path)
{
    std::error_code ignored;
    std::ifstream in(path, std::ios::in | std::ios::binary);
    // A folder opens as a stream on Linux; refuse it rather than read garbage.
    if (!in || std::filesystem::is_directory(path, ignored)) {
        std::ostringstream message;
        message << "Cannot open file [" << path << "]: " << std::strerror(errno);
        throw nox::Exception(message);
    }
    in.seekg(0, std::ios::end);
    std::streamoff const size = in.tellg();
    if (size < 0) {
        std::ostringstream message;
        message << "Cannot determine the size of file [" << path << "]";
        throw nox::Exception(message);
    }
    in.seekg(0, std::ios::beg);
    std::string data(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !in.read(data.data(), size)) {
        std::ostringstream message;
        message << "Cannot read file [" << path << "]";
        throw nox::Exception(message);
    }
    return data;
}

} // namespace nox::file
