#include "functions/metadata.hpp"

#include "document/blackboard.hpp"
#include "functions/plugin_calls.hpp"
#include "functions/plugin_collection.hpp"

#include <nlohmann/json.hpp>

namespace nox {

std::array<std::string, 4> const date_option_keys{"document_date", "document_date_format", "date_order",
                                                  "initial_date"};
std::string const open_doc_function = "::python::velmor.plugin::open_doc";

namespace {

std::string const document_date_key = "document_date";

// Debug attributes that rule execution and insertion add with "rule_info":
// they describe the rule, not the document.
bool is_debug_key(std::string const& key)
{
    return key == "_rule" || key == "_domain";
}

// The analyzer the document is analysed with, else the one it was made with.
Analyzer const& current_analyzer(Blackboard const& document)
{
    return document.analyzer != nullptr ? *document.analyzer : *document.analyzer_guard->analyzer;
}

} // namespace

void set_arguments(runtime::Context const& context)
{
    Blackboard& document = *context.blackboard;
    if (!document.allow_plugins()) {
        return;
    }
    for (std::string const& key : date_option_keys) {
        if (document.passed_properties.count(key) != 0 || document.property_values.count(key) != 0) {
            continue;
        }
        if (!document.option_view->has(key.c_str())) {
            continue;
        }
        std::string const value = document.option_view->get(key.c_str());
        plugins::set_match_context(context);
        if (!document.open_doc_sent) {
            plugins::trigger(document, open_doc_function, plugins::DataObjects());
            document.open_doc_sent = true;
        }
        plugins::set_document_property(document, key, value);
        document.property_values[key] = value;
        document.passed_properties.insert(key);
    }
}

std::string SetDocumentDateAttHandler::operator()(runtime::Context const& context) const
{
    if (context.blackboard == nullptr) {
        return {};
    }
    Blackboard& document = *context.blackboard;
    plugins::set_match_context(context);
    // Every date call checks: set_arguments passes only the keys not passed
    // yet, so a key whose pass failed is passed at the next call.
    set_arguments(context);
    std::string const& function = current_analyzer(document).document_date_function;
    std::string answer = plugins::trigger(document, function, plugins::DataObjects());
    // The metadata JSON holds only UTF-8: refused here, naming the call,
    // rather than when the metadata are written.
    plugins::checked_answer(answer, function, context.rule_id);
    document.set_metadata(document_date_key, nlohmann::json(answer));
    return answer;
}

std::string ResolveDateAttHandler::operator()(runtime::Context const& context) const
{
    if (context.blackboard == nullptr) {
        return {};
    }
    Blackboard& document = *context.blackboard;
    // Every date call checks: set_arguments passes only the keys not passed
    // yet, so a key whose pass failed is passed at the next call.
    set_arguments(context);
    plugins::set_match_context(context);
    return plugins::trigger(document, current_analyzer(document).resolve_date_function, plugins::DataObjects());
}

std::string SetMetaDataHandler::operator()(runtime::Context const& context) const
{
    Concept* const function = context.concept;
    if (context.blackboard == nullptr || function == nullptr) {
        return {};
    }
    for (AttributeEntry const& entry : function->attributes.own) {
        if (is_debug_key(entry.first)) {
            continue;
        }
        context.blackboard->set_metadata(entry.first, nlohmann::json(to_string(entry.second)));
    }
    function->flags.set(concept_deleted);
    return {};
}

} // namespace nox
