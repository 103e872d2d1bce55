#include "functions/memento.hpp"

#include "functions/rule_functions.hpp"

#include <algorithm>

namespace nox {

bool sort_function(MementoData const& a, MementoData const& b)
{
    return a.position < b.position;
}

bool eqange_range_function(MementoData const& a, MementoData const& b)
{
    return a.value < b.value;
}

namespace {

Memento::const_iterator first_not_before(Memento const& list, unsigned position)
{
    return std::lower_bound(list.begin(), list.end(), MementoData{position, std::string()}, sort_function);
}

} // namespace

void MementoStore::add(std::string const& key, std::string const& value, unsigned const& position)
{
    Memento& list = (*this)[key];
    auto const found = first_not_before(list, position);
    if (found != list.end() && found->position == position && found->value == value) {
        return;
    }
    list.insert(found, MementoData{position, value});
}

bool MementoStore::has(std::string const& key, std::string const& value, unsigned const& position) const
{
    auto const entry = find(key);
    if (entry == end() || entry->second.empty()) {
        return false;
    }
    Memento const& list = entry->second;
    auto scan = first_not_before(list, position);
    if (scan != list.begin()) {
        // The entry before the first at or after the position: the value in
        // force when the position is reached (also when every entry is
        // before it).
        --scan;
    }
    for (; scan != list.end() && scan->position <= position; ++scan) {
        if (scan->value == value) {
            return true;
        }
    }
    return false;
}

std::string SetMementoHandler::operator()(runtime::Context const& /*context*/) const
{
    function_not_available(function_names::set_memento);
}

std::string HasMementoHandler::operator()(runtime::Context const& /*context*/) const
{
    function_not_available(function_names::has_memento);
}

} // namespace nox
