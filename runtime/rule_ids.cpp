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

// The parts of an id that give its place in source order. An id the compiler
// did not write keeps all of itself in `head`.
struct SourcePlace {
    std::string_view head;    // up to the line number
    std::string_view line;    // decimal digits
    bool chained = false;     // a chain rule (before the plain rules of its line)
    std::string_view counter; // decimal digits of a chain rule's counter
    std::string_view text;    // the rule text, "rule:..."; empty when not found
};

SourcePlace source_place(std::string_view id)
{
    SourcePlace place{id, {}, false, {}, {}};
    auto const source = id.find(source_marker);
    if (source == std::string_view::npos) {
        return place;
    }
    // The first "_l" <digits> "_" followed by a chain or the rule text; a
    // source file name may hold "_l" too.
    for (auto at = id.find(line_marker, source); at != std::string_view::npos; at = id.find(line_marker, at + 1)) {
        std::size_t end = at + line_marker.size();
        while (end < id.size() && is_digit(id[end])) {
            ++end;
        }
        if (end == at + line_marker.size() || end >= id.size() || id[end] != '_') {
            continue;
        }
        std::string_view const rest = id.substr(end + 1);
        if (!starts_with(rest, chain_marker) && !starts_with(rest, rule_text_marker)) {
            continue;
        }
        place.head = id.substr(0, at + line_marker.size());
        place.line = id.substr(at + line_marker.size(), end - at - line_marker.size());
        place.text = rest;
        if (starts_with(rest, chain_marker)) {
            std::string_view group = rest.substr(chain_marker.size());
            auto const group_end = group.find('_');
            place.text = group_end == std::string_view::npos ? std::string_view{} : group.substr(group_end + 1);
            group = group.substr(0, group_end);
            auto const dash = group.rfind('-');
            place.chained = true;
            if (dash != std::string_view::npos && all_digits(group.substr(dash + 1))) {
                place.counter = group.substr(dash + 1);
            }
        }
        if (!starts_with(place.text, rule_text_marker)) {
            place.text = {};
        }
        return place;
    }
    return place;
}

// -1, 0 or 1 for two runs of decimal digits read as numbers of any size.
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

} // namespace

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

std::string get_priority_group(std::string const& rule_id)
{
    std::string_view const id = rule_id;
    if (!starts_with(id, rule_prefix)) {
        return {};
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

std::string_view rule_target(std::string_view rule_id)
{
    std::string_view const text = source_place(rule_id).text;
    if (text.empty()) {
        return {};
    }
    std::string_view const rest = text.substr(rule_text_marker.size());
    return rest.substr(0, rest.find_first_of("@{"));
}

bool rule_id_before(std::string_view left, std::string_view right)
{
    SourcePlace const a = source_place(left);
    SourcePlace const b = source_place(right);
    if (int const order = a.head.compare(b.head); order != 0) {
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
    return left < right;
}

} // namespace nox
