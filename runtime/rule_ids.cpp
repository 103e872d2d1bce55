#include "runtime/rule_ids.hpp"

#include <cstddef>
#include <tuple>

namespace nox {

namespace {

constexpr std::string_view rule_prefix = "rule_";
constexpr std::string_view source_marker = "$MCF:";
constexpr std::string_view chain_marker = "$GRUUID:";
constexpr std::string_view line_marker = "_l";
constexpr std::string_view rule_text_marker = "rule:";

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool all_digits(std::string_view text)
{
    for (char const c : text) {
        if (!is_digit(c)) {
            return false;
        }
    }
    return !text.empty();
}

bool starts_with(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// -1, 0 or 1 for two runs of decimal digits, or of lower-case hexadecimal
// ones, read as numbers of any size.
int compare_numbers(std::string_view left, std::string_view right)
{
    auto const strip = [](std::string_view digits) {
        auto const first = digits.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
    };
    left = strip(left);
    right = strip(right);
    if (left.size() != right.size()) {
        return left.size() < right.size() ? -1 : 1;
    }
    int const order = left.compare(right);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// A line number of the id: "_l" at `at`, then decimal digits and '_'; the
// position of that '_', or npos.
std::size_t line_end(std::string_view id, std::size_t at)
{
    if (id.compare(at, line_marker.size(), line_marker) != 0) {
        return std::string_view::npos;
    }
    std::size_t end = at + line_marker.size();
    while (end < id.size() && is_digit(id[end])) {
        ++end;
    }
    if (end == at + line_marker.size() || end >= id.size() || id[end] != '_') {
        return std::string_view::npos;
    }
    return end;
}

// What follows a line of a compiled rule: a chain or the rule text.
bool opens_rule(std::string_view rest)
{
    return starts_with(rest, chain_marker) || starts_with(rest, rule_text_marker);
}

// The index of a source's prefix ("<index>_"), from `from`: the position
// after its '_', or npos.
std::size_t after_index(std::string_view id, std::size_t from)
{
    std::size_t at = from;
    while (at < id.size() && (is_digit(id[at]) || (id[at] >= 'a' && id[at] <= 'f'))) {
        ++at;
    }
    if (at == from || at >= id.size() || id[at] != '_') {
        return std::string_view::npos;
    }
    return at + 1;
}

// What a "debug_info" value ("<path>:<line>") says of the file name. The
// attribute text has no escaping: a ';' of a name cut the value there, and
// its last component is then the start of the file name.
struct DebugPlace {
    std::string_view file;  // the file of a whole value; empty when it gives none
    std::string_view line;  // its line
    std::string_view start; // the value's last component: the start of a cut name
};

DebugPlace debug_place(std::string_view debug_info)
{
    DebugPlace place;
    auto const slash = debug_info.rfind('/');
    place.start = slash == std::string_view::npos ? debug_info : debug_info.substr(slash + 1);
    auto const colon = place.start.rfind(':');
    if (colon != std::string_view::npos && all_digits(place.start.substr(colon + 1))) {
        place.file = place.start.substr(0, colon);
        place.line = place.start.substr(colon + 1);
    }
    return place;
}

// The "_l" of the line where the id spells the file and line `debug` names
// right after the source's index: "<index>_" <file> "_" "_l" <line> "_".
std::size_t named_split(std::string_view id, std::size_t from, DebugPlace const& debug)
{
    std::size_t at = after_index(id, from);
    if (at == std::string_view::npos || id.compare(at, debug.file.size(), debug.file) != 0) {
        return std::string_view::npos;
    }
    at += debug.file.size();
    if (at >= id.size() || id[at] != '_') {
        return std::string_view::npos;
    }
    at += 1;
    std::size_t const end = line_end(id, at);
    if (end == std::string_view::npos) {
        return std::string_view::npos;
    }
    std::string_view const line = id.substr(at + line_marker.size(), end - at - line_marker.size());
    return compare_numbers(line, debug.line) == 0 ? at : std::string_view::npos;
}

// Where an earlier build's file name with a ':' ends, by the row's
// "debug_info": the "_l" of the line (`split`), or a place inside the name
// after which the split lies (`from`); else `from` unchanged.
struct NamedPlace {
    std::size_t split = std::string_view::npos;
    std::size_t from;
};

NamedPlace named_place(std::string_view id, std::size_t from, DebugPlace const& debug)
{
    // The compiler spells a ':' of the name otherwise: a name with one that
    // stands in the id is an earlier build's.
    if (debug.file.find(':') != std::string_view::npos) {
        if (std::size_t const split = named_split(id, from, debug); split != std::string_view::npos) {
            return {split, from};
        }
    }
    if (debug.start.find(':') != std::string_view::npos) {
        std::size_t const at = after_index(id, from);
        if (at != std::string_view::npos && id.compare(at, debug.start.size(), debug.start) == 0) {
            return {std::string_view::npos, at + debug.start.size()};
        }
    }
    return {std::string_view::npos, from};
}

// The "_l" of the line whose chain or rule text marker holds the first ':'
// from `from`; npos when that ':' is no such marker's.
std::size_t first_split(std::string_view id, std::size_t from)
{
    auto const colon = id.find(':', from);
    if (colon == std::string_view::npos) {
        return std::string_view::npos;
    }
    for (auto at = id.find(line_marker, from); at < colon; at = id.find(line_marker, at + 1)) {
        std::size_t const end = line_end(id, at);
        if (end == std::string_view::npos) {
            continue;
        }
        std::string_view const rest = id.substr(end + 1);
        if ((starts_with(rest, chain_marker) && end + chain_marker.size() == colon) ||
            (starts_with(rest, rule_text_marker) && end + rule_text_marker.size() == colon)) {
            return at;
        }
    }
    return std::string_view::npos;
}

// The "_l" of the line where the first ':' is no marker: the last "_l"
// <digits> "_" that is followed by a chain or the rule text and has the
// debug line, else the last that has either, else the last of all.
std::size_t last_split(std::string_view id, std::size_t from, std::string_view debug_line)
{
    std::size_t best = std::string_view::npos;
    int best_score = -1;
    for (auto at = id.find(line_marker, from); at != std::string_view::npos; at = id.find(line_marker, at + 1)) {
        std::size_t const end = line_end(id, at);
        if (end == std::string_view::npos) {
            continue;
        }
        std::string_view const line = id.substr(at + line_marker.size(), end - at - line_marker.size());
        bool const same_line = !debug_line.empty() && compare_numbers(line, debug_line) == 0;
        int const score = (opens_rule(id.substr(end + 1)) ? 2 : 0) + (same_line ? 1 : 0);
        if (score >= best_score) {
            best = at;
            best_score = score;
        }
    }
    return best;
}

} // namespace

RuleIdParts read_rule_id(std::string_view rule_id, std::string_view debug_info)
{
    RuleIdParts parts;
    parts.id = rule_id;
    parts.scope = rule_id;
    parts.head = rule_id;
    std::string_view const id = rule_id;
    auto const source = id.find(source_marker);
    if (source == std::string_view::npos) {
        return parts;
    }
    std::size_t const from = source + source_marker.size();
    parts.scope = id.substr(0, from);
    DebugPlace const debug = debug_place(debug_info);
    NamedPlace const named = named_place(id, from, debug);
    std::size_t at = named.split;
    if (at == std::string_view::npos) {
        at = first_split(id, named.from);
    }
    if (at == std::string_view::npos) {
        at = last_split(id, named.from, debug.line);
    }
    if (at == std::string_view::npos) {
        return parts;
    }
    std::size_t const end = line_end(id, at);
    parts.head = id.substr(0, at + line_marker.size());
    parts.source = id.substr(from, at - from);
    if (!parts.source.empty() && parts.source.back() == '_') {
        parts.source.remove_suffix(1);
    }
    if (std::size_t const named = after_index(parts.source, 0); named != std::string_view::npos) {
        parts.index = parts.source.substr(0, named - 1);
    }
    parts.line = id.substr(at + line_marker.size(), end - at - line_marker.size());
    parts.rest = id.substr(end + 1);
    parts.text = parts.rest;
    if (starts_with(parts.rest, chain_marker)) {
        parts.chained = true;
        std::string_view group = parts.rest.substr(chain_marker.size());
        auto const group_end = group.find('_');
        if (group_end == std::string_view::npos) {
            parts.text = {};
        } else {
            parts.text = group.substr(group_end + 1);
            parts.group = group.substr(0, group_end);
        }
        group = group.substr(0, group_end);
        auto const dash = group.rfind('-');
        if (dash != std::string_view::npos && all_digits(group.substr(dash + 1))) {
            parts.counter = group.substr(dash + 1);
        }
    }
    if (!starts_with(parts.text, rule_text_marker)) {
        parts.text = {};
    }
    return parts;
}

std::string_view debug_file_name(std::string_view debug_info)
{
    return debug_place(debug_info).file;
}

std::string get_namespace(std::string const& rule_id)
{
    std::string_view const id = rule_id;
    if (!starts_with(id, rule_prefix)) {
        return {};
    }
    auto const source = id.find(source_marker, rule_prefix.size());
    if (source == std::string_view::npos || source <= rule_prefix.size() || id[source - 1] != '_') {
        return {};
    }
    return std::string(id.substr(rule_prefix.size(), source - 1 - rule_prefix.size()));
}

std::string get_priority_group(std::string const& rule_id, std::string_view debug_info)
{
    std::string_view const id = rule_id;
    if (!starts_with(id, rule_prefix)) {
        return {};
    }
    RuleIdParts const parts = read_rule_id(id, debug_info);
    if (!parts.line.empty()) {
        return std::string(parts.group);
    }
    auto const chain = id.find(chain_marker, rule_prefix.size());
    if (chain == std::string_view::npos) {
        return {};
    }
    std::string_view const group = id.substr(chain + chain_marker.size());
    auto const end = group.find('_');
    if (end == std::string_view::npos) {
        return {};
    }
    return std::string(group.substr(0, end));
}

std::string_view rule_target(std::string_view rule_id, std::string_view debug_info)
{
    std::string_view const text = read_rule_id(rule_id, debug_info).text;
    if (text.empty()) {
        return {};
    }
    std::string_view const rest = text.substr(rule_text_marker.size());
    return rest.substr(0, rest.find_first_of("@{"));
}

bool rule_before(RuleIdParts const& a, RuleIdParts const& b)
{
    if (int const order = a.scope.compare(b.scope); order != 0) {
        return order < 0;
    }
    // The compiler writes the index in hexadecimal without leading zeros:
    // by bytes, "10" would come before "2". Ids it did not write keep their
    // order among themselves, after its own: one order for all.
    bool const indexed = !a.index.empty();
    if (indexed != !b.index.empty()) {
        return indexed;
    }
    if (indexed) {
        if (int const order = compare_numbers(a.index, b.index); order != 0) {
            return order < 0;
        }
        if (int const order = a.index.compare(b.index); order != 0) {
            return order < 0;
        }
        auto const after = [](RuleIdParts const& parts) {
            return parts.head.substr(static_cast<std::size_t>(parts.index.data() - parts.head.data()) +
                                     parts.index.size());
        };
        if (int const order = after(a).compare(after(b)); order != 0) {
            return order < 0;
        }
    } else if (int const order = a.head.compare(b.head); order != 0) {
        return order < 0;
    }
    if (int const order = compare_numbers(a.line, b.line); order != 0) {
        return order < 0;
    }
    if (a.chained != b.chained) {
        return a.chained;
    }
    if (int const order = compare_numbers(a.counter, b.counter); order != 0) {
        return order < 0;
    }
    return a.id < b.id;
}

bool rule_id_before(std::string_view left, std::string_view right)
{
    return rule_before(read_rule_id(left), read_rule_id(right));
}

} // namespace nox
