#pragma once
// The objects behind the analyzer and result handles. Each owns what it wraps
// through a shared pointer; the wrapped object lives on while anything else
// (a document, for an analyzer) still holds it.

#include "api/object.hpp"

#include <memory>

namespace nox {
class Analyzer;
class Blackboard;
class EngineInterface;
class IOptions;
class LanguageModule;
} // namespace nox

namespace nox::api {

class Analyzer : public Object, public AnalyzerInterface {
public:
    // The handle's pointer is the analyzer's first owner.
    Analyzer(std::shared_ptr<EngineInterface> engine, std::shared_ptr<LanguageModule> module,
             std::shared_ptr<IOptions> options);
    ~Analyzer() override;

    std::shared_ptr<nox::Analyzer> analyzer;
};

class Blackboard : public Object, public BlackboardInterface {
public:
    // The document takes its own reference to the handle's analyzer.
    Blackboard(Analyzer* analyzer, std::shared_ptr<IOptions> const& options, char const* text, unsigned long length);
    ~Blackboard() override;

    std::shared_ptr<nox::Blackboard> blackboard;
};

} // namespace nox::api
