// Compiled rules made from the rows of real compilations.

#include "runtime/rule_facade.hpp"

#include "core-afst/src/files_store.hpp"
#include "support/domain_sources.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(RuleRows, EveryRuleHasItsRowAndItsPrefilterRow)
{
    velmor_test::DomainSources sources;
    auto const db = velmor_test::compile_rules(sources, "rule:{ <\"john\"> <\"smith\"> } = Person;\n"
                                                        "rule:{ <\"mary\"> } = Person;\n");
    auto const rows = velmor_test::rule_rows(db);
    ASSERT_EQ(rows.size(), 2u);
    for (auto const& [key, attributes] : rows) {
        EXPECT_THAT(key, StartsWith("rule_"));
        EXPECT_THAT(attributes, HasSubstr("rt="));
        EXPECT_TRUE(nox::afst::serialization::has_binary_data(db.get(), "bitset_" + key.substr(5))) << key;
    }
}

} // namespace
