#pragma once
// A deterministic rule source of mixed shapes for the front end's tests and
// benchmarks: rules with every token item, groups with each operator kind,
// negations, captures with targets and attributes, nested concept patterns,
// lexicons, annotation definitions, decorators, namespaces, chains,
// variable definitions and references, and comments. The same seed gives the
// same text.

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmor_test {

struct RuleSourceShape {
    std::size_t rules = 100;           // rule statements
    std::size_t lexicon_entries = 100; // entries over all lexicons
    std::size_t entries_per_lexicon = 1000;
    std::uint64_t seed = 1;
};

struct RuleSource {
    std::string text;
    std::size_t rule_statements = 0; // rule statements written, those in namespaces and chains included
    std::size_t statements = 0;      // statements of every kind at any level
};

RuleSource generate_rule_source(RuleSourceShape const& shape);

} // namespace velmor_test
