/*
 * Collects time, start counts and concept hits per rule id and renders them as one JSON report.
 * init fills the map of source names and makes a record per rule; start and stop then bracket each
 * run, and hit takes in the concepts. These calls share the records keyed by rule id, while
 * matches groups rule locations by concept uri and covered text. report reads both maps and turns
 * ids back into files and lines, so names resolve only as far as init has loaded them.
 */
#include "analysis/profiler.hpp"

#include "compiler/builder/debug_id.hpp"
#include "compiler/builder/json_tables.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/object_rows.hpp"
#include "document/annotation_text.hpp"
#include "foundation/regex.hpp"
#include "foundation/string_utils.hpp"
#include "runtime/domain_interface.hpp"
#include "runtime/rule_ids.hpp"
#include "runtime/rule_interface.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace nox::profiler {
namespace {

// The first group is greedy, so the split falls at the last ':': "a:b:12" gives "a:b" and "12".
Regex const location_pattern("(.*):(.*)");

std::int64_t now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::uint64_t line_value(std::int64_t line)
{
    return static_cast<std::uint64_t>(line);
}

// The path of the source whose prefix `source` (as a rule id spells it)
// stands for, in the compiler's map of sources (prefix as it is to path);
// null when the map has none. Builds spelt the prefix in turn as it is, with
// ':' as "%3A", and with '%' as "%25" too, so an id's spelling may stand for
// two names of its index in the maps of two domains ("a%3Ab": "a:b", or
// "a%3Ab" of a build that left '%' as it is). The file the rule row's
// "debug_info" names is taken first, then the name this build spells so,
// then the name as it is.
std::string const* source_path(std::map<std::string, std::string> const& names, std::string_view source,
                               std::string_view debug_info)
{
    std::string const* found = nullptr;
    // The index is the part up to and with the first '_': for "3_a%3Ab" it is "3_". A source
    // without '_' goes straight to the exact lookup below.
    if (auto const cut = source.find('_'); cut != std::string_view::npos) {
        std::string_view const index = source.substr(0, cut + 1);
        std::string_view const named = debug_file_name(debug_info);
        // Lower ranks first.
        auto const rank = [&](std::string const& prefix, std::vector<std::string> const& spellings) {
            // The substr cannot throw: the loop below passes only prefixes that start with the
            // index, which is cut + 1 characters long.
            if (!named.empty() && std::string_view(prefix).substr(cut + 1) == named) {
                return 0;
            }
            if (spellings.front() == source) {
                return 1;
            }
            return prefix == source ? 2 : 3;
        };
        int found_rank = 0;
        // The map is sorted, so the names of one index lie side by side and the walk can stop at
        // the first key that no longer starts with it.
        for (auto entry = names.lower_bound(std::string(index));
             entry != names.end() && nox::string::starts_with(entry->first, index); ++entry) {
            auto const spellings = compiler::rule_id_prefix_spellings(entry->first);
            if (std::find(spellings.begin(), spellings.end(), source) == spellings.end()) {
                continue;
            }
            int const entry_rank = rank(entry->first, spellings);
            // Strictly lower, so among names of equal rank the first in key order stays.
            if (found == nullptr || entry_rank < found_rank) {
                found = &entry->second;
                found_rank = entry_rank;
            }
        }
    }
    if (found == nullptr) {
        auto const entry = names.find(std::string(source));
        found = entry != names.end() ? &entry->second : nullptr;
    }
    return found;
}

} // namespace

void Profiler::init(DomainInterface* domain, RuleCollectionBase const& rules)
{
    // A null domain or one without a database file still gets its rule records below; ids then
    // keep the source spelling they carry.
    if (domain != nullptr && !domain->get_sqlite_filename().empty()) {
        std::filesystem::path companion = domain->get_sqlite_filename();
        companion.replace_extension(".dom_inc");
        // With an error code a failing check counts as a missing companion instead of throwing.
        std::error_code error;
        if (std::filesystem::exists(companion, error)) {
            auto const db =
                afst::serialization::open_shared_db(companion.c_str(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
            // Reported as UTF-8 text: bytes of a name that are not are spelt.
            for (auto const& [id, file] :
                 afst::serialization::get_object<compiler::StringStringMap>(db, "uniq_id_2_filename_map")) {
                // emplace keeps a name that is already there, so a second init never replaces an
                // id's file.
                file_names.emplace(id, compiler::shown_name(file));
            }
        }
    }
    for (auto const& rule : rules.rules) {
        if (rule == nullptr) {
            continue;
        }
        // A record that exists already keeps its count, time and hits; only its name and
        // debug_info are set again.
        auto& record = records[rule->id()];
        record.name = rule->id();
        record.debug_info = rule->attribute(debug_info_key);
    }
}

void Profiler::start(std::string const& name)
{
    auto& record = records[name];
    record.name = name;
    // Runs are counted when they start, so one that is never stopped shows in the count but adds
    // no time.
    ++record.count;
    // There is one start time per name, so runs of the same name must not nest: the inner start
    // would replace the outer one.
    record.start = now();
}

void Profiler::stop(std::string const& name)
{
    auto const record = records.find(name);
    // A name without a record is ignored, for instance when clear came between start and stop.
    if (record == records.end()) {
        return;
    }
    record->second.total += static_cast<double>(now() - record->second.start);
}

void Profiler::hit(std::string const& rule_id, Concept const* concept_)
{
    // Concepts whose uri starts with '$' stay out of both the hits and the matches.
    if (concept_ == nullptr || (!concept_->uri.empty() && concept_->uri[0] == '$')) {
        return;
    }
    auto& record = records[rule_id];
    record.name = rule_id;
    ++record.hits[concept_->uri].count;

    std::string const text = get_annotation_string(AnnotationPosition(const_cast<Concept*>(concept_)),
                                                   AnnotationPosition(concept_->end_marker));
    // A set of locations: the same rule producing the same uri over the same text twice counts as
    // one.
    auto& locations = matches[concept_->uri][text];
    for (AttributeEntry const& entry : concept_->attributes.own) {
        if (entry.first == "_rule") {
            locations.insert(HitRuleInfo{to_string(entry.second)});
        }
    }
}

std::string const& Profiler::report() const
{
    try {
        std::vector<Info const*> sorted;
        sorted.reserve(records.size());
        for (auto const& [name, info] : records) {
            sorted.push_back(&info);
        }
        // Ascending by total time, so the costliest rule comes last; equal totals keep the name
        // order of the records.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](Info const* a, Info const* b) { return a->total < b->total; });

        nlohmann::json value;
        auto& rules = value["profile"]["rules"];
        rules["files"] = nlohmann::json::object();
        rules["description"] = "timing/counts of the different rules,lexicons,api calls,anaphora and conjecture.";
        auto& files = rules["files"];
        for (Info const* info : sorted) {
            ParseRuleIDType const decoded = parse_rule_id(info->name);
            auto& file = files[decoded.file];
            // Rules that decode to the same file share one array, which only the first of them
            // creates.
            if (!file.contains("locations")) {
                file["locations"] = nlohmann::json::array();
            }
            nlohmann::json location;
            location["line"] = line_value(decoded.line);
            location["triggered"] = info->count;
            location["nanosec"] = info->total;
            // Set up front so that a rule without hits reports an empty object.
            location["hits"] = nlohmann::json::object();
            for (auto const& [uri, hit_count] : info->hits) {
                location["hits"][uri]["cnt"] = hit_count.count;
            }
            file["locations"].push_back(std::move(location));
        }

        auto& matched = value["profile"]["matches"];
        matched["concept"] = nlohmann::json::object();
        matched["description"] = "results of rules that matches the same data.";
        for (auto const& [uri, texts] : matches) {
            for (auto const& [text, locations] : texts) {
                // Only a text that at least two different locations matched is of interest here.
                if (locations.size() <= 1) {
                    continue;
                }
                auto& list = matched["concept"][uri][text]["rules"];
                list = nlohmann::json::array();
                for (HitRuleInfo const& location : locations) {
                    ParseRuleIDType const decoded = resolve_filename(location.location);
                    list.push_back({{"file", decoded.file}, {"line", line_value(decoded.line)}});
                }
            }
        }
        // dump throws on text that is not UTF-8, and report_text then keeps its earlier value. The
        // reference handed out shows the new text after the next successful report.
        report_text = value.dump();
    } catch (std::exception const& error) {
        throw std::runtime_error(std::string("Exception: profiler: report ") + error.what());
    }
    return report_text;
}

void Profiler::clear()
{
    // The debug_info goes with the records, so until init runs again rule ids are decoded without
    // that hint.
    records.clear();
}

ParseRuleIDType Profiler::parse_rule_id(std::string const& text) const
{
    // Lexicon runs and other names without the prefix end here; a text shorter than five
    // characters simply compares unequal.
    if (text.compare(0, 5, "rule_") != 0) {
        return {text, 0, {}};
    }
    // An earlier build spelt a source file name with the id's markers as it
    // is: the rule's row names its source, which tells where the name ends.
    auto const record = records.find(text);
    std::string_view const debug_info = record != records.end() ? record->second.debug_info : std::string_view();
    RuleIdParts const parts = read_rule_id(text, debug_info);
    if (parts.line.empty()) {
        return {text, 0, {}};
    }
    std::int64_t line = 0;
    try {
        line = std::stol(std::string(parts.line), nullptr, 10);
    } catch (std::exception const&) {
        return {text, 0, {}};
    }
    // Without a known path the source is reported as the id spells it.
    std::string const* const file = source_path(file_names, parts.source, debug_info);
    return {file != nullptr ? *file : std::string(parts.source), line, std::string(parts.rest)};
}

ParseRuleIDType Profiler::resolve_filename(std::string const& text) const
{
    SMatch match;
    if (location_pattern.regex_search(text, match)) {
        auto const file = file_names.find(match[1].str);
        if (file != file_names.end()) {
            return {file->second, std::stol(match[2].str, nullptr, 10), {}};
        }
    }
    return {text, 0, {}};
}

} // namespace nox::profiler
