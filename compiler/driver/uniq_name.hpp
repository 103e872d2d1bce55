#pragma once
// Unique names for temporary files (work copies of domain files, sources
// written from text, the lexicon build's bucket files) and rule-group ids.

#include <string>

namespace nox::compiler {

// prefix + a fresh random version-4 UUID in canonical lower-case text
// (8-4-4-4-12 hexadecimal digits) + suffix. Every call draws from its own
// generator seeded by the system's random source, so the lexicon build's
// threads may call it at the same time without a lock.
std::string generate_uniq_name(std::string prefix, std::string suffix);

} // namespace nox::compiler
