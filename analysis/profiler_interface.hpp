#pragma once
// A document's rule profiler, made when the document option "profiler" is
// true. The rule runtime reports to it; the C interface reads its report.

namespace nox::profiler {

class ProfilerInterface {
public:
    virtual ~ProfilerInterface() = default;
};

} // namespace nox::profiler
