#pragma once
// A document's rule profiler, made when the document option "profiler" is
// true. The rule runtime reports to it; the C interface reads its report.

#include <string>

namespace nox {
class Concept;
class DomainInterface;
class RuleCollectionBase;
} // namespace nox

namespace nox::profiler {

class ProfilerInterface {
public:
    // Before a rule collection of `domain` is matched on the document.
    virtual void init(DomainInterface* domain, RuleCollectionBase const& rules) = 0;
    virtual void start(std::string const& name) = 0;
    virtual void stop(std::string const& name) = 0;
    // A concept the rule `rule_id` added.
    virtual void hit(std::string const& rule_id, Concept const* concept_) = 0;
    // Valid until the next report or the profiler's end.
    virtual std::string const& report() const = 0;
    virtual void clear() = 0;
    virtual ~ProfilerInterface() = default;
};

} // namespace nox::profiler
