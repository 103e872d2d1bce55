#include "api/handles.hpp"

#include "analysis/analyzer.hpp"
#include "document/blackboard.hpp"
#include "engine/engine.hpp"

#include <utility>

namespace nox::api {

Engine::Engine(std::shared_ptr<nox::Engine> engine_) : engine(std::move(engine_)) {}

Engine::~Engine() = default;

Analyzer::Analyzer(std::shared_ptr<EngineInterface> engine, std::shared_ptr<LanguageModule> module,
                   std::shared_ptr<IOptions> options)
    : analyzer(std::make_shared<nox::Analyzer>(std::move(engine), std::move(module), std::move(options)))
{}

Analyzer::~Analyzer() = default;

Blackboard::Blackboard(Analyzer* analyzer, std::shared_ptr<IOptions> const& options, char const* text,
                       unsigned long length)
    : blackboard(std::make_shared<nox::Blackboard>(analyzer, options, text, length))
{}

Blackboard::~Blackboard() = default;

} // namespace nox::api

nox::Engine* get_engine(nox_object* handle)
{
    return static_cast<nox::api::Engine*>(nox::api::to_object(handle))->engine.get();
}

nox::Blackboard* get_blackboard(nox_object* handle)
{
    return static_cast<nox::api::Blackboard*>(nox::api::to_object(handle))->blackboard.get();
}
