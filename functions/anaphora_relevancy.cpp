/*
 * Turns an anaphor's own attributes into parsed required and relevancy items and uses them to
 * score or drop candidates. Entries that lack a piece are passed over without an error. One
 * candidate is scored by reading the items and handing them to the inline relevancy_of, while the
 * two filters shrink a candidate list in place and keep the order of those left.
 */
#include "functions/anaphora_relevancy.hpp"

#include "functions/anaphora.hpp"

#include <algorithm>
#include <cstddef>
#include <sstream>

namespace nox::anaphora {

namespace {

std::string const required_key = "required";
std::string const relevancy_key = "relevancy";

// A "name:value" item; false when it lacks the value.
bool split_required(std::string const& item, std::string& name, std::string& value)
{
    std::size_t const colon = item.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    name = item.substr(0, colon);
    value = item.substr(colon + 1);
    return true;
}

// A "name:value:weight" item (the value may hold colons); false when it
// lacks a piece.
bool split_relevancy(std::string const& item, std::string& name, std::string& value, double& weight)
{
    // The name ends at the first colon and the weight starts after the last, so "lang:en:us:0.5"
    // gives name "lang", value "en:us" and weight 0.5. With a single colon both searches stop at
    // the same place and the item is refused.
    std::size_t const first = item.find(':');
    std::size_t const last = item.rfind(':');
    if (first == std::string::npos || first == last) {
        return false;
    }
    name = item.substr(0, first);
    value = item.substr(first + 1, last - first - 1);
    std::istringstream in(item.substr(last + 1));
    // An unreadable weight counts as 0.0 and the item stays: a candidate holding its value still
    // ends the scoring, only with nothing added.
    if (!(in >> weight)) {
        weight = 0.0;
    }
    return true;
}

} // namespace

Items read_items(Concept const& anaphor)
{
    Items items;
    Attributes const& own = anaphor.attributes.own;
    std::string name;
    std::string value;
    for_each_value(own, required_key, [&](AttributeEntry const& item) {
        if (split_required(to_string(item.second), name, value)) {
            items.required.emplace_back(name, value);
        }
    });
    double weight = 0.0;
    for_each_value(own, relevancy_key, [&](AttributeEntry const& item) {
        if (split_relevancy(to_string(item.second), name, value, weight)) {
            items.relevancy.push_back({name, value, weight});
        }
    });
    items.no_attributes = own.empty() && (anaphor.attributes.shared == nullptr || anaphor.attributes.shared->empty());
    return items;
}

std::pair<bool, double> calculate_relevancy(Concept* anaphor, Concept* candidate)
{
    return relevancy_of(read_items(*anaphor), *candidate);
}

void filter_invalid_required_attributes(std::vector<CandidateInfo>& candidates)
{
    if (candidates.empty()) {
        return;
    }
    std::vector<std::pair<std::string, std::string>> items;
    std::string name;
    std::string value;
    // The items are read from the first candidate's anaphor alone, so the list must hold the
    // candidates of one anaphor.
    for_each_value(candidates.front().anaphor->attributes.own, required_key, [&](AttributeEntry const& item) {
        if (split_required(to_string(item.second), name, value)) {
            items.emplace_back(name, value);
        }
    });
    auto const invalid = [&](CandidateInfo const& info) {
        Attributes const& held = info.candidate->attributes.own;
        for (auto const& item : items) {
            // Named references: a lambda cannot capture structured bindings in C++17.
            auto const& key = item.first;
            auto const& wanted = item.second;
            bool differs = false;
            // One differing value is enough to drop the candidate, while a missing key drops
            // nothing: with "number:sg" required, a candidate holding "SG" stays, one holding both
            // "sg" and "pl" goes, and one without "number" stays.
            for_each_value(held, key, [&](AttributeEntry const& entry) {
                differs = differs || !string::iequals(to_string(entry.second), wanted);
            });
            if (differs) {
                return true;
            }
        }
        return false;
    };
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(), invalid), candidates.end());
}

void filter_no_referent_attributes(std::vector<CandidateInfo>& candidates)
{
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [](CandidateInfo const& info) {
                                        return info.candidate->get_attribute(no_referent_key) == no_referent_value;
                                    }),
                     candidates.end());
}

} // namespace nox::anaphora
