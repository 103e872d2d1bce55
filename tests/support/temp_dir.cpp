/*
 * Gives tests a folder of their own and a temporary change to the environment, both undone by
 * destructors.
 */
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace velmor_test {

TempDir::TempDir()
{
    std::random_device rd;
    auto const base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("velmor-test-" + std::to_string(rd()) + std::to_string(rd()));
        // Returns false when the folder already exists, and another name is tried. Only a newly
        // created folder is accepted, so the destructor does not delete one that was there before.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(std::string const& name, std::string const& content) const
{
    auto const file = path_ / name;
    // Lets the name contain subfolders, such as "a/b.txt".
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file;
}

ScopedEnv::ScopedEnv(char const* name, char const* value) : name_(name)
{
    // Copied before the change, since setenv may invalidate the pointer from getenv. The flag
    // tells an empty old value from an unset variable.
    if (char const* old = std::getenv(name)) {
        had_value_ = true;
        old_value_ = old;
    }
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv()
{
    if (had_value_) {
        ::setenv(name_.c_str(), old_value_.c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

} // namespace velmor_test
