#pragma once
// The cross-document entity-instance store an analyzer keeps: a plug-in
// module (option "instance_module", "::<plug-in>::<module>") knows entities
// across documents. The module is asked once, when the analyzer is made, for
// the concept URIs it knows ("::get_instances", a JSON array of texts); a
// mention of such a type is then asked for ("::check_instance" with its
// canonical text, answering the id to store in the mention's `did`, or
// "false"), and a linked mention's instance is fetched once per document
// ("::get_instance" with the id). The store never changes after it is made,
// so every thread of the analyzer uses it without a lock; the module must be
// thread-safe itself.

#include "functions/instance_store.hpp"

#include <memory>
#include <set>
#include <string>

namespace nox {
class EngineInterface;
class IOptions;
} // namespace nox

namespace nox::instances::long_term {

class Store : public IStore {
public:
    // Asks the module for its concept URIs (nothing without a module). An
    // answer that is no JSON throws the JSON library's parse error, one that
    // is no array nox::Exception; an error the plug-in reports throws as
    // every plug-in call does.
    Store(EngineInterface const* engine, std::shared_ptr<IOptions> const& options);

    bool is_instance(Concept* concept_) override;
    // Asks the module for a mention of a known type without a `did`, the
    // mention being the thread's match context. An answer "false", or an
    // empty one (plug-ins not allowed, module missing), leaves no `did`.
    void check_concept(Blackboard& blackboard, Concept* concept_) override;
    // The instance of the concept's `did`, fetched once per document and
    // kept in the document's instance cache.
    std::shared_ptr<Attributes> get_instance(Blackboard& blackboard, Concept const* concept_) override;

    std::string const& module() const { return module_; }
    std::set<std::string> const& names() const { return names_; }

private:
    std::string module_;
    std::string get_instance_function_;
    std::string check_instance_function_;
    std::set<std::string> names_;
};

// The analyzer's store; null when the module knows no concept URI or there
// is no module.
std::shared_ptr<IStore> create_store(std::shared_ptr<EngineInterface> const& engine,
                                     std::shared_ptr<IOptions> const& options);

} // namespace nox::instances::long_term

namespace nox::instances {

// A new instance from a module's "::get_instance" answer.
std::shared_ptr<Instance> convert_string_to_instance(std::string const& text);

} // namespace nox::instances
