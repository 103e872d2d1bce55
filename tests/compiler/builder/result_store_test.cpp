/*
 * Drives a build's result store against a real SQLite domain file and checks which rows and name
 * tables it leaves. A store is made on a database opened afresh or on the one an earlier store
 * wrote, so two stores in a row act as two builds. Within a build, open gives the source its
 * prefix, collect deletes the rule rows stored under that prefix and handles the statements, close
 * ends the source, and finalize writes the tables that the next store reads back. Several tests
 * plant rule rows by hand, because deleting and renumbering work on the spelling of the row keys.
 */
#include "compiler/builder/result_store.hpp"

#include "compiler/builder/debug_id.hpp"
#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/domain_database.hpp"
#include "compiler/driver/file_guard.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "core-afst/src/builder.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/network_rows.hpp"
#include "core-afst/src/object_rows.hpp"
#include "foundation/exception.hpp"
#include "foundation/options.hpp"

#include "support/compiled_domain.hpp"
#include "support/rule_tree.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
namespace ser = nox::afst::serialization;
namespace node = nox::compiler::ast::node;
using namespace nox::compiler;
using ::testing::ElementsAre;
using ::testing::Pair;
using velmor_test::tree::root_of;

namespace {

class ResultStoreTest : public ::testing::Test {
protected:
    explicit ResultStoreTest() : blackboard(std::make_shared<nox::Options>()) { get_ctx().set_blackboard(&blackboard); }

    // Opens the database (full: afresh) and makes a store on it.
    std::shared_ptr<ResultStore> store(bool full, std::string const& update_lexicons = "")
    {
        // blackboard.options outlives the call, so a value given once stays for later stores of
        // the same test until another is given; an empty string adds nothing.
        if (!update_lexicons.empty()) {
            blackboard.options->add("update_lexicons", update_lexicons);
        }
        // Lets go of the old database first. Without this line the new one would be opened on the
        // same path while the old one is still held here, since the assignment below drops it only
        // after make_shared returns.
        blackboard.database.reset();
        blackboard.database = std::make_shared<DomainDatabase>(blackboard, dom.string(), 1, full);
        return std::static_pointer_cast<ResultStore>(get_visitor_builder(blackboard));
    }

    void put(std::string const& key) { ser::store_binary_data(blackboard.database->main_db.get(), key, "", "x", 1); }

    // The order matters: dom is initialised from dir, and members are destroyed from the last up,
    // so blackboard gives up its database before dir goes.
    velmor_test::TempDir dir;
    fs::path dom = dir.path() / "domain.dom";
    Blackboard blackboard;
};

TEST_F(ResultStoreTest, UpdateLexiconsChoosesTheInputTypes)
{
    EXPECT_EQ(store(true)->update_lexicon_types.size(), 9U);
    EXPECT_EQ(store(true, "all")->update_lexicon_types.count("normalized_lemma"), 1U);
    EXPECT_TRUE(store(true, "none")->update_lexicon_types.empty());
    // The list is split at ';' and kept as a set, so the repeated "stem" counts once.
    EXPECT_EQ(store(true, "stem;literal;stem")->update_lexicon_types, (std::set<std::string>{"literal", "stem"}));
    EXPECT_EQ(store(true)->nrof_threads, 4U);
}

TEST_F(ResultStoreTest, OpenNumbersSourcesOnceAndNamesTheirPrefixes)
{
    auto s = store(true);
    // These ten take the indexes 0 to 9. The next source gets 10, which the prefix writes in
    // hexadecimal: "a" + "_" + "a.qel" + "_".
    for (int i = 0; i < 10; ++i) {
        s->open("/rules/set" + std::to_string(i) + "/x.qel");
        s->close("");
    }
    s->open("/home/me/rules/a.qel");
    EXPECT_EQ(s->source_prefix, "a_a.qel_");
    EXPECT_EQ(s->current_file, "/home/me/rules/a.qel");
    EXPECT_EQ(s->debug_id, "me/rules/a.qel");
    // Each source is entered twice, under its prefix without the final '_' and under its debug id.
    EXPECT_EQ(s->id_to_filename.at("a_a.qel"), "/home/me/rules/a.qel");
    EXPECT_EQ(s->id_to_filename.at("me/rules/a.qel"), "/home/me/rules/a.qel");
    s->close("/home/me/rules/a.qel");
    EXPECT_EQ(s->source_prefix, "");

    s->open("/rules/set1/x.qel");
    EXPECT_EQ(s->source_prefix, "1_x.qel_");
    EXPECT_EQ(s->file_index.size(), 11U);
    // A path ending in '/' has an empty file name part.
    s->open("/rules/dir/");
    // Index 11 is "b"; the empty name between the two separators leaves "b__".
    EXPECT_EQ(s->source_prefix, "b__");
}

TEST_F(ResultStoreTest, CollectDeletesOnlyTheRuleRowsOfItsSource)
{
    auto s = store(true);
    s->open("/r/b.qel"); // 0_b.qel_
    s->close("");
    // Opening the source again gives the same prefix, as it would in a rebuild, so the rows put
    // below count as its own.
    s->open("/r/b.qel");
    put("rule_$MCF:0_b.qel__l007_rule:<a>");
    put("bitset_ns_$MCF:0_b.qel__l012_$GRUUID:x-1_rule:<b>");
    put("rule_$MCF:10_b.qel__l007_rule:<a>"); // another source's prefix ends alike
    put("rule_$MCF:0xb.qel__l007_rule:<a>");  // '_' is no wildcard here
    put("uniq_token_map");
    s->collect(root_of({node::Variable{"v", "w"}, node::Instance{}, node::StatementDecorator{}}));
    EXPECT_EQ(velmor_test::row_keys(blackboard.database->main_db),
              (std::set<std::string>{"_BUSY_", "rule_$MCF:10_b.qel__l007_rule:<a>", "rule_$MCF:0xb.qel__l007_rule:<a>",
                                     "sdk_version", "uniq_token_map"}));
    EXPECT_TRUE(s->namespaces.empty());
    EXPECT_TRUE(s->group_id.empty());
    EXPECT_TRUE(s->rule_ids.empty());

    // A name with a ':': the rows of this build spell it "%3A", those of an
    // earlier build as it is.
    s->open("/r/n:1.qel"); // 1_n:1.qel_
    put("rule_$MCF:1_n%3A1.qel__l007_rule:<a>");
    put("bitset_$MCF:1_n%3A1.qel__l007_rule:<a>");
    put("rule_$MCF:1_n:1.qel__l008_rule:<a>");
    // Belongs to a source whose name only starts alike: after the prefix comes "x", not the
    // "_l007" part of a rule row.
    put("rule_$MCF:1_n%3A1.qel_x__l007_rule:<a>");
    s->collect(root_of({}));
    EXPECT_EQ(velmor_test::row_keys(blackboard.database->main_db),
              (std::set<std::string>{"_BUSY_", "rule_$MCF:10_b.qel__l007_rule:<a>", "rule_$MCF:0xb.qel__l007_rule:<a>",
                                     "rule_$MCF:1_n%3A1.qel_x__l007_rule:<a>", "sdk_version", "uniq_token_map"}));

    // A name with a '%' and a ':': this build spells them "%25" and "%3A",
    // the build before left '%' as it is, earlier builds both.
    s->open("/r/q%3A:r.qel"); // 2_q%3A:r.qel_
    // Traced for "q%3A:r.qel": '%' becomes "%25", which makes "%3A" into "%253A", and the ':'
    // becomes "%3A", together "q%253A%3Ar.qel".
    put("rule_$MCF:2_q%253A%3Ar.qel__l007_rule:<a>");
    put("bitset_$MCF:2_q%253A%3Ar.qel__l007_rule:<a>");
    put("rule_$MCF:2_q%3A%3Ar.qel__l008_rule:<a>");
    put("rule_$MCF:2_q%3A:r.qel__l009_rule:<a>");
    put("rule_$MCF:2_q%253A%3Ar.qel_x__l007_rule:<a>");
    put("rule_$MCF:2_qx3A:r.qel__l007_rule:<a>"); // '%' is no wildcard here
    s->collect(root_of({}));
    EXPECT_EQ(
        velmor_test::row_keys(blackboard.database->main_db),
        (std::set<std::string>{"_BUSY_", "rule_$MCF:10_b.qel__l007_rule:<a>", "rule_$MCF:0xb.qel__l007_rule:<a>",
                               "rule_$MCF:1_n%3A1.qel_x__l007_rule:<a>", "rule_$MCF:2_q%253A%3Ar.qel_x__l007_rule:<a>",
                               "rule_$MCF:2_qx3A:r.qel__l007_rule:<a>", "sdk_version", "uniq_token_map"}));
}

TEST_F(ResultStoreTest, FailingStatementRollsTheSourceBack)
{
    using namespace velmor_test::tree;
    auto s = store(true);
    s->open("/r/b.qel");
    // Stands for a row of the build before. The trigger below does not match its key, only that of
    // a rule in namespace "outer"; being TEMP, it belongs to this connection and is not written to
    // the file.
    put("rule_$MCF:0_b.qel__l007_rule:<a>");
    // The new rule's row is refused.
    ASSERT_EQ(sqlite3_exec(blackboard.database->main_db.get(),
                           "CREATE TEMP TRIGGER refuse BEFORE INSERT ON FILES WHEN NEW.URI LIKE 'rule_outer_%' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // collect deletes the source's old rows and stores the new ones in one transaction, so the
    // refused insert must undo the deletion as well.
    EXPECT_ANY_THROW(s->collect(root_of({node::Namespace{"outer", {node::PriorityGroup{{rule("P", {token()})}}}}})));
    ASSERT_EQ(sqlite3_exec(blackboard.database->main_db.get(), "DROP TRIGGER refuse", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_TRUE(ser::has_binary_data(blackboard.database->main_db.get(), "rule_$MCF:0_b.qel__l007_rule:<a>"));
    // The next source's transaction can start.
    s->collect(root_of({}));
    EXPECT_FALSE(ser::has_binary_data(blackboard.database->main_db.get(), "rule_$MCF:0_b.qel__l007_rule:<a>"));
}

TEST_F(ResultStoreTest, GroupIdIsOneFreshValue)
{
    auto s = store(true);
    s->set_group_id();
    auto const first = s->group_id;
    EXPECT_EQ(first.size(), 36U);
    s->set_group_id();
    EXPECT_NE(s->group_id, first);
    s->clear_group_id();
    EXPECT_TRUE(s->group_id.empty());
    s->push_namespace("outer");
    s->push_namespace("inner");
    s->pop_namespace();
    EXPECT_THAT(s->namespaces, ElementsAre("outer"));
}

TEST_F(ResultStoreTest, FinalizeStoresTheTablesAndNoEncoderWithoutOne)
{
    auto s = store(true);
    s->open("/r/a.qel");
    s->collect(root_of({}));
    s->close("/r/a.qel");
    s->finalize();
    // Nothing was pushed to the encoder builder, so there is no "token_encoder" row; the name map
    // is not here because it goes to inc_db, read next.
    EXPECT_EQ(velmor_test::row_keys(blackboard.database->main_db),
              (std::set<std::string>{"_BUSY_", "sdk_version", "uniq_capture_map", "uniq_concept_definitions",
                                     "uniq_concept_map", "uniq_token_map"}));
    auto const names = ser::get_object<StringStringMap>(blackboard.database->inc_db, "uniq_id_2_filename_map");
    // The debug id of a short path is the whole path, its root included.
    EXPECT_THAT(names, ElementsAre(Pair("/r/a.qel", "/r/a.qel"), Pair("0_a.qel", "/r/a.qel")));
}

TEST_F(ResultStoreTest, RereadsTheEarlierBuild)
{
    {
        auto s = store(true);
        s->token_ids["<a>"] = IdInfo{1};
        s->concept_ids["Person"] = IdInfo{1};
        s->capture_ids["Name"] = IdInfo{2};
        s->id_to_filename["0_old.qel"] = "/r/old.qel";
        // A network of one arc is enough: with something pushed to encoder_builder, finalize
        // writes the "token_encoder" row.
        nox::afst::Builder encoder;
        encoder.pushArc("a");
        encoder.set_final();
        s->encoder_builder->push_network(encoder.simple_copy());
        s->finalize();
        ASSERT_TRUE(ser::get_fsm(blackboard.database->main_db, "token_encoder"));
    }
    auto s = store(false);
    EXPECT_EQ(s->token_ids.at("<a>"), IdInfo{1});
    EXPECT_EQ(s->concept_ids.at("Person"), IdInfo{1});
    EXPECT_EQ(s->capture_ids.at("Name"), IdInfo{2});
    EXPECT_EQ(s->id_to_filename.at("0_old.qel"), "/r/old.qel");
    // These two are not carried over: the rule ids and the path index start empty, and a source's
    // earlier index is known from the prefixes in id_to_filename.
    EXPECT_TRUE(s->rule_ids.empty());
    EXPECT_TRUE(s->file_index.empty());
    ASSERT_FALSE(s->encoder_builder->stack.empty());
    EXPECT_FALSE(s->encoder_builder->stack.front()->children.empty());
    // A full build starts from nothing.
    EXPECT_TRUE(store(true)->token_ids.empty());
}

TEST_F(ResultStoreTest, SourcesKeepTheirPrefixInLaterBuilds)
{
    {
        auto s = store(true);
        for (auto const* name : {"/r/a.qel", "/r/b.qel", "/r/c.qel"}) {
            s->open(name);
            s->close(name);
        }
        s->finalize();
    }
    // Opened in another order, and with a new source among them.
    auto s = store(false);
    s->open("/r/c.qel");
    // The index comes from the earlier build, a 0, b 1, c 2, not from the order of opening here.
    EXPECT_EQ(s->source_prefix, "2_c.qel_");
    s->open("/r/new.qel");
    // 0 to 2 are taken by earlier sources, opened or not, so the new one gets 3.
    EXPECT_EQ(s->source_prefix, "3_new.qel_");
    s->open("/r/b.qel");
    EXPECT_EQ(s->source_prefix, "1_b.qel_");
    EXPECT_EQ(known_sources(s->id_to_filename),
              (std::set<std::string>{"/r/a.qel", "/r/b.qel", "/r/c.qel", "/r/new.qel"}));
}

TEST_F(ResultStoreTest, ForgottenSourceLosesItsRulesAndNames)
{
    {
        auto s = store(true);
        // "a_b.qel" ends like "b.qel", so a match on the end of the name alone would take the rows
        // of both.
        for (auto const* name : {"/r/b.qel", "/r/a_b.qel"}) {
            s->open(name);
            s->close(name);
        }
        s->finalize();
    }
    auto s = store(false);
    put("rule_$MCF:0_b.qel__l007_rule:<a>");
    put("bitset_ns_$MCF:0_b.qel__l012_$GRUUID:x-1_rule:<b>");
    put("rule_$MCF:1_a_b.qel__l007_rule:<a>");
    s->forget_source("/r/b.qel");
    EXPECT_EQ(velmor_test::row_keys(blackboard.database->main_db),
              (std::set<std::string>{"_BUSY_", "rule_$MCF:1_a_b.qel__l007_rule:<a>", "sdk_version", "uniq_capture_map",
                                     "uniq_concept_definitions", "uniq_concept_map", "uniq_token_map"}));
    EXPECT_THAT(s->id_to_filename, ElementsAre(Pair("/r/a_b.qel", "/r/a_b.qel"), Pair("1_a_b.qel", "/r/a_b.qel")));
    // Its index is free again.
    s->open("/r/z.qel");
    EXPECT_EQ(s->source_prefix, "0_z.qel_");
}

// The rule rows of a source under its prefix, one per spelling earlier
// builds wrote it in (namespaced and chained alike): key to data.
std::map<std::string, std::string> rows_of(std::string const& prefix, std::string const& file)
{
    std::map<std::string, std::string> rows;
    int line = 0;
    for (auto const& spelt : rule_id_prefix_spellings(prefix + "_")) {
        ++line;
        // Each spelling gets its own number, so no two rows share a key even where the spellings
        // are the same, and the data repeats file and number, which shows a row that lands under
        // the wrong key. For "0_b.qel" the first key is "rule_$MCF:0_b.qel__l001_rule:<a>".
        std::string const at = "_l00" + std::to_string(line) + "_";
        rows["rule_$MCF:" + spelt + at + "rule:<a>"] = file + " rule" + at;
        rows["bitset_ns_$MCF:" + spelt + at + "$GRUUID:x-1_rule:<b>"] = file + " filter" + at;
    }
    return rows;
}

// Every row under a source prefix: key to data.
std::map<std::string, std::string> source_rows(std::shared_ptr<sqlite3> const& db)
{
    std::map<std::string, std::string> rows;
    for (auto const& key : velmor_test::row_keys(db)) {
        // Leaves out the tables and the rows of the database itself, whose keys have no "$MCF:".
        if (key.find("$MCF:") != std::string::npos) {
            auto const data = ser::get_binary_data(db.get(), key).second;
            rows[key] = std::string(data.begin(), data.end());
        }
    }
    return rows;
}

// Sources numbered in the order a full build opens them get ascending
// indexes: the most the order allows keep theirs and their rows; the others
// take the lowest index that keeps the order, and their rule rows (in every
// spelling) and prefixes go with them, their data unchanged.
TEST_F(ResultStoreTest, NumberedSourcesAscendInTheOrderGiven)
{
    struct Case {
        char const* what;
        std::vector<std::string> earlier;  // opened by the build before, in this order
        std::vector<std::string> names;    // this build's sources
        std::vector<std::string> prefixes; // what open gives each of them
    };
    std::vector<std::string> seventeen;
    std::vector<std::string> eighteen;
    std::vector<std::string> eighteen_prefixes;
    for (int i = 0; i < 17; ++i) {
        std::string const name = std::string(i < 10 ? "f0" : "f") + std::to_string(i) + ".qel";
        seventeen.push_back("/r/" + name);
        eighteen.push_back("/r/" + name);
        if (i == 5) {
            // The added name comes right after f05 and takes index 6, so f06 moves to 7, where f07
            // was, and so on up to f16 at 17.
            eighteen.push_back("/r/f05a.qel");
        }
    }
    for (std::size_t i = 0; i < eighteen.size(); ++i) {
        char index[24];
        // Prefixes count in hexadecimal: index 16 is "10" and 17 is "11".
        std::snprintf(index, sizeof index, "%zx", i);
        eighteen_prefixes.push_back(index + ("_" + fs::path(eighteen[i]).filename().string()));
    }
    // The last case traced: the build before gave a 0, c 1 and b 2. In the order a, b, c at most
    // two can keep their index; a and c cannot be the pair, as nothing lies between 0 and 1 for b,
    // so a and b stay and c takes 3, the lowest index above 2. In the first case s9 gets 6 and not
    // the freed 1, because it comes after s5.
    Case const cases[] = {
        {"a source removed, one added after the rest",
         {"/r/s0.qel", "/r/s1.qel", "/r/s2.qel", "/r/s3.qel", "/r/s4.qel", "/r/s5.qel"},
         {"/r/s0.qel", "/r/s2.qel", "/r/s3.qel", "/r/s4.qel", "/r/s5.qel", "/r/s9.qel"},
         {"0_s0.qel", "2_s2.qel", "3_s3.qel", "4_s4.qel", "5_s5.qel", "6_s9.qel"}},
        {"a source added before the rest",
         {"/r/b.qel", "/r/c:1%.qel"},
         {"/r/a.qel", "/r/b.qel", "/r/c:1%.qel"},
         {"0_a.qel", "1_b.qel", "2_c:1%.qel"}},
        // Its name read back from the companion as it is, and its rows in
        // every spelling found.
        {"a source named in another encoding than UTF-8 moves",
         {"/r/b.qel", "/r/caf\xE9:1%.qel"},
         {"/r/a.qel", "/r/b.qel", "/r/caf\xE9:1%.qel"},
         {"0_a.qel", "1_b.qel", "2_caf\xE9:1%.qel"}},
        {"one added in the middle of seventeen", seventeen, eighteen, eighteen_prefixes},
        {"names alike in two folders take each other's index",
         {"/x/a.qel", "/y/a.qel"},
         {"/n/b.qel", "/x/a.qel", "/y/a.qel"},
         {"0_b.qel", "1_a.qel", "2_a.qel"}},
        {"out of order after an earlier build",
         {"/r/a.qel", "/r/c.qel", "/r/b.qel"},
         {"/r/a.qel", "/r/b.qel", "/r/c.qel"},
         {"0_a.qel", "2_b.qel", "3_c.qel"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        {
            auto s = store(true);
            for (auto const& name : c.earlier) {
                s->open(name);
                auto const prefix = s->source_prefix.substr(0, s->source_prefix.size() - 1);
                for (auto const& [key, data] : rows_of(prefix, name)) {
                    ser::store_binary_data(blackboard.database->main_db.get(), key, "attributes", data.data(),
                                           data.size());
                }
                s->close(name);
            }
            s->finalize();
        }
        auto s = store(false);
        for (auto const& name : c.earlier) {
            // Sources missing from this build are forgotten before the numbering, which is given
            // the remaining and new names only.
            if (std::find(c.names.begin(), c.names.end(), name) == c.names.end()) {
                s->forget_source(name);
            }
        }
        // Comes before the open calls, which then use the indexes settled here. A new prefix may
        // be one that another source still holds: with two files named a.qel, the "1_a.qel" that
        // /x/a.qel moves to was the prefix of /y/a.qel.
        s->number_sources(c.names);
        std::map<std::string, std::string> expected;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            s->open(c.names[i]);
            EXPECT_EQ(s->source_prefix, c.prefixes[i] + "_") << c.names[i];
            s->close(c.names[i]);
            EXPECT_EQ(s->id_to_filename.at(c.prefixes[i]), c.names[i]);
            if (std::find(c.earlier.begin(), c.earlier.end(), c.names[i]) != c.earlier.end()) {
                expected.merge(rows_of(c.prefixes[i], c.names[i]));
            }
        }
        EXPECT_EQ(source_rows(blackboard.database->main_db), expected);
        EXPECT_EQ(known_sources(s->id_to_filename), std::set<std::string>(c.names.begin(), c.names.end()));
        std::size_t prefixes = 0;
        for (auto const& [key, file] : s->id_to_filename) {
            // Debug ids of these paths contain a '/', prefixes do not, so this counts the prefixes
            // alone.
            prefixes += key.find('/') == std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(prefixes, c.names.size()) << "a prefix of a source's earlier index is left";
        EXPECT_EQ(ser::get_binary_data(blackboard.database->main_db.get(), expected.begin()->first).first,
                  "attributes");
    }
}

// A map of a build that gave a source a second index: the lower one is its
// own, and its rows replace those under the index it moves to.
TEST_F(ResultStoreTest, NumberingReplacesRowsLeftUnderASecondIndex)
{
    {
        auto s = store(true);
        // Entered by hand, since open finds the index a source already has. c.qel has 0 and 2
        // here, with a.qel at 1 between them.
        s->id_to_filename["0_c.qel"] = "/r/c.qel";
        s->id_to_filename["1_a.qel"] = "/r/a.qel";
        s->id_to_filename["2_c.qel"] = "/r/c.qel";
        s->finalize();
    }
    put("rule_$MCF:0_c.qel__l001_rule:<a>");
    put("rule_$MCF:1_a.qel__l001_rule:<a>");
    ser::store_binary_data(blackboard.database->main_db.get(), "rule_$MCF:2_c.qel__l001_rule:<a>", "", "old", 3);
    put("rule_$MCF:2_c.qel__l002_rule:<b>");
    auto s = store(false);
    // c.qel counts from its lower index 0, which cannot stay behind a.qel at 1, so it moves to 2.
    // There its "l001" row overwrites the one holding "old", while "l002", which has no
    // counterpart under 0, stays.
    s->number_sources({"/r/a.qel", "/r/c.qel"});
    EXPECT_EQ(source_rows(blackboard.database->main_db),
              (std::map<std::string, std::string>{{"rule_$MCF:1_a.qel__l001_rule:<a>", "x"},
                                                  {"rule_$MCF:2_c.qel__l001_rule:<a>", "x"},
                                                  {"rule_$MCF:2_c.qel__l002_rule:<b>", "x"}}));
    EXPECT_THAT(s->id_to_filename, ElementsAre(Pair("1_a.qel", "/r/a.qel"), Pair("2_c.qel", "/r/c.qel")));
}

TEST_F(ResultStoreTest, DefinitionsAreNotRereadButTakenFromEverySource)
{
    auto const on = [](std::string const& names, char const* scope) {
        return node::AnnotationDefinition{names, {{"scope", node::AttributeValue(std::string(scope))}}, 1};
    };
    {
        auto s = store(true);
        s->add_concept_definition(on("Old", "sentence"));
        s->finalize();
    }
    // A source that is not rebuilt gives its definitions and its lexicons of
    // the updated types, nothing else.
    auto s = store(false, "stem");
    // finalize ran with the definition of "Old" in the store, but definitions are gathered anew
    // from the sources, so one deleted from its source does not live on.
    EXPECT_TRUE(s->concept_definitions.empty());
    using namespace velmor_test::tree;
    node::Lexicon stems;
    stems.attributes = {{"input", "\"stem\""}};
    stems.entries.resize(1);
    stems.entries[0].text = "walk";
    stems.assignment.uri_ = "Verb";
    node::Lexicon literals = stems;
    // Without an "input" attribute the lexicon counts as literal, a type that the option "stem"
    // leaves out.
    literals.attributes.clear();
    s->add_unbuilt_source(root_of({node::Namespace{"ns", {node::PriorityGroup{{on("Deep", "paragraph"), stems}}}},
                                   rule("P", {token()}), on("Top", "sentence"), literals}));
    // "Deep" is found although it sits inside a namespace and a priority group.
    EXPECT_THAT(s->concept_definitions, ElementsAre(Pair("Deep", ::testing::_), Pair("Top", ::testing::_)));
    EXPECT_EQ(s->entry_cache.count("entities_stem"), 1U);
    EXPECT_EQ(s->entry_cache.count("entities_literal"), 0U);
    EXPECT_TRUE(s->token_ids.empty());
    EXPECT_TRUE(s->rule_ids.empty());
}

TEST_F(ResultStoreTest, UnreadableEncoderRowFailsInsteadOfReadingAsNone)
{
    store(true);
    // A single byte is no readable encoder. Taking it for a missing one would silently start an
    // empty encoder in place of the stored one.
    put("token_encoder");
    EXPECT_THROW(store(false), ser::FileFormatException);
}

TEST_F(ResultStoreTest, AFailingFinalizeWritesNothing)
{
    auto s = store(true);
    // The last row of the transaction is refused: the rows written before it
    // must be rolled back with it.
    ASSERT_EQ(sqlite3_exec(blackboard.database->main_db.get(),
                           "CREATE TEMP TRIGGER refuse BEFORE INSERT ON FILES WHEN NEW.URI = 'uniq_capture_map' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_ANY_THROW(s->finalize());
    EXPECT_FALSE(ser::has_binary_data(blackboard.database->main_db.get(), "uniq_token_map"));
    // The name map lives in the second database, so the failure in main_db has to keep inc_db
    // unchanged too.
    EXPECT_FALSE(ser::has_binary_data(blackboard.database->inc_db.get(), "uniq_id_2_filename_map"));
}

TEST_F(ResultStoreTest, SyntaxCheckerDoesNothing)
{
    // This test calls no store(), so it opens no database, and the checker has to get through all
    // four calls without one.
    auto const checker = get_visitor_syntax(blackboard);
    ASSERT_TRUE(std::dynamic_pointer_cast<DomainParserChecker>(checker));
    checker->open("a");
    checker->collect(root_of({node::Lexicon{}}));
    checker->close("a");
    checker->finalize();
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
