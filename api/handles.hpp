#pragma once
// The objects behind the engine, analyzer, result and domain handles. Each owns what
// it wraps through a shared pointer; the wrapped object lives on while
// anything else (an analyzer, for an engine; a document, for an analyzer)
// still holds it.

#include "api/object.hpp"
#include "velmor_export.h"

#include <memory>

namespace nox {
class Analyzer;
class Blackboard;
class Domain;
class Engine;
class EngineInterface;
class IOptions;
class LanguageModule;
} // namespace nox

namespace nox::api {

class Engine : public Object {
public:
    static constexpr HandleKind handle_kind = HandleKind::engine;

    // The handle's pointer is the engine's first owner.
    explicit Engine(std::shared_ptr<nox::Engine> engine_);
    ~Engine() override;

    std::shared_ptr<nox::Engine> engine;
};

class Analyzer : public Object, public AnalyzerInterface {
public:
    static constexpr HandleKind handle_kind = HandleKind::analyzer;

    // The handle's pointer is the analyzer's first owner.
    Analyzer(std::shared_ptr<EngineInterface> engine, std::shared_ptr<LanguageModule> module,
             std::shared_ptr<IOptions> options);
    ~Analyzer() override;

    std::shared_ptr<nox::Analyzer> analyzer;
};

class Blackboard : public Object, public BlackboardInterface {
public:
    static constexpr HandleKind handle_kind = HandleKind::result;

    // The document takes its own reference to the handle's analyzer.
    Blackboard(Analyzer* analyzer, std::shared_ptr<IOptions> const& options, char const* text, unsigned long length);
    ~Blackboard() override;

    std::shared_ptr<nox::Blackboard> blackboard;
};

class Domain : public Object, public DomainInterface {
public:
    static constexpr HandleKind handle_kind = HandleKind::domain;

    // Loads the domain through the engine; the handle keeps no reference on
    // the engine.
    Domain(std::shared_ptr<EngineInterface> const& engine, char const* name, std::shared_ptr<IOptions> const& options);
    ~Domain() override;

    std::shared_ptr<nox::Domain> domain;
};

} // namespace nox::api

// The objects behind handles, exported without prefix for C++ code built
// against the library; null for a null handle or one of another kind.
extern "C" {
VELMOR_API nox::Engine* get_engine(nox_object* handle);
VELMOR_API nox::Blackboard* get_blackboard(nox_object* handle);
VELMOR_API nox::Domain* get_domain(nox_object* handle);
}
