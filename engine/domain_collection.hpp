#pragma once
// The engine's side of a domain request: which cached domain files are still
// fresh. The request itself is Engine::get_domains (engine/domain_collection.cpp).

#include <string>

namespace nox {

class DomainFacade;

// Deepest chain of dependencies a domain request follows.
inline constexpr int max_dependency_depth = 64;

// True when a cached facade must be loaded again: its build stamp is -1, its
// database file is missing or newer (in nanoseconds when the facade knows
// its database's time so), or `name` is a folder of rule sources holding a
// ".qel" file (directly, not in a subfolder) written at or after the start
// of the compilation that last brought the folder up to date (or, for a
// facade not compiled so, newer than its database). A folder that cannot be
// listed throws the file system's error.
bool domains_need_to_be_recompiled(DomainFacade const& facade, std::string const& name);

} // namespace nox
