/*
 * Remembers attribute values by key and text position, and adds a concept where given values hold.
 * Setting writes the attributes of a function concept into the document's store at that concept's
 * begin. Testing looks values up at the begin of another function concept and, if all hold, passes
 * the concept named by "concept" to the document's collector. The store is made by the first set
 * call, so a test before that does nothing. Adding and looking up both rest on each list staying
 * sorted by position.
 */
#include "functions/memento.hpp"

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "functions/rule_functions.hpp"
#include "runtime/add_concept.hpp"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

namespace nox {

// Compares positions alone, so entries of one position count as equal and lower_bound lands on the
// first of them.
bool sort_function(MementoData const& a, MementoData const& b)
{
    return a.position < b.position;
}

bool eqange_range_function(MementoData const& a, MementoData const& b)
{
    return a.value < b.value;
}

namespace {

// The probe's empty value plays no part. With positions 3, 7, 7, 9, asking for 7 gives the second
// entry, 8 the fourth and 10 the end.
Memento::const_iterator first_not_before(Memento const& list, unsigned position)
{
    return std::lower_bound(list.begin(), list.end(), MementoData{position, std::string()}, sort_function);
}

} // namespace

// Inserting before the entries of the same position keeps the newest first: "a" then "b" at 5
// gives b, a. A second "b" is dropped, while a second "a" is inserted again and gives a, b, a.
void MementoStore::add(std::string const& key, std::string const& value, unsigned const& position)
{
    Memento& list = (*this)[key];
    auto const found = first_not_before(list, position);
    if (found != list.end() && found->position == position && found->value == value) {
        return;
    }
    list.insert(found, MementoData{position, value});
}

// Take x as the newest and w as the older value at 2, and y at 6: at 1 nothing holds, at 2 both x
// and w, at 6 y and x, at 7 only y.
bool MementoStore::has(std::string const& key, std::string const& value, unsigned const& position) const
{
    auto const entry = find(key);
    if (entry == end() || entry->second.empty()) {
        return false;
    }
    Memento const& list = entry->second;
    auto const at = first_not_before(list, position);
    for (auto scan = at; scan != list.end() && scan->position == position; ++scan) {
        if (scan->value == value) {
            return true;
        }
    }
    if (at == list.begin()) {
        return false;
    }
    // The value in force when the position is reached: the one set last at
    // the last position before it, which is the first of that position.
    auto in_force = std::prev(at);
    while (in_force != list.begin() && std::prev(in_force)->position == in_force->position) {
        --in_force;
    }
    return in_force->value == value;
}

void print_memento_info(MementoStore const& store)
{
    for (auto const& [key, list] : store) {
        std::cout << "key:" << key << std::endl;
        for (MementoData const& entry : list) {
            std::cout << "location:" << entry.position << " value:" << entry.value << std::endl;
        }
    }
}

namespace {

std::string const concept_key = "concept";

// Debug attributes that rule execution and insertion add with "rule_info":
// they name the rule, not a remembered value.
bool is_debug_key(std::string const& key)
{
    return key == "_rule" || key == "_domain";
}

// Calls `visit` with every (key, value) of the concept, own entries first,
// until it answers false.
template <typename Visit>
void for_each_value(ConceptAttributes const& attributes, Visit visit)
{
    for (AttributeEntry const& entry : attributes.own) {
        if (!visit(entry)) {
            return;
        }
    }
    if (attributes.shared) {
        for (AttributeEntry const& entry : *attributes.shared) {
            if (!visit(entry)) {
                return;
            }
        }
    }
}

} // namespace

// A "concept" attribute is recorded like any other key here, while has_memento reads it as the
// name of its output.
std::string SetMementoHandler::operator()(runtime::Context const& context) const
{
    Concept const* const function = context.concept;
    if (context.blackboard == nullptr || function == nullptr) {
        return {};
    }
    std::shared_ptr<MementoStore>& store = context.blackboard->memento_store;
    if (store == nullptr) {
        store = std::make_shared<MementoStore>();
    }
    unsigned const position = function->begin;
    for_each_value(function->attributes, [&](AttributeEntry const& entry) {
        if (!is_debug_key(entry.first)) {
            store->add(entry.first, to_string(entry.second), position);
        }
        return true;
    });
    return {};
}

std::string HasMementoHandler::operator()(runtime::Context const& context) const
{
    Concept* const function = context.concept;
    if (context.blackboard == nullptr || function == nullptr || context.blackboard->memento_store == nullptr) {
        return {};
    }
    Blackboard& document = *context.blackboard;
    MementoStore const& store = *document.memento_store;
    unsigned const position = function->begin;
    // Starts true, so a function concept without conditions adds its concept as soon as a store
    // exists.
    bool in_force = true;
    for_each_value(function->attributes, [&](AttributeEntry const& entry) {
        if (entry.first != concept_key && !is_debug_key(entry.first)) {
            in_force = store.has(entry.first, to_string(entry.second), position);
        }
        // Stops at the first condition that fails; going on would let a later success overwrite
        // in_force.
        return in_force;
    });
    if (!in_force) {
        return {};
    }
    // Read only after the conditions have held, so a missing "concept" goes unlogged when they
    // fail.
    std::string const uri = function->get_attribute(concept_key);
    if (uri.empty()) {
        NOX_LOG(wlog::runtime_logger_id, wlog::error, "qel::has_memento function requires a concept attribute !");
        return {};
    }
    if (is_function(uri)) {
        // The concept added would call a function, this one at its own span.
        std::ostringstream message;
        message << "qel::has_memento cannot add the function concept '" << uri << "' [rule " << context.rule_id << "]";
        throw Exception(message);
    }
    if (document.concept_collector == nullptr) {
        return {};
    }
    Concept* const added = (*document.concept_collector)(static_cast<Annotation const*>(function), function->end_marker,
                                                         uri, std::string(), nullptr, "memento");
    if (added != nullptr) {
        added->flags.set(concept_import);
    }
    return {};
}

} // namespace nox
