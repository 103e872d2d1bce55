#pragma once
// Counts the compilations of loads ("compile" of the file step hook) and
// makes an outside change once, where a build has listed its sources and
// reads them ("read sources"): a file put in a source's place after the
// listing. Holds the step hook until destroyed: one at a time per process.

#include <functional>

namespace velmor_test {

class SourceSteps {
public:
    explicit SourceSteps(std::function<void()> at_read_sources = nullptr);
    ~SourceSteps();
    SourceSteps(SourceSteps const&) = delete;
    SourceSteps& operator=(SourceSteps const&) = delete;

    // The compilations so far.
    int compilations() const;
};

} // namespace velmor_test
