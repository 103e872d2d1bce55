#pragma once
// A profiler that records nothing: with one attached, rule execution tries
// every rule at every position (each try is counted). Its clock may be made
// to fail when started, to test how errors leave a rule.

#include "analysis/profiler_interface.hpp"

#include <stdexcept>
#include <string>

namespace velmor_test {

class QuietProfiler : public nox::profiler::ProfilerInterface {
public:
    // With `failing_clock`, start() throws std::runtime_error "clock stopped".
    explicit QuietProfiler(bool failing_clock = false) : failing_clock_(failing_clock) {}

    void init(nox::DomainInterface*, nox::RuleCollectionBase const&) override {}
    void start(std::string const&) override
    {
        if (failing_clock_) {
            throw std::runtime_error("clock stopped");
        }
    }
    void stop(std::string const&) override {}
    void hit(std::string const&, nox::Concept const*) override {}
    std::string const& report() const override { return text_; }
    void clear() override {}

private:
    bool failing_clock_;
    std::string text_;
};

} // namespace velmor_test
