#include "functions/plugin_collection.hpp"

#include "document/blackboard.hpp"
#include "engine/engine_interface.hpp"

namespace nox::plugins {

void release_document(EngineInterface* engine)
{
    // Plug-ins are registered only by the loader, which answers no plug-in
    // yet; the walk over the engine's collection comes with it.
    (void)engine;
}

void release_document(Blackboard& document)
{
    if (document.engine() != nullptr) {
        release_document(document.engine());
    }
}

} // namespace nox::plugins

namespace nox {

void warm_up_plugin(EngineInterface* engine)
{
    (void)engine;
}

} // namespace nox
