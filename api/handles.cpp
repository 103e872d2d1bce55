/*
 * Builds the objects behind engine, analyzer, result and domain handles and gives C++ callers the
 * wrapped objects back. Each constructor passes its kind to the base, and the exported getters
 * compare that tag before they downcast.
 */
#include "api/handles.hpp"

#include "analysis/analyzer.hpp"
#include "document/blackboard.hpp"
#include "engine/engine.hpp"
#include "runtime/domain.hpp"

#include <utility>

namespace nox::api {

Engine::Engine(std::shared_ptr<nox::Engine> engine_) : Object(handle_kind), engine(std::move(engine_)) {}

Engine::~Engine() = default;

// The three pointers are taken by value and moved on, so this handle keeps no reference of its own
// to the engine, module or options.
Analyzer::Analyzer(std::shared_ptr<EngineInterface> engine, std::shared_ptr<LanguageModule> module,
                   std::shared_ptr<IOptions> options)
    : Object(handle_kind),
      analyzer(std::make_shared<nox::Analyzer>(std::move(engine), std::move(module), std::move(options)))
{}

Analyzer::~Analyzer() = default;

// The document is given the handle object itself, not the nox::Analyzer inside it.
Blackboard::Blackboard(Analyzer* analyzer, std::shared_ptr<IOptions> const& options, char const* text,
                       unsigned long length)
    : Object(handle_kind), blackboard(std::make_shared<nox::Blackboard>(analyzer, options, text, length))
{}

Blackboard::~Blackboard() = default;

Domain::Domain(std::shared_ptr<EngineInterface> const& engine, char const* name,
               std::shared_ptr<IOptions> const& options)
    : Object(handle_kind), domain(std::make_shared<nox::Domain>(engine, name, options))
{}

Domain::~Domain() = default;

} // namespace nox::api

// The pointer is borrowed: no count is raised, so it is good only while the handle or another
// owner keeps the engine alive.
nox::Engine* get_engine(nox_object* handle)
{
    auto* const object = nox::api::object_of_kind(handle, nox::api::Engine::handle_kind);
    return object == nullptr ? nullptr : static_cast<nox::api::Engine*>(object)->engine.get();
}

nox::Blackboard* get_blackboard(nox_object* handle)
{
    // The tag test must come before the cast, because static_cast would accept an object of
    // another kind unnoticed.
    auto* const object = nox::api::object_of_kind(handle, nox::api::Blackboard::handle_kind);
    return object == nullptr ? nullptr : static_cast<nox::api::Blackboard*>(object)->blackboard.get();
}

nox::Domain* get_domain(nox_object* handle)
{
    auto* const object = nox::api::object_of_kind(handle, nox::api::Domain::handle_kind);
    return object == nullptr ? nullptr : static_cast<nox::api::Domain*>(object)->domain.get();
}
