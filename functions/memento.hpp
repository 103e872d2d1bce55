#pragma once
// The document's memory of remembered values: per key, the values set by
// rules with the position (byte offset) they were set at. qel::set_memento
// records, qel::has_memento and the "_condition" attributes of concepts test
// whether a value is in force at a position.

#include "functions/call_context.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nox {

struct MementoData {
    std::uint32_t position;
    std::string value;
};

// One key's values, ordered by position; among the values of one position
// the newest comes first.
using Memento = std::vector<MementoData>;

// Position order.
bool sort_function(MementoData const& a, MementoData const& b);
// Value order (byte-wise, shorter first on a tie); offered, not used here.
bool eqange_range_function(MementoData const& a, MementoData const& b);

class MementoStore : public std::map<std::string, Memento> {
public:
    // Records `value` for `key` at `position`. Setting the value that is
    // already the newest at that position changes nothing.
    void add(std::string const& key, std::string const& value, unsigned const& position);
    // True when `value` is in force for `key` at `position`: it was set last
    // at the last position before it, or was set at the position.
    bool has(std::string const& key, std::string const& value, unsigned const& position) const;
};

// Lists the store on standard output: "key:<key>", then one line
// "location:<position> value:<value>" per entry; each line flushed.
void print_memento_info(MementoStore const& store);

// qel::set_memento: remembers every attribute of the function concept at its
// position ("_rule" and "_domain" excepted).
struct SetMementoHandler {
    std::string operator()(runtime::Context const& context) const;
};

// qel::has_memento: adds the output concept named by "concept" over the
// function concept when its other attributes ("_rule" and "_domain"
// excepted) are in force there; nothing without a store or a "concept".
struct HasMementoHandler {
    std::string operator()(runtime::Context const& context) const;
};

} // namespace nox
