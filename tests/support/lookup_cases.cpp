/*
 * Checks each table row against one lookup; a mismatch is recorded and the remaining words are
 * still checked.
 */
#include "support/lookup_cases.hpp"

#include <gtest/gtest.h>

namespace velmor_test {

void expect_readings(nox::afst::LookupInterface& lookup, std::vector<LookupCase> const& cases)
{
    for (LookupCase const& c : cases) {
        EXPECT_EQ(lookup.up(c.word), c.readings) << "word " << c.word << ", lookup kind " << lookup.type();
    }
}

} // namespace velmor_test
