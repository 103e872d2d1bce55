#pragma once
// Tables of lookup cases: a word and the readings a lookup must give for it.

#include "lookup/lookup_interface.hpp"

#include <string>
#include <vector>

namespace velmor_test {

struct LookupCase {
    std::string word;
    std::vector<std::string> readings;
};

// Looks every case's word up and expects exactly its readings, in order; a
// failure names the word and the lookup kind.
void expect_readings(nox::afst::LookupInterface& lookup, std::vector<LookupCase> const& cases);

} // namespace velmor_test
