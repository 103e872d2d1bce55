#pragma once
// The concepts that one scope of a domain removes: a domain maps a scope name
// (a rule cluster such as "entities", or "last") to the names of the concepts
// whose definition carries that scope; after the scope has run, every
// remaining concept of those names is marked deleted.

#include <set>
#include <string>

namespace nox {

// Concept names in ascending byte order.
using NamespaceAction = std::set<std::string>;

} // namespace nox
