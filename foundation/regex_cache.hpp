#pragma once
// Compiled regular expressions cached by pattern text and case flag, so each
// pattern is compiled once per process. Callers keep the returned Regex
// (copies share the compiled expression) instead of asking per document.

#include "foundation/regex.hpp"

#include <deque>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace nox {

class RegexFactory {
public:
    RegexFactory();
    // Keys view the factory's own pattern texts: a copy would view the
    // original's.
    RegexFactory(RegexFactory const&) = delete;
    RegexFactory& operator=(RegexFactory const&) = delete;

    // The cached expression for (pattern, flag), compiled and inserted on the
    // first request; a pattern that does not compile throws and is not cached.
    // Takes no lock: the owner of a factory serialises access.
    Regex make_regex(std::string_view pattern, bool case_insensitive);

    // The cached expression, or null when (pattern, flag) is not cached yet.
    // Looks up the text where it is: no key is built.
    Regex const* find(std::string_view pattern, bool case_insensitive) const;
    // Stores `compiled` unless the key is already present; returns the stored
    // entry, which stays in place as long as the factory.
    Regex const& insert(std::string_view pattern, bool case_insensitive, Regex compiled);

    std::size_t size() const;

    // The process-wide cache `gfactory`, created on first use. Look-ups of a
    // cached pattern share `regex_factory_mutex`; a new pattern is compiled
    // outside the lock, so readers never wait for a compilation.
    static Regex get_regex(std::string_view pattern, bool case_insensitive);
    // The same expression as get_regex, as the calling thread's own entry:
    // valid until the thread ends, and a repeated request takes no lock,
    // copies nothing and leaves the expression's count alone. For checks
    // made per token or per concept.
    static Regex const& cached_regex(std::string_view pattern, bool case_insensitive);
    // The case-sensitive expression of a rule-language pattern, compiled from
    // qel::convert_range(pattern) through the process-wide cache. The calling
    // thread remembers it under the pattern as written, so a repeated request
    // converts nothing; valid until the thread ends. Throws what
    // convert_range and the compilation throw; nothing is cached then.
    static Regex const& cached_rule_regex(std::string_view rule_pattern);

private:
    // Index 0: case-sensitive, 1: case-insensitive. Keys view texts held in
    // `patterns_` (a deque never moves its elements).
    using Map = std::unordered_map<std::string_view, Regex>;
    Map maps_[2];
    std::deque<std::string> patterns_;
};

// The process-wide cache; reached only through RegexFactory's static members.
extern std::shared_ptr<RegexFactory> gfactory;
// Guards `gfactory`: shared for look-ups, exclusive for insertion.
extern std::shared_mutex regex_factory_mutex;

Regex qel_regex(std::string_view pattern);
Regex qel_regex_case_insenitive(std::string_view pattern);

} // namespace nox
