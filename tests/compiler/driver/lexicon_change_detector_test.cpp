// The lexicon change detection: the text hash, the per-lexicon numbers and
// what the detector lists and stores per source.

#include "compiler/driver/lexicon_change_detector.hpp"

#include "compiler/driver/domain_database.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/object_rows.hpp"

#include "compiler/builder/lexicon_fixture.hpp"
#include "support/rule_tree.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace ser = nox::afst::serialization;
namespace node = nox::compiler::ast::node;
using namespace nox::compiler;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using velmor_test::lexicons::entry;
using velmor_test::lexicons::lexicon;
using velmor_test::tree::root_of;

namespace {

TEST(LexiconHash, TextHashIsTheStandardLibrarysHash)
{
    EXPECT_EQ(text_hash("abc"), 3663726644998027833ULL);
    std::string text;
    // Every tail length, and more than one block.
    for (char c = 'a'; c <= 'r'; ++c) {
        EXPECT_EQ(text_hash(text), std::hash<std::string>{}(text)) << text;
        text += c;
    }
    EXPECT_EQ(text_hash(std::string("\0\xff\x80", 3)), std::hash<std::string>{}(std::string("\0\xff\x80", 3)));
}

TEST(LexiconHash, InputTypeIsTheFirstInputOptionUnquoted)
{
    struct Case {
        nox::AttributePairs options;
        std::string type;
    };
    for (auto const& test : std::vector<Case>{{{}, "literal"},
                                              {{{"file", "x"}}, "literal"},
                                              {{{"input", "stem"}, {"input", "lemma"}}, "stem"},
                                              {{{"input", "\"stem\""}}, "stem"},
                                              {{{"input", "\"stem"}}, "ste"},
                                              {{{"input", "\""}}, ""},
                                              {{{"input", ""}}, ""}}) {
        EXPECT_EQ(lexicon_input_type(lexicon({}, "X", test.options)), test.type);
    }
}

TEST(LexiconHash, OrderIsNoChangeButWhereAnEntryBelongsIs)
{
    auto const base = lexicon_hasher(lexicon({"rome", "paris"}, "City"));
    EXPECT_EQ(lexicon_hasher(lexicon({"paris", "rome"}, "City")), base);
    EXPECT_EQ(lexicon_hasher(lexicon({"rome", "paris"}, "City", {{"input", "literal"}})),
              lexicon_hasher(lexicon({"rome", "paris"}, "City", {{"input", "literal"}})));

    // An entry moved between two lexicons of one type: the old sum of the
    // per-text hashes saw nothing.
    auto const before = lexicon_hasher(lexicon({"rome", "paris"}, "City")) + lexicon_hasher(lexicon({"italy"}, "Land"));
    auto const after = lexicon_hasher(lexicon({"paris"}, "City")) + lexicon_hasher(lexicon({"rome", "italy"}, "Land"));
    EXPECT_NE(before, after);

    // The two texts of an entry swapped.
    auto swapped = lexicon({"a"}, "X");
    swapped.entries[0].extra_text = "b";
    auto other = lexicon({"b"}, "X");
    other.entries[0].extra_text = "a";
    EXPECT_NE(lexicon_hasher(swapped), lexicon_hasher(other));
    // Texts cannot run into each other.
    auto joined = lexicon({"ab"}, "X");
    auto split = lexicon({"a"}, "X");
    split.entries[0].extra_text = "b";
    EXPECT_NE(lexicon_hasher(joined), lexicon_hasher(split));
    // A text after ":".
    auto canonical = lexicon({"rome"}, "City");
    canonical.entries[0].canonical = std::string("roma");
    EXPECT_NE(lexicon_hasher(canonical), lexicon_hasher(lexicon({"rome"}, "City")));

    EXPECT_NE(lexicon_hasher(lexicon({"rome"}, "City", {}, {{"kind", "capital"}})),
              lexicon_hasher(lexicon({"rome"}, "City", {}, {{"kind", "town"}})));
    EXPECT_NE(lexicon_hasher(lexicon({}, "City")), lexicon_hasher(lexicon({}, "Land")));
}

class DetectorTest : public ::testing::Test {
protected:
    // One detection run over (name, statements) sources on the fixture's
    // database; the detector stays for inspection.
    std::vector<std::string> detect(std::vector<std::pair<std::string, node::Statements>> const& sources)
    {
        detector = std::make_shared<LexiconChangeDetector>(fixture.blackboard);
        for (auto const& [name, statements] : sources) {
            detector->open(name);
            detector->collect(root_of(statements));
            detector->close(name);
        }
        return detector->changed_input_types;
    }

    std::string stored(std::string const& name) const
    {
        auto const row = ser::get_binary_data(fixture.blackboard.database->inc_db.get(), lexicon_hash_key + name);
        return std::string(row.second.begin(), row.second.end());
    }

    velmor_test::lexicons::StoreFixture fixture;
    std::shared_ptr<LexiconChangeDetector> detector;
};

TEST_F(DetectorTest, ListsTypesThatAppearChangeOrGoAndStoresOnlyWhenFinalized)
{
    auto const stems = lexicon({"walk", "run"}, "Verb", {{"input", "stem"}});
    auto const cities = lexicon({"rome"}, "City");
    EXPECT_THAT(detect({{"/r/a.qel", {stems, cities}}, {"/r/b.qel", {node::Variable{"v", "w"}}}}),
                ElementsAre("literal", "stem"));
    // Only a source whose table changed has something to store.
    ASSERT_EQ(detector->pending_hashes.size(), 1U);
    EXPECT_EQ(stored("/r/a.qel"), "");
    detector->finalize();
    auto const table = nlohmann::json::parse(stored("/r/a.qel"));
    EXPECT_EQ(stored("/r/a.qel"), table.dump());
    EXPECT_EQ(table.size(), 2U);
    EXPECT_EQ(table["stem"].get<std::uint64_t>(), detector->pending_hashes[0].second.at("stem"));
    EXPECT_EQ(stored("/r/b.qel"), "");

    // Nothing changed; lexicons inside a namespace and a chain count alike.
    EXPECT_THAT(detect({{"/r/a.qel", {node::Namespace{"ns", {node::PriorityGroup{{cities}}}}, stems}}}), IsEmpty());
    EXPECT_TRUE(detector->pending_hashes.empty());

    // One stem entry changed: listed twice (new and old number).
    EXPECT_THAT(detect({{"/r/a.qel", {lexicon({"walk", "ran"}, "Verb", {{"input", "stem"}}), cities}}}),
                ElementsAre("stem", "stem"));
    // Lexicons of one type reordered: no change, unless their options
    // differ (the last one's go into the type's network row).
    auto const more = lexicon({"go"}, "Verb", {{"input", "stem"}});
    detect({{"/r/x.qel", {stems, more}}});
    auto const first = detector->current_hashes;
    detect({{"/r/x.qel", {more, stems}}});
    EXPECT_EQ(detector->current_hashes, first);
    auto const other_options = lexicon({"go"}, "Verb", {{"input", "stem"}, {"case", "x"}});
    detect({{"/r/x.qel", {stems, other_options}}});
    auto const second = detector->current_hashes;
    detect({{"/r/x.qel", {other_options, stems}}});
    EXPECT_NE(detector->current_hashes, second);

    // All lexicons removed: each stored type once, and an empty table.
    EXPECT_THAT(detect({{"/r/a.qel", {}}}), ElementsAre("literal", "stem"));
    detector->finalize();
    EXPECT_EQ(stored("/r/a.qel"), "{}");
}

TEST_F(DetectorTest, ForgetsSourcesNoLongerInTheDomain)
{
    detect(
        {{"/r/a.qel", {lexicon({"walk"}, "Verb", {{"input", "stem"}})}}, {"/r/b_%.qel", {lexicon({"rome"}, "City")}}});
    detector->finalize();
    detect({});
    EXPECT_THAT(detector->forget_sources_except({"/r/a.qel", "/r/c.qel"}), ElementsAre("/r/b_%.qel"));
    EXPECT_THAT(detector->changed_input_types, ElementsAre("literal"));
    EXPECT_NE(stored("/r/b_%.qel"), "");
    detector->finalize();
    EXPECT_EQ(stored("/r/b_%.qel"), "");
    EXPECT_NE(stored("/r/a.qel"), "");
}

// A companion without any stored table is a forced build's of earlier
// versions only where the domain holds a lexicon; a domain without one
// rightly has no table, and one stored table (an empty one too) is enough.
TEST(StoredLexiconNumbers, UnknownWithoutTablesBesideALexicon)
{
    struct Case {
        char const* what;
        std::vector<std::string> companion_rows;
        std::vector<std::string> domain_rows;
        bool unknown;
    };
    std::string const table = std::string(lexicon_hash_key) + "/r/a.qel";
    Case const cases[] = {
        {"no table, a lexicon count", {}, {"lexicon_info"}, true},
        {"no table, a lexicon network", {}, {make_lexicon_table_name("stem")}, true},
        {"no table, no lexicon", {}, {}, false},
        {"no table, rows of rules only", {}, {"rule_x", "token_encoder"}, false},
        {"a table, a lexicon", {table}, {"lexicon_info", make_lexicon_table_name("literal")}, false},
        {"a table, no lexicon", {table}, {}, false},
        {"a row of another key", {"uniq_id_2_filename_map"}, {"lexicon_info"}, true},
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.what);
        velmor_test::lexicons::StoreFixture fixture;
        auto& database = *fixture.blackboard.database;
        for (auto const& key : row.companion_rows) {
            ser::store_binary_data(database.inc_db.get(), key, "", "{}", 2);
        }
        for (auto const& key : row.domain_rows) {
            ser::store_binary_data(database.main_db.get(), key, "", "{}", 2);
        }
        EXPECT_EQ(LexiconChangeDetector(fixture.blackboard).stored_numbers_unknown(), row.unknown);
    }
}

TEST_F(DetectorTest, UnreadableStoredRowFails)
{
    for (auto const& text : {R"("text")", R"({"stem":"x"})", "{not json"}) {
        ser::store_binary_data(fixture.blackboard.database->inc_db.get(), std::string(lexicon_hash_key) + "/r/a.qel",
                               "", text, std::char_traits<char>::length(text));
        LexiconChangeDetector detection(fixture.blackboard);
        EXPECT_THROW(detection.open("/r/a.qel"), nlohmann::json::exception) << text;
    }
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
