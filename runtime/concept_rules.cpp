/*
 * Filters and enriches a concept through its attributes and through the definitions kept for its
 * URI. The part-of-speech and condition checks do not unlink a concept that fails, they set its
 * deleted flag, and the inheritance walks then pass over nested concepts so flagged. Inherited and
 * defined attributes both enter the concept through add_concept_attributes, which picks the store
 * for each key. Inheritance and definitions work on the span up to the concept's end marker, so
 * the marker has to be set before they run.
 */
#include "runtime/concept_rules.hpp"

#include "document/annotation_text.hpp"
#include "document/blackboard.hpp"
#include "document/concept_placement.hpp"
#include "document/formatted_attributes.hpp"
#include "foundation/logger.hpp"
#include "foundation/regex_cache.hpp"
#include "functions/memento.hpp"
#include "functions/rule_functions.hpp"
#include "runtime/add_concept.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace nox {

// Group 1 is the URI, group 2 one digit from 1 to 9, and group 3 the key, which stays unmatched
// when the path has no dot part. A zero or a two-digit number does not match.
Regex const inherit_regex_pattern = qel_regex(R"(([A-Za-z_0-9]+)\[([1-9])\](?:\.([A-Za-z_0-9]+))?)");

namespace {

std::string const pos_key = "pos";
std::string const inherit_key = "inherit";
std::string const condition_key = "_condition";
// The rule id of the concepts a definition makes; the calls they make view it.
std::string const definitions_rule_id = "concept_definitions";

// The texts of the own values of `key`, taken before the list changes.
std::vector<std::string> own_values(Concept const* concept_, std::string const& key)
{
    // Copies, not references: callers remove the key from the same list once they have the texts.
    std::vector<std::string> values;
    auto const [first, last] = concept_->attributes.own.values(key);
    for (auto at = first; at != last; ++at) {
        values.push_back(to_string(at->second));
    }
    return values;
}

bool takes_key(std::string const& key)
{
    // The empty test comes first because front() on an empty string is undefined. Keys such as
    // "_condition" therefore stay with the concept that holds them and are not inherited.
    return key.empty() || key.front() != '_';
}

// Own entries, then the shared block's.
template <typename Visit>
void for_each_attribute(Concept const* concept_, Visit const& visit)
{
    // The order matters to the collecting code: where only the first value of a key is kept, an
    // own value hides a shared one.
    for (auto const& entry : concept_->attributes.own) {
        visit(entry);
    }
    if (concept_->attributes.shared != nullptr) {
        for (auto const& entry : *concept_->attributes.shared) {
            visit(entry);
        }
    }
}

bool pos_value_passes(std::string value, std::string const& sequence)
{
    // The blanks are erased from a by-value copy before the slashes are looked for, so "/ab c/" is
    // matched as the expression "abc". A lone "/" fails the size test and is compared as plain
    // text.
    value.erase(std::remove(value.begin(), value.end(), ' '), value.end());
    if (value.size() >= 2 && value.front() == '/' && value.back() == '/') {
        return RegexFactory::cached_rule_regex(std::string_view(value).substr(1, value.size() - 2))
            .regex_match(sequence);
    }
    return value == sequence;
}

bool is_instruction_key(std::string const& key)
{
    return key == pos_key || key == inherit_key;
}

ConceptAttributeStoreType store_of(std::string const& key)
{
    // Instruction keys are forced into the own list because the steps that carry them out read
    // their values from there; for other keys the choice is left to the concept's attribute store.
    return is_instruction_key(key) ? ConceptAttributeStoreType::own : ConceptAttributeStoreType::automatic;
}

// Lists up to this long are put in order in place.
constexpr std::size_t in_place_limit = 64;

// Puts the entries in the order adding them one by one to an empty list
// gives: keys ascending, each key's values in the order they come, a value
// text coming again within its key dropped. The entries are moved, never
// copied, and nothing is allocated: the order is worked out on places kept on
// the stack (two sorts of at most `in_place_limit` places), then the entries
// are moved along its cycles.
void put_in_list_order(Attributes::Entries& entries)
{
    // Must not exceed in_place_limit: the arrays below have that fixed size and are indexed
    // without a check. The caller tests the size first.
    std::size_t const count = entries.size();
    if (count < 2) {
        return;
    }
    std::array<std::uint8_t, in_place_limit> order{};
    std::array<bool, in_place_limit> dropped{};
    for (std::size_t i = 0; i < count; ++i) {
        order[i] = static_cast<std::uint8_t>(i);
    }
    auto const key = [&](std::uint8_t at) -> std::string const& { return entries[at].first; };
    auto const text = [&](std::uint8_t at) -> std::string const& { return raw_string(entries[at].second); };
    // By key, text and place: a repeated text of a key follows its first
    // occurrence, which is kept.
    std::sort(order.begin(), order.begin() + count, [&](std::uint8_t a, std::uint8_t b) {
        if (int const by_key = key(a).compare(key(b)); by_key != 0) {
            return by_key < 0;
        }
        if (int const by_text = text(a).compare(text(b)); by_text != 0) {
            return by_text < 0;
        }
        return a < b;
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t const at = order[i];
        // Compacting in place does not disturb this comparison: kept never passes i, so order[i -
        // 1] still holds its sorted neighbour. In a run of three equal entries the second and
        // third are both dropped, each matching the one before it.
        if (i > 0 && key(at) == key(order[i - 1]) && text(at) == text(order[i - 1])) {
            dropped[at] = true;
        } else {
            order[kept++] = at;
        }
    }
    // The kept entries by key, then place (a stable order by key).
    std::sort(order.begin(), order.begin() + kept, [&](std::uint8_t a, std::uint8_t b) {
        if (int const by_key = key(a).compare(key(b)); by_key != 0) {
            return by_key < 0;
        }
        return a < b;
    });
    // Moves entry order[k] to place k for every k, along the cycles of the
    // permutation; the dropped entries end up past the kept ones.
    std::size_t next_free = kept;
    // source[k] is the place the entry for k comes from. Dropped entries fill the places from kept
    // on, which makes it a full permutation. For b=1, a=2, b=1 the third entry is dropped, kept is
    // 2 and source is 1, 0, 2; the moves give a=2, b=1 and the last entry is erased.
    std::array<std::uint8_t, in_place_limit> source{};
    for (std::size_t k = 0; k < kept; ++k) {
        source[k] = order[k];
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (dropped[i]) {
            source[next_free++] = static_cast<std::uint8_t>(i);
        }
    }
    std::array<bool, in_place_limit> placed{};
    for (std::size_t start = 0; start < count; ++start) {
        if (placed[start] || source[start] == start) {
            placed[start] = true;
            continue;
        }
        // Taking the first entry out frees its place, so each move along the cycle fills a place
        // already emptied. The loop ends at the place whose source is start, and that one receives
        // the held entry.
        AttributeEntry held = std::move(entries[start]);
        std::size_t at = start;
        while (source[at] != start) {
            entries[at] = std::move(entries[source[at]]);
            placed[at] = true;
            at = source[at];
        }
        entries[at] = std::move(held);
        placed[at] = true;
    }
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
}

} // namespace

void add_concept_attributes(Concept* concept_, Attributes const& attributes)
{
    for (auto const& entry : attributes) {
        concept_->add(entry, store_of(entry.first));
    }
}

void add_concept_attributes(Concept* concept_, Attributes&& attributes)
{
    if (attributes.empty()) {
        return;
    }
    ConceptAttributes& target = concept_->attributes;
    if (target.own.empty() && target.shared == nullptr && attributes.size() <= in_place_limit) {
        // Without a shared block every entry goes to the own list, which
        // becomes the given list once it is in the list's order.
        put_in_list_order(attributes.entries);
        target.own.entries = std::move(attributes.entries);
        // A moved-from vector has an unspecified content, so it is cleared to leave the caller an
        // empty list.
        attributes.entries.clear();
        return;
    }
    for (auto& entry : attributes) {
        // Read before the move below, which may take the key's text with it.
        ConceptAttributeStoreType const store = store_of(entry.first);
        concept_->attributes.add(std::move(entry), store);
    }
}

bool apply_pos_filter(AnnotationCollection& /*list*/, Concept* concept_)
{
    if (concept_->attributes.own.empty() && concept_->attributes.shared == nullptr) {
        return true; // most concepts: nothing to ask
    }
    if (!concept_->attributes.own.has_attribute(pos_key) &&
        (concept_->attributes.shared == nullptr || !concept_->attributes.shared->has_attribute(pos_key))) {
        return true;
    }
    std::string const sequence = get_pos_sequence(concept_);
    bool passed = false;
    // The values are alternatives: one that passes is enough.
    for (auto const& value : own_values(concept_, pos_key)) {
        if (pos_value_passes(value, sequence)) {
            passed = true;
            break;
        }
    }
    concept_->remove_attributes(pos_key);
    if (!passed) {
        concept_->flags.set(concept_deleted);
    }
    return passed;
}

void apply_inheritance(AnnotationCollection& list, Concept* concept_)
{
    if (concept_->attributes.own.empty() || concept_->uri == function_names::anaphora ||
        !concept_->attributes.own.has_attribute(inherit_key)) {
        return;
    }
    std::vector<Attributes> collected;
    for (auto const& value : own_values(concept_, inherit_key)) {
        collected.push_back(value == "true" ? collect_inheritance_attribute(list, concept_)
                                            : collect_inheritance_attribute(list, concept_, value));
    }
    // Done after the values were read and before the collected entries go in. takes_key lets an
    // "inherit" entry through, so removing later would also take out one copied from a nested
    // concept.
    concept_->remove_attributes(inherit_key);
    for (auto const& attributes : collected) {
        add_concept_attributes(concept_, attributes);
    }
}

Attributes collect_inheritance_attribute(AnnotationCollection& /*list*/, Concept* concept_)
{
    Attributes result;
    Annotation const* const stop = concept_;
    // Walks backwards from the end marker to the concept itself, so the first value met for a key
    // is the one nearest the end. If the last nested concept has k=x and an earlier one k=y and
    // m=z, the result is k=x and m=z. Without an end marker the result is empty.
    Annotation const* at = concept_->end_marker != nullptr ? concept_->end_marker->prev : nullptr;
    for (; at != nullptr && at != stop; at = at->prev) {
        if (at->type != annotation_concept) {
            continue;
        }
        auto const* nested = static_cast<Concept const*>(at);
        if (nested->uri != concept_->uri || nested->is_deleted()) {
            continue;
        }
        for_each_attribute(nested, [&](AttributeEntry const& entry) {
            if (takes_key(entry.first) && !has(result, entry.first)) {
                result.add(entry);
            }
        });
    }
    return result;
}

Attributes collect_inheritance_attribute(AnnotationCollection& /*list*/, Concept* concept_, std::string const& path)
{
    Attributes result;
    SMatch match;
    if (!inherit_regex_pattern.regex_match(path, match)) {
        NOX_LOG(wlog::runtime_logger_id, wlog::debug, "Could not parse inherit attribute, check your rules");
        return result;
    }
    std::string const& uri = match[1].str;
    // The pattern admits only 1 to 9, so the count starts at one or more. For "Name[2].k" the
    // first live "Name" lowers it to 1 and the second to 0, which selects that one; with fewer
    // matches source stays null and the result is empty.
    int remaining = match[2].str.front() - '0';
    std::string const key = match.size() > 3 && match[3].matched ? match[3].str : std::string();

    Annotation const* const stop = concept_->end_marker;
    Concept const* source = nullptr;
    // The start comes from align_begin_concept, so the walk may meet the concept itself, which is
    // skipped by address. With no end marker it runs to the end of the list.
    for (Annotation const* at = align_begin_concept(concept_); at != nullptr && at != stop; at = at->next) {
        if (at == concept_ || at->type != annotation_concept) {
            continue;
        }
        auto const* nested = static_cast<Concept const*>(at);
        if (nested->uri == uri && !nested->is_deleted() && --remaining == 0) {
            source = nested;
            break;
        }
    }
    if (source == nullptr) {
        return result;
    }
    for_each_attribute(source, [&](AttributeEntry const& entry) {
        // Unlike the walk for "true", this does not stop at the first value of a key: each entry
        // under the key is offered to the result.
        if (takes_key(entry.first) && (key.empty() || entry.first == key)) {
            result.add(entry);
        }
    });
    return result;
}

void apply_concept_definitions(AddConceptToCollection& collector,
                               std::map<std::string, ConceptDefinition> const& definitions, Concept* concept_,
                               runtime::Context& context)
{
    auto const found = definitions.find(concept_->uri);
    if (found == definitions.end()) {
        return;
    }
    ConceptDefinition const& definition = found->second;
    Blackboard& blackboard = collector.document();

    // A working copy, since formatted values are replaced and resolved in it while the definition
    // serves later concepts too.
    Attributes values = definition.attributes;
    for (auto& entry : values) {
        std::string const& text = to_string(entry.second);
        if (text.size() >= 2 && text[0] == 'f' && text[1] == '"') {
            // Cuts the leading f" and the last character: f"a b" has six characters, so three are
            // taken from place 2, giving a b. The pattern is built before entry.second is
            // overwritten, as text may refer to it.
            std::string pattern = text.size() >= 3 ? text.substr(2, text.size() - 3) : std::string();
            entry.second = AttributeFormatValue{std::move(pattern), std::string()};
        }
    }
    resolve_attributes(blackboard, values, context);
    for (auto const& entry : values) {
        Attributes one;
        // Stored as text, so the concept receives the resolved string and not the format value.
        one.add(entry.first, to_string(entry.second));
        add_concept_attributes(concept_, one);
    }

    // The concept's span, for the derived concepts of function entries.
    auto const first = AnnotationPosition(concept_);
    auto const last = AnnotationPosition(concept_->end_marker);
    for (auto const& function : definition.functions) {
        if (function.name == function_names::push_att) {
            // Overwrites the name and arguments in the caller's context, which keeps them after
            // the call.
            context.name = function_names::push_att;
            context.arguments = convert_attributes(function.attributes);
            apply_function(blackboard, context);
        } else if (function.name == function_names::inherit) {
            Attributes arguments = function.attributes;
            // Names the concept's own URI as the target; the argument is added to a copy because
            // the definition is const.
            arguments.add("to", concept_->uri);
            collector(first, last, function.name, arguments, nullptr, definitions_rule_id);
        } else {
            Attributes arguments = function.attributes;
            collector(first, last, function.name, arguments, nullptr, definitions_rule_id);
        }
    }
}

void apply_conditions(Blackboard& blackboard, Concept* concept_)
{
    if (concept_->attributes.own.empty()) {
        return; // no condition
    }
    bool ok = true;
    // All conditions must hold, so the loop ends after the first that fails. The values are left
    // on the concept, unlike "pos" and "inherit".
    for (auto const& condition : own_values(concept_, condition_key)) {
        if (blackboard.memento_store == nullptr) {
            concept_->flags.set(concept_deleted);
            continue;
        }
        if (!ok) {
            break;
        }
        auto const equals = condition.find('=');
        std::string const name = condition.substr(0, equals);
        std::string value;
        if (equals != std::string::npos) {
            auto const next = condition.find('=', equals + 1);
            // The value ends at a second '=': for "k=v=w" the signs are at 1 and 3, so one
            // character from place 2 is taken, "v", and the rest is ignored.
            value = condition.substr(equals + 1, next == std::string::npos ? std::string::npos : next - equals - 1);
        }
        ok = blackboard.memento_store->has(name, value, concept_->begin);
    }
    if (!ok) {
        concept_->flags.set(concept_deleted);
    }
}

} // namespace nox
