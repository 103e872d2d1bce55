#pragma once
// Per-document rule profiling: time and count per rule and per domain-lexicon
// run, the concepts each rule added, and the concepts that several rules
// produced over the same text, reported as one JSON text.

#include "analysis/profiler_interface.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace nox::profiler {

struct Hit {
    std::uint64_t count = 0;
};

struct Info {
    std::string name;
    std::int64_t start = 0; // system clock, nanoseconds, at the last start
    double total = 0;       // nanoseconds
    std::int32_t count = 0; // starts
    std::map<std::string, Hit> hits;
    // The rule row's "debug_info" (its source and line), when init made the
    // record.
    std::string debug_info;
};

// A rule location ("<file id>:<line>") from a concept's "_rule" attribute.
struct HitRuleInfo {
    std::string location;
    friend bool operator<(HitRuleInfo const& a, HitRuleInfo const& b) { return a.location < b.location; }
};

struct ParseRuleIDType {
    std::string file;
    std::int64_t line = 0;
    std::string rest;
};

class Profiler : public ProfilerInterface {
public:
    // Reads the rule files of the domain's ".dom_inc" companion (read-only; a
    // missing companion adds nothing) and makes a record per rule.
    void init(DomainInterface* domain, RuleCollectionBase const& rules) override;
    void start(std::string const& name) override;
    void stop(std::string const& name) override;
    void hit(std::string const& rule_id, Concept const* concept_) override;
    // Throws std::runtime_error "Exception: profiler: report <reason>".
    std::string const& report() const override;
    // Removes the records; matches and file names stay.
    void clear() override;

    // A compiler-made rule id decoded to its file, line and rest; any other
    // name is its own file, line 0.
    ParseRuleIDType parse_rule_id(std::string const& text) const;
    // "<file id>:<line>" with a known file id decoded; anything else is its
    // own file, line 0.
    ParseRuleIDType resolve_filename(std::string const& text) const;

    std::map<std::string, Info> records;
    std::map<std::string, std::map<std::string, std::set<HitRuleInfo>>> matches;
    std::map<std::string, std::string> file_names;
    mutable std::string report_text;
};

} // namespace nox::profiler
