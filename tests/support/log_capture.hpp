#pragma once
// Replaces the process-wide logger list for one scope with a single logger of
// one id and level that keeps every message it receives.

#include "foundation/logger.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmor_test {

class LogCapture {
public:
    struct Line {
        std::uint16_t level;
        std::string text;
    };

    LogCapture(std::uint16_t id, std::uint16_t level) : saved_(std::exchange(nox::wlog::loggers(), {}))
    {
        nox::wlog::add_logger({id, level, [this](std::uint16_t at, char const* message) {
                                   lines_.push_back({at, message});
                               }});
    }
    ~LogCapture() { nox::wlog::loggers() = std::move(saved_); }
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    std::vector<Line> const& lines() const { return lines_; }
    // The texts of the lines logged at exactly `level`.
    std::vector<std::string> texts(std::uint16_t level) const
    {
        std::vector<std::string> out;
        for (auto const& line : lines_) {
            if (line.level == level) {
                out.push_back(line.text);
            }
        }
        return out;
    }

private:
    std::vector<nox::wlog::Logger> saved_;
    std::vector<Line> lines_;
};

} // namespace velmor_test
