#pragma once
// What the profiler needs of compiled rules: their ids, per collection.

#include <memory>
#include <string>
#include <vector>

namespace nox {

class RuleInterface {
public:
    virtual ~RuleInterface() = default;
    virtual std::string const& id() const = 0;
};

class RuleCollectionBase {
public:
    virtual ~RuleCollectionBase() = default;
    std::vector<std::shared_ptr<RuleInterface>> rules;
};

} // namespace nox
