#include "functions/anaphora_laying.hpp"

#include "functions/rule_functions.hpp"

#include <algorithm>
#include <map>

namespace nox::anaphora {

namespace {

std::string const concept_key = "concept";
std::string const filter_prefix = "qel::filter";

bool is_filter(std::string const& name)
{
    return name == function_names::remove || name.compare(0, filter_prefix.size(), filter_prefix) == 0;
}

// A filter given more than the concepts to select removes the values its
// arguments name instead of deleting the concepts.
bool removes_values(Attributes const& arguments)
{
    return std::any_of(arguments.begin(), arguments.end(),
                       [](AttributeEntry const& entry) { return entry.first != concept_key; });
}

} // namespace

LayingReach::LayingReach(DomainFacade const* domain, std::vector<std::string> const& names) : domain_(domain)
{
    if (domain_ == nullptr || domain_->concept_definitions.empty()) {
        return;
    }
    for (std::string const& name : names) {
        std::set<std::string> seen;
        if (removes(name, seen)) {
            removing_.insert(name);
        }
    }
}

bool LayingReach::removes(std::string const& name, std::set<std::string>& seen)
{
    if (!seen.insert(name).second) {
        return false;
    }
    auto const found = domain_->concept_definitions.find(name);
    if (found == domain_->concept_definitions.end()) {
        return false;
    }
    bool removing = false;
    for (QelFunctionPlaceHolder const& function : found->second.functions) {
        if (is_filter(function.name) && removes_values(function.attributes)) {
            removing = true;
        }
        if (function.name == function_names::has_memento) {
            // Lays the concept it names over the span.
            removing = removes(get_value(function.attributes, concept_key), seen) || removing;
        }
        // A derived concept, or the function concept itself, with a
        // definition of its own.
        removing = removes(function.name, seen) || removing;
    }
    return removing;
}

void SharedBlocks::take(Concept const& anaphor)
{
    blocks_.clear();
    auto const keep = [this](Annotation const* at) {
        if (at->type == annotation_concept) {
            auto const& block = static_cast<Concept const*>(at)->attributes.shared;
            if (block != nullptr) {
                Taken& taken = blocks_.emplace_back(Taken{block, {}});
                for (AttributeEntry const& entry : *block) {
                    taken.values.emplace_back(entry.first, to_string(entry.second));
                }
            }
        }
    };
    // The anaphor, the concepts before it at its begin (those sharing its
    // span among them), then those up to the end of its span.
    keep(&anaphor);
    for (Annotation const* at = anaphor.prev;
         at != nullptr && at->type == annotation_concept && at->begin == anaphor.begin; at = at->prev) {
        keep(at);
    }
    for (Annotation const* at = anaphor.next; at != nullptr && at != anaphor.end_marker; at = at->next) {
        if (anaphor.end_marker == nullptr && at->type != annotation_end && at->begin >= anaphor.end) {
            break;
        }
        keep(at);
    }
}

std::set<std::string> SharedBlocks::changed_keys() const
{
    std::set<std::string> keys;
    for (Taken const& taken : blocks_) {
        // Both lists are in key order, each key's values in their order.
        std::map<std::string, std::vector<std::string>> before;
        std::map<std::string, std::vector<std::string>> now;
        for (auto const& [key, value] : taken.values) {
            before[key].push_back(value);
        }
        for (AttributeEntry const& entry : *taken.block) {
            now[entry.first].push_back(to_string(entry.second));
        }
        for (auto const& [key, values] : before) {
            auto const found = now.find(key);
            if (found == now.end() || found->second != values) {
                keys.insert(key);
            }
        }
        for (auto const& entry : now) {
            if (before.count(entry.first) == 0) {
                keys.insert(entry.first);
            }
        }
    }
    return keys;
}

} // namespace nox::anaphora
