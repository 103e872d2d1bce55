#pragma once
// An anaphor's "required" and "relevancy" items and how a candidate fares
// against them. The checks run per candidate are inline.

#include "document/annotation.hpp"
#include "foundation/string_utils.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nox::anaphora {

// "_ana" = "no_referent" keeps a concept from being a referent.
inline std::string const no_referent_key = "_ana";
inline std::string const no_referent_value = "no_referent";

template <typename Visit>
void for_each_value(Attributes const& attributes, std::string const& key, Visit const& visit)
{
    auto const [first, last] = attributes.values(key);
    for (auto at = first; at != last; ++at) {
        visit(*at);
    }
}

// An anaphor's "required" and "relevancy" items, read once per call rather
// than once per candidate.
struct Items {
    struct Relevancy {
        std::string name;
        std::string value;
        double weight = 0.0;
    };
    std::vector<std::pair<std::string, std::string>> required;
    std::vector<Relevancy> relevancy;
    bool no_attributes = false; // neither own nor shared ones
};

Items read_items(Concept const& anaphor);

// Whether the candidate passes the required items (its first value, ASCII
// case ignored), and its score: the first relevancy item whose value it holds
// decides, each other value met before lowering the score by 0.1.
inline std::pair<bool, double> relevancy_of(Items const& items, Concept const& candidate)
{
    for (auto const& item : items.required) {
        if (!candidate.has_attribute(item.first) ||
            !string::iequals(candidate.get_attribute(item.first), item.second)) {
            return {false, 0.0};
        }
    }
    if (items.no_attributes) {
        return {true, 0.0};
    }
    double score = 0.0;
    for (Items::Relevancy const& item : items.relevancy) {
        std::optional<double> decided;
        auto const scan = [&](Attributes const& attributes) {
            for_each_value(attributes, item.name, [&](AttributeEntry const& held) {
                if (decided) {
                    return;
                }
                if (to_string(held.second) == item.value) {
                    decided = score + item.weight;
                } else {
                    score -= 0.1;
                }
            });
        };
        scan(candidate.attributes.own);
        if (!decided && candidate.attributes.shared != nullptr) {
            scan(*candidate.attributes.shared);
        }
        if (decided) {
            return {true, *decided};
        }
    }
    return {true, score};
}

// Whether the candidate's own list holds a required key with another value
// (ASCII case ignored), as filter_invalid_required_attributes removes.
inline bool breaks_required(Items const& items, Concept const& candidate)
{
    for (auto const& item : items.required) {
        bool differs = false;
        for_each_value(candidate.attributes.own, item.first, [&](AttributeEntry const& entry) {
            differs = differs || !string::iequals(to_string(entry.second), item.second);
        });
        if (differs) {
            return true;
        }
    }
    return false;
}

inline bool refuses_reference(Concept const& candidate)
{
    return candidate.get_attribute(no_referent_key) == no_referent_value;
}

} // namespace nox::anaphora
