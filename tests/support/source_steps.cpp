#include "support/source_steps.hpp"

#include "compiler/driver/file_guard.hpp"

#include <string>
#include <utility>

namespace velmor_test {

namespace {

// The hook is a plain function: its state lives here.
struct Steps {
    std::function<void()> at_read_sources;
    int compilations = 0;
};
Steps steps;

void step(std::string const& name)
{
    if (name == "compile") {
        ++steps.compilations;
    } else if (name == "read sources" && steps.at_read_sources) {
        // Once: later builds read what it left.
        auto const act = std::exchange(steps.at_read_sources, nullptr);
        act();
    }
}

} // namespace

SourceSteps::SourceSteps(std::function<void()> at_read_sources)
{
    steps = Steps{std::move(at_read_sources), 0};
    nox::compiler::set_file_step_hook(&step);
}

SourceSteps::~SourceSteps()
{
    nox::compiler::set_file_step_hook(nullptr);
    steps = Steps{};
}

int SourceSteps::compilations() const
{
    return steps.compilations;
}

} // namespace velmor_test
