#pragma once
// A search tree of empty files for the pipeline tests, and a logger on the
// runtime id that keeps every message.

#include "foundation/logger.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velmor_test {

class PipelineTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_loggers_ = std::exchange(nox::wlog::loggers(), {});
        nox::wlog::add_logger(
            {nox::wlog::runtime_logger_id, nox::wlog::trace, [this](std::uint16_t level, char const* message) {
                 messages.emplace_back(nox::wlog::level_name(level) + std::string(":") + message);
             }});
        root = std::filesystem::canonical(temp_.path());
    }
    void TearDown() override { nox::wlog::loggers() = std::move(saved_loggers_); }

    // Empty files (and their folders) under the root.
    void touch(std::vector<std::string> const& names) const
    {
        for (std::string const& name : names) {
            temp_.write(name, "");
        }
    }
    void make_folder(std::string const& name) const { std::filesystem::create_directories(root / name); }
    std::string at(std::string const& name) const { return (root / name).string(); }

    // The names of a folder's entries in the order the file system lists them.
    std::vector<std::string> listing(std::string const& folder) const
    {
        std::vector<std::string> names;
        for (auto const& entry : std::filesystem::directory_iterator(root / folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::filesystem::path root;
    std::vector<std::string> messages;

private:
    TempDir temp_;
    std::vector<nox::wlog::Logger> saved_loggers_;
};

} // namespace velmor_test
