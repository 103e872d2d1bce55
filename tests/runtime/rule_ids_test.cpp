#include "runtime/rule_ids.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

std::string const rule_chain_id = "0c7e1f2a-88b4-4f67-9a0e-3d2f5b6c7d8e";

} // namespace

TEST(RuleIds, NamespaceChainAndTarget)
{
    struct Case {
        std::string id;
        char const* name_space;
        std::string group;
        char const* target;
        // The row's "debug_info"; each case is read with it and without.
        char const* debug_info = "";
        // An earlier build's id, which spells a ':' of the file name as it
        // is: read with its row's "debug_info" only.
        bool earlier = false;
    };
    Case const cases[] = {
        {"rule_grammar_$MCF:0_a.qel__l012_rule:{x}", "grammar", "", ""},
        {"rule_entities_x_$MCF:0_a.qel__l012_rule:Place{x}", "entities_x", "", "Place"},
        {"rule_$MCF:0_a.qel__l012_rule:ns::Home@(k=|v|){x}", "", "", "ns::Home"},
        {"rule_grammar_$MCF:0_a.qel__l012_$GRUUID:" + rule_chain_id + "-17_rule:Chained{x-y_z}", "grammar",
         rule_chain_id + "-17", "Chained"},
        // A '-' in the rule text does not move the chain's end.
        {"rule_g_$MCF:0_a.qel__l1000_$GRUUID:" + rule_chain_id + "-9_rule:{a-b} _c", "g", rule_chain_id + "-9", ""},
        {"rule_$MCF:0_x_l1.qel__l004_rule:qel::delete@(concept=|C|){x}", "", "", "qel::delete"},
        {"bitset_g_$MCF:0_a.qel__l012_rule:{x}", "", "", ""},
        {"rule_g_$GRUUID:abc", "", "", ""},
        {"rule_g_$MCF:0_a.qel__l012_$GRUUID:abc", "g", "", ""},
        {"", "", "", ""},
        // Source file names that hold the id's own markers, spaces, braces,
        // colons, semicolons and other scripts: the file's part is no rule
        // text, line or chain, and a rule text that holds them (in a
        // literal) is no file name. The compiler spells a ':' of the name
        // "%3A"; a ';' of the name cuts the "debug_info" of the row's
        // attribute text there.
        {"rule_$MCF:0_x_l1_rule%3AZed{y.qel__l001_rule:BigRed{<lbigl>}", "", "", "BigRed", "d/e/x_l1_rule:Zed{y.qel:1"},
        {"rule_$MCF:0_x_l1_rule%3AZed{y.qel__l001_rule:BigRed{<lx_l1_rule:l>}", "", "", "BigRed",
         "d/e/x_l1_rule:Zed{y.qel:1"},
        {"rule_g_$MCF:1_x__l002_rule%3AZed{y.qel__l002_rule:BigRed{<lbigl>}", "g", "", "BigRed",
         "x__l002_rule:Zed{y.qel:2"},
        {"rule_g_$MCF:2_g_l2_$GRUUID%3Az-1_rule%3AQ.qel__l004_rule:Plain{x}", "g", "", "Plain",
         "/g_l2_$GRUUID:z-1_rule:Q.qel:4"},
        {"rule_g_$MCF:2_g_l2_$GRUUID%3Az-1_rule%3AQ;} .qel__l005_$GRUUID:" + rule_chain_id +
             "-3_rule:Chained{<l_l5_$GRUUID:z-1_rule:l>}",
         "g", rule_chain_id + "-3", "Chained", "d/g_l2_$GRUUID:z-1_rule:Q"},
        {"rule_$MCF:a_a b ü_rule%3A{1}%3A2.qel__l017_rule:Spaced{x}", "", "", "Spaced", "d/a b ü_rule:{1}:2.qel:17"},
        {"rule_$MCF:b_n%3A12__l003_rule:Colon{x}", "", "", "Colon", "d/n:12:3"},
        {"rule_$MCF:0_p;q.qel__l001_rule:qel::delete@(concept=lKeptl){lk0l(la_l1_rule:Zedl)?}", "", "", "qel::delete",
         "d/p"},
        {"rule_$MCF:0_{k0}; }.qel__l002_rule:Kept{lk0l}", "", "", "Kept", "d/{k0}"},
        {"rule_$MCF:c_a%3A1;b.qel__l001_rule:Cut{<l__l1_rule:l>}", "", "", "Cut", "d/a:1"},
        // A '%' of the name is spelt "%25"; the build before left it as it is.
        {"rule_$MCF:d_q%253A%3Ar_l1_rule%3AZ.qel__l003_rule:Pct{<la_l1_rule:l>}", "", "", "Pct",
         "d/q%3A:r_l1_rule:Z.qel:3"},
        {"rule_$MCF:d_q%3A%3Ar_l1_rule%3AZ.qel__l003_rule:Pct{<la_l1_rule:l>}", "", "", "Pct",
         "d/q%3A:r_l1_rule:Z.qel:3"},
        // Earlier builds spelt a ':' of the name as it is.
        {"rule_$MCF:0_x_l1_rule:Zed{y.qel__l001_rule:BigRed{<lbigl>}", "", "", "BigRed", "d/e/x_l1_rule:Zed{y.qel:1",
         true},
        {"rule_g_$MCF:1_x__l002_rule:Zed{y.qel__l002_rule:BigRed{<lbigl>}", "g", "", "BigRed",
         "x__l002_rule:Zed{y.qel:2", true},
        {"rule_g_$MCF:2_g_l2_$GRUUID:z-1_rule:Q.qel__l004_rule:Plain{x}", "g", "", "Plain",
         "/g_l2_$GRUUID:z-1_rule:Q.qel:4", true},
        {"rule_g_$MCF:2_g_l2_$GRUUID:z-1_rule:Q.qel__l005_$GRUUID:" + rule_chain_id + "-3_rule:Chained{x}", "g",
         rule_chain_id + "-3", "Chained", "d/g_l2_$GRUUID:z-1_rule:Q.qel:5", true},
        {"rule_$MCF:a_a b ü_rule:{1}:2.qel__l017_rule:Spaced{x}", "", "", "Spaced", "d/a b ü_rule:{1}:2.qel:17"},
        {"rule_$MCF:b_n:12__l003_rule:Colon{x}", "", "", "Colon", "d/n:12:3"},
        {"rule_$MCF:0_x_l1_rule:Zed;y.qel__l001_rule:BigRed{<la_l1_rule:l>}", "", "", "BigRed", "d/x_l1_rule:Zed",
         true},
        {"rule_$MCF:c_a:1;b.qel__l001_rule:Cut{<l__l1_rule:l>}", "", "", "Cut", "d/a:1", true},
        {"rule_$MCF:d_q%3A:r_l1_rule:Z.qel__l003_rule:Pct{<la_l1_rule:l>}", "", "", "Pct", "d/q%3A:r_l1_rule:Z.qel:3",
         true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(nox::get_namespace(c.id), c.name_space);
        if (!c.earlier) {
            EXPECT_EQ(nox::get_priority_group(c.id), c.group);
            EXPECT_EQ(nox::rule_target(c.id), c.target);
        }
        EXPECT_EQ(nox::get_priority_group(c.id, c.debug_info), c.group);
        EXPECT_EQ(nox::rule_target(c.id, c.debug_info), c.target);
    }

    // A rule text that holds the marker of a line (in a literal) is read
    // after the file its row names.
    std::string const marked = "rule_$MCF:0_a.qel__l003_rule:Real{<l__l003_rule:Falsel>}";
    EXPECT_EQ(nox::rule_target(marked, "d/a.qel:3"), "Real");
    EXPECT_EQ(nox::read_rule_id(marked, "d/a.qel:3").source, "0_a.qel");
    EXPECT_EQ(nox::read_rule_id(marked, "d/a.qel:3").line, "003");
}

// The file a row's "debug_info" names: none where a ';' of the name cut the
// value before its line.
TEST(RuleIds, DebugFileName)
{
    std::pair<char const*, char const*> const cases[] = {
        {"d/e/a.qel:12", "a.qel"},
        {"a.qel:1", "a.qel"},
        {"x/a:b:4", "a:b"},
        {"x/a%3Ab:4", "a%3Ab"},
        {"d/p", ""},
        {"d/a.qel:x", ""},
        {"", ""},
    };
    for (auto const& [debug_info, file] : cases) {
        EXPECT_EQ(nox::debug_file_name(debug_info), file) << debug_info;
    }
}

// Source order: source index (hexadecimal), line and rule_chain_id counter
// compared as numbers, so a rule_chain_id across lines 999 and 1000 stays
// together and in order, and the 17th source ("10") runs after the third.
TEST(RuleIds, SourceOrder)
{
    std::vector<std::string> const ordered = {
        "rule_g_$MCF:0_a.qel__l099_rule:{z}",
        "rule_g_$MCF:0_a.qel__l100_rule:{y}",
        "rule_g_$MCF:0_a.qel__l998_rule:{a}",
        "rule_g_$MCF:0_a.qel__l999_$GRUUID:" + rule_chain_id + "-9_rule:{b}",
        "rule_g_$MCF:0_a.qel__l1000_$GRUUID:" + rule_chain_id + "-10_rule:{c}",
        "rule_g_$MCF:0_a.qel__l1000_rule:{a}",
        "rule_g_$MCF:0_a.qel__l1000_rule:{b}",
        "rule_g_$MCF:0_a.qel__l10000_rule:{a}",
        "rule_g_$MCF:1_b.qel__l001_rule:{a}",
        // A source named like an id's line: its own lines count.
        "rule_g_$MCF:2_x_l1_rule%3AZ{y.qel__l999_rule:{a}",
        "rule_g_$MCF:2_x_l1_rule%3AZ{y.qel__l1000_rule:{a}",
        // A rule text that holds a line's marker does not move its rule.
        "rule_g_$MCF:3_p;q.qel__l001_rule:qel::delete@(concept=lKeptl){lk0l(la_l1_rule:Zedl)?}",
        "rule_g_$MCF:3_p;q.qel__l002_rule:Kept{lk0l}",
        "rule_g_$MCF:f_b.qel__l001_rule:{a}",
        "rule_g_$MCF:10_a.qel__l001_rule:{a}",
        "rule_g_$MCF:1f_a.qel__l001_rule:{a}",
        "rule_g_$MCF:ff_a.qel__l001_rule:{a}",
        "rule_g_$MCF:100_a.qel__l001_rule:{a}",
        "rule_g_$MCF:100_b.qel__l001_rule:{a}",
        // No index the compiler writes: by text, after those it wrote.
        "rule_g_$MCF:1z_a.qel__l001_rule:{a}",
        "rule_g_$MCF:A_a.qel__l001_rule:{a}",
        "rule_g_$MCF:bench_l001_rule:{a}",
        "rule_g_x_$MCF:0_a.qel__l001_rule:{a}",
        "rule_h_no source",
        "rule_h_the_$MCF:no line",
    };
    std::vector<std::string> shuffled = ordered;
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        std::stable_sort(shuffled.begin(), shuffled.end(), nox::rule_id_before);
        EXPECT_EQ(shuffled, ordered);
    }
    for (std::string const& id : ordered) {
        EXPECT_FALSE(nox::rule_id_before(id, id));
    }
}
