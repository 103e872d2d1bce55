/*
 * Links mentions to entities that a plug-in module knows, and turns the module's JSON answers into
 * attributes. Construction asks the module for its concept URIs; check_concept then stores the
 * module's id in a mention's did, and get_instance uses that did to find or fetch the entity.
 * Fetched instances live in the document's instance_cache rather than in the store, so mentions
 * with the same did in one document share one attribute block.
 */
#include "functions/long_term_instances.hpp"

#include "document/annotation_text.hpp"
#include "document/blackboard.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "foundation/options.hpp"
#include "functions/plugin_calls.hpp"

#include <nlohmann/json.hpp>

#include <sstream>

namespace nox::instances {

namespace {

char const* const instance_module_option = "instance_module";

plugins::DataObjects text_argument(std::string const& text)
{
    return {velmor::plugins::DataObject{velmor::plugins::data_object_text, text.c_str()}};
}

// A string is added without its JSON quotes, anything else as dumped: 12 gives "12" and a nested
// array [1,2] gives "[1,2]".
void add_json_value(ConceptAttributes& attributes, std::string const& key, nlohmann::json const& value)
{
    if (value.is_string()) {
        attributes.add(key, value.get<std::string>());
    } else {
        attributes.add(key, value.dump());
    }
}

} // namespace

Instance::Instance(std::string const& text) : Instance()
{
    if (text.empty()) {
        return;
    }
    std::istringstream in(text);
    nlohmann::json value;
    in >> value;
    if (!value.is_object()) {
        return;
    }
    // {"name":["A","B"],"age":7} adds age "7", then name "A" and name "B"; an empty array adds
    // nothing.
    for (auto const& [key, member] : value.items()) {
        if (member.is_array()) {
            for (auto const& item : member) {
                add_json_value(attributes, key, item);
            }
        } else {
            add_json_value(attributes, key, member);
        }
    }
}

std::shared_ptr<Instance> convert_string_to_instance(std::string const& text)
{
    return std::make_shared<Instance>(text);
}

} // namespace nox::instances

namespace nox::instances::long_term {

Store::Store(EngineInterface const* engine, std::shared_ptr<IOptions> const& options)
{
    if (options != nullptr) {
        module_ = options->get(instance_module_option, std::string());
    }
    if (module_.empty()) {
        return;
    }
    std::string const answer = plugins::call(engine, module_ + "::get_instances");
    NOX_LOG(wlog::runtime_logger_id, wlog::trace, "[INSTANCE]:" << answer);
    // An empty answer, which call gives when it finds no plug-in, is no JSON and throws here as
    // well.
    nlohmann::json const known = nlohmann::json::parse(answer);
    if (!known.is_array()) {
        raise(" get_instances need to return a json string array.");
    }
    for (auto const& name : known) {
        if (name.is_string()) {
            names_.insert(name.get<std::string>());
        }
    }
    check_instance_function_ = module_ + "::check_instance";
    get_instance_function_ = module_ + "::get_instance";
}

bool Store::is_instance(Concept* concept_)
{
    return names_.count(concept_->uri) != 0;
}

void Store::check_concept(Blackboard& blackboard, Concept* concept_)
{
    if (concept_->did || !is_instance(concept_)) {
        return;
    }
    std::string const canonical = get_canonical(concept_);
    // Must precede trigger, which hands this thread's match context to the plug-in.
    plugins::set_match_context(runtime::Context(&blackboard, concept_));
    std::string answer = plugins::trigger(blackboard, check_instance_function_, text_argument(canonical));
    // No answer (plug-ins not allowed, no module) is no entity either: an
    // empty id would stop the per-document linking of the mention.
    if (!answer.empty() && answer != "false") {
        concept_->did = std::move(answer);
    }
}

std::shared_ptr<Attributes> Store::get_instance(Blackboard& blackboard, Concept const* concept_)
{
    if (!concept_->did) {
        return nullptr;
    }
    std::string const& did = *concept_->did;
    auto& cached = blackboard.instance_cache[did];
    if (cached == nullptr) {
        NOX_LOG(wlog::runtime_logger_id, wlog::trace, "[INSTANCE]:[" << get_instance_function_ << ']');
        try {
            // An empty answer still makes an instance, so the module is not asked again for this
            // id within the document.
            cached = convert_string_to_instance(
                plugins::call(blackboard.engine(), get_instance_function_, text_argument(did)));
        } catch (...) {
            // cached refers to the null entry that operator[] made; it is taken out again so that
            // a failed fetch leaves nothing in the cache.
            blackboard.instance_cache.erase(did);
            throw;
        }
    }
    return cached->attributes.shared;
}

std::shared_ptr<IStore> create_store(std::shared_ptr<EngineInterface> const& engine,
                                     std::shared_ptr<IOptions> const& options)
{
    // The engine is used only while the store is being made; get_instance takes it from the
    // document.
    auto store = std::make_shared<Store>(engine.get(), options);
    if (store->names().empty()) {
        return nullptr;
    }
    return store;
}

} // namespace nox::instances::long_term
