#include "support/copy_in_progress.hpp"

#include "compiler/driver/file_guard.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

namespace velmor_test {

namespace {

// The hook is a plain function: its state lives here.
struct Copy {
    std::filesystem::path file;
    std::string rest;
    int ends_at = 0;
    int reads = 0;
};
Copy copy;

void step(std::string const& name)
{
    if (name != "read domain" || ++copy.reads != copy.ends_at) {
        return;
    }
    std::ofstream(copy.file, std::ios::binary | std::ios::app) << copy.rest;
}

} // namespace

CopyInProgress::CopyInProgress(std::filesystem::path file, int ends_at)
{
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_GT(bytes.size(), 200U) << "no database of more than a header: " << file;
    std::size_t const half = bytes.size() / 2;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes.substr(0, half);
    copy = Copy{std::move(file), bytes.substr(half), ends_at, 0};
    nox::compiler::set_file_step_hook(&step);
}

CopyInProgress::~CopyInProgress()
{
    nox::compiler::set_file_step_hook(nullptr);
}

int CopyInProgress::reads() const
{
    return copy.reads;
}

namespace {

void write_all(int fd, char const* data, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        ssize_t const n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

SlowCopy::SlowCopy(std::filesystem::path const& file, std::string bytes, std::size_t at_once,
                   std::chrono::milliseconds later)
{
    int const fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    EXPECT_GE(fd, 0) << "cannot open " << file;
    if (fd < 0) {
        return;
    }
    at_once = std::min(at_once, bytes.size());
    write_all(fd, bytes.data(), at_once);
    writer_ = std::thread([this, fd, at_once, later, bytes = std::move(bytes)] {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            finishing_.wait_for(lock, later, [this] { return now_; });
        }
        constexpr std::size_t piece = 128 * 1024;
        for (std::size_t done = at_once; done < bytes.size(); done += piece) {
            write_all(fd, bytes.data() + done, std::min(piece, bytes.size() - done));
        }
        ::close(fd);
    });
}

SlowCopy::~SlowCopy()
{
    finish();
}

void SlowCopy::finish()
{
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        now_ = true;
    }
    finishing_.notify_all();
    if (writer_.joinable()) {
        writer_.join();
    }
}

} // namespace velmor_test
