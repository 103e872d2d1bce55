#pragma once
// Compiled regular expressions cached by pattern text and case flag, so each
// pattern is compiled once per process. Callers keep the returned Regex
// (copies share the compiled expression) instead of asking per document.

#include "foundation/regex.hpp"

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace nox {

class RegexFactory {
public:
    RegexFactory();

    // The cached expression for (pattern, flag), compiled and inserted on the
    // first request; a pattern that does not compile throws and is not cached.
    // Takes no lock: the owner of a factory serialises access.
    Regex make_regex(std::string const& pattern, bool case_insensitive);

    // The cached expression, or null when (pattern, flag) is not cached yet.
    Regex const* find(std::string const& pattern, bool case_insensitive) const;
    // Stores `compiled` unless the key is already present; returns the stored
    // entry.
    Regex const& insert(std::string const& pattern, bool case_insensitive, Regex compiled);

    std::size_t size() const;

    // The process-wide cache `gfactory`, created on first use. Look-ups of a
    // cached pattern share `regex_factory_mutex`; a new pattern is compiled
    // outside the lock, so readers never wait for a compilation.
    static Regex get_regex(std::string const& pattern, bool case_insensitive);

private:
    using Map = std::unordered_map<std::string, Regex>;
    // Index 0: case-sensitive, 1: case-insensitive. Two maps keyed by the
    // pattern alone let a look-up use the caller's text without a key copy.
    Map maps_[2];
};

// The process-wide cache; reached only through RegexFactory::get_regex.
extern std::shared_ptr<RegexFactory> gfactory;
// Guards `gfactory`: shared for look-ups, exclusive for insertion.
extern std::shared_mutex regex_factory_mutex;

Regex qel_regex(std::string const& pattern);
Regex qel_regex_case_insenitive(std::string const& pattern);

} // namespace nox
