/*
 * Fills in the f-string values of an attribute list by calling the analyzer's plug-in function,
 * then drops those left empty. resolve_attributes picks the unresolved entries and hands each
 * pattern to resolve_attribute, which sets the match context, triggers the function and checks its
 * answer.
 */
#include "document/formatted_attributes.hpp"

#include "compiler/frontend/fstring_check.hpp"
#include "document/blackboard.hpp"
#include "functions/plugin_calls.hpp"

#include <algorithm>
#include <typeinfo>

namespace nox {

std::string resolve_attribute(Blackboard& blackboard, std::string const& pattern, runtime::Context& context)
{
    if (compiler::check_fstring_pattern(pattern) <= 0) {
        return {};
    }
    // Set before the trigger, since the plug-in reads the current match from this context rather
    // than from its arguments.
    plugins::set_match_context(context);
    plugins::DataObjects const arguments{{velmor::plugins::data_object_text, pattern.c_str()}};
    Analyzer const* analyzer =
        blackboard.analyzer != nullptr ? blackboard.analyzer.get() : blackboard.analyzer_guard->analyzer.get();
    std::string const& function = analyzer->formatted_attribute_function;
    std::string answer = plugins::trigger(blackboard, function, arguments);
    plugins::checked_answer(answer, function, context.rule_id);
    return answer;
}

void resolve_attributes(Blackboard& blackboard, Attributes& attributes, runtime::Context& context)
{
    bool replaced = false;
    for (auto& entry : attributes) {
        auto* formatted = boost::any_cast<AttributeFormatValue>(&entry.second);
        // Skipping resolved values lets a second pass over the same list avoid another plug-in
        // call.
        if (formatted == nullptr || !formatted->resolved.empty()) {
            continue;
        }
        if (blackboard.allow_plugins()) {
            formatted->resolved = resolve_attribute(blackboard, formatted->pattern, context);
        }
        if (formatted->resolved.empty()) {
            // The entry is only marked here, because erasing inside the loop would invalidate its
            // iterators. The assignment also destroys the value `formatted` points to.
            entry.second = AttributeFormatInvalidValue();
            replaced = true;
        }
    }
    if (replaced) {
        attributes.entries.erase(std::remove_if(attributes.begin(), attributes.end(),
                                                [](AttributeEntry const& entry) {
                                                    return entry.second.type() == typeid(AttributeFormatInvalidValue);
                                                }),
                                 attributes.end());
    }
}

} // namespace nox
