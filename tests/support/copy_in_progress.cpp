#include "support/copy_in_progress.hpp"

#include "compiler/driver/file_guard.hpp"

#include <gtest/gtest.h>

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

} // namespace velmor_test
