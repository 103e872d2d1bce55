/*
 * Checks the JSON forms of the compiler's tables and their storage as rows of a database file. A
 * table is written through ostream and read back through istream, and most checks compare the two
 * ends or pin the exact text, since rows already stored depend on it. Values that do not survive
 * the round trip unchanged are spelled out, as are the messages of the JSON library for malformed
 * input. The last test sends the same tables through store_object and get_object, which need the
 * table made by create_cbf_table for writing but not for reading.
 */
#include "compiler/builder/json_tables.hpp"
#include "core-afst/src/object_rows.hpp"

#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace ser = nox::afst::serialization;
using namespace nox::compiler;
using ::testing::HasSubstr;

// Works for any table with an ostream member, so the tests compare the exact text and not just an
// equal value after reading.
template <typename T>
std::string written(T const& table)
{
    std::ostringstream out;
    table.ostream(out);
    return out.str();
}

// Starts from a default table, so what it returns comes from the text alone. Exceptions of istream
// pass through to json_error.
template <typename T>
T read(std::string const& text)
{
    T table;
    std::istringstream in(text);
    table.istream(in);
    return table;
}

AssignCaptureGroup group(std::string uri, nox::AttributePairs pairs = {})
{
    AssignCaptureGroup g;
    g.uri_ = std::move(uri);
    g.attributes_ = std::move(pairs);
    return g;
}

// The message of the JSON library's exception thrown by `f`.
template <typename F>
std::string json_error(F&& f)
{
    // Catches the JSON library's exceptions and no others, so a different exception type still
    // fails the test. When nothing is thrown the fixed text below is returned, which matches none
    // of the expected messages and shows up in the failure output.
    try {
        f();
    } catch (nlohmann::json::exception const& e) {
        return e.what();
    }
    return "no exception";
}

TEST(JsonTables, IdMapsAndTextMaps)
{
    // The keys are given out of order and must be written sorted. The last id is the largest
    // 64-bit unsigned value, which would lose digits if it went through a double.
    Id2Info ids{{"b", IdInfo{2}}, {"a", IdInfo{1}}, {"big", IdInfo{18446744073709551615ull}}};
    EXPECT_EQ(written(ids), R"({"a":1,"b":2,"big":18446744073709551615})");
    EXPECT_EQ(read<Id2Info>(written(ids)), ids);
    EXPECT_EQ(written(Id2Info()), "{}");
    EXPECT_TRUE(read<Id2Info>("{}").empty());
    EXPECT_EQ(read<Id2Info>(R"({"x":2.75})").at("x").id, 2u); // fraction dropped
    EXPECT_THAT(json_error([] { read<Id2Info>("null"); }), HasSubstr("type must be object, but is null"));
    EXPECT_THAT(json_error([] { read<Id2Info>(R"({"x":"1"})"); }), HasSubstr("type must be number, but is string"));

    // istream replaces the whole content.
    Id2Info replaced{{"old", IdInfo{9}}};
    std::istringstream in(R"({"new":3})");
    replaced.istream(in);
    EXPECT_EQ(replaced, (Id2Info{{"new", IdInfo{3}}}));

    StringStringMap names{{"2", "/src/b.qel"}, {"1", "/src/a \"quoted\".qel"}};
    EXPECT_EQ(written(names), R"({"1":"/src/a \"quoted\".qel","2":"/src/b.qel"})");
    EXPECT_EQ(read<StringStringMap>(written(names)), names);
    // An empty text map is written as null, while an empty id map above is written as {}. Each
    // reader has to accept its own writer's form, and the id map's reader refuses null.
    EXPECT_EQ(written(StringStringMap()), "null");
    EXPECT_TRUE(read<StringStringMap>("null").empty());
    // Arrays give their indexes as keys, a single value the empty key.
    EXPECT_EQ(read<StringStringMap>(R"(["x","y"])"), (StringStringMap{{"0", "x"}, {"1", "y"}}));
    EXPECT_EQ(read<StringStringMap>(R"("x")"), (StringStringMap{{"", "x"}}));
    EXPECT_THAT(json_error([] { read<StringStringMap>(R"({"a":1})"); }),
                HasSubstr("type must be string, but is number"));

    HashInfoType hashes{{"stem", 7}, {"literal", 18446744073709551615ull}};
    EXPECT_EQ(written(hashes), R"({"literal":18446744073709551615,"stem":7})");
    EXPECT_EQ(read<HashInfoType>(written(hashes)), hashes);
    EXPECT_THAT(json_error([] { read<HashInfoType>("[1]"); }), HasSubstr("type must be object, but is array"));
    EXPECT_THAT(json_error([] { read<HashInfoType>(R"({"x":true})"); }),
                HasSubstr("type must be number, but is boolean"));
    // The stream operator gives a second, non-JSON form: key:value pairs in key order, with a
    // semicolon after the last pair too.
    std::ostringstream print;
    print << hashes;
    EXPECT_EQ(print.str(), "literal:18446744073709551615;stem:7;");

    // The ids keep their order, 3 before 1, and reach the largest 32-bit unsigned value. The text
    // field is left out of the JSON, so it comes back empty.
    IDCollection collection{{3, 1, 4294967295u}, "not written"};
    EXPECT_EQ(written(collection), "[3,1,4294967295]");
    auto const back = read<IDCollection>(written(collection));
    EXPECT_EQ(back.ids, collection.ids);
    EXPECT_EQ(back.text, "");
    EXPECT_THAT(json_error([] { read<IDCollection>("{}"); }), HasSubstr("type must be array"));
}

TEST(JsonTables, ConceptDefinitions)
{
    AttributeCollectionMap definitions;
    // A definition is a list of [key, value] pairs, so order and repeated keys are kept. A plain
    // string is written as it is, while a group becomes an object whose "type" tells the reader
    // which form to build.
    definitions["City"] = {{"color", std::string("red")}, {"target", group("Person", {{"gender", "f"}})}};
    // A concept without attributes is written as null, yet its name must survive reading, as the
    // equality below requires.
    definitions["Empty"] = {};
    EXPECT_EQ(written(definitions),
              R"({"City":[["color","red"],["target",{"attributes":[["gender","f"]],"function":"Person",)"
              R"("type":"AssignCaptureGroup"}]],"Empty":null})");
    EXPECT_EQ(read<AttributeCollectionMap>(written(definitions)), definitions);
    EXPECT_EQ(written(AttributeCollectionMap()), "null");
    EXPECT_TRUE(read<AttributeCollectionMap>("null").empty());

    // A vector of groups comes back as one pair per group under the same key;
    // an empty vector is written without "array" and comes back as nothing.
    AttributeCollectionMap vectors;
    vectors["C"] = {{"trigger", std::vector<AssignCaptureGroup>{group("A"), group("B", {{"k", "v"}})}},
                    {"none", std::vector<AssignCaptureGroup>{}},
                    {"pairs", nox::AttributePairs{{"x", "1"}}}};
    EXPECT_EQ(written(vectors),
              R"({"C":[["trigger",{"array":[{"function":"A","type":"AssignCaptureGroup"},)"
              R"({"attributes":[["k","v"]],"function":"B","type":"AssignCaptureGroup"}],)"
              R"("type":"vector<AssignCaptureGroup>"}],["none",{"type":"vector<AssignCaptureGroup>"}],)"
              R"(["pairs",{"array":[["x","1"]],"type":"AttributeCollection"}]]})");
    // The reader flattens the vector: one "trigger" pair holding two groups becomes two "trigger"
    // pairs holding one group each, and "none" is gone. Reading and writing are therefore not
    // inverse for vectors.
    AttributeList const expected = {
        {"trigger", group("A")}, {"trigger", group("B", {{"k", "v"}})}, {"pairs", nox::AttributePairs{{"x", "1"}}}};
    EXPECT_EQ(read<AttributeCollectionMap>(written(vectors)).at("C"), expected);

    // Unknown tags, numbers and booleans add nothing; nested arrays are walked.
    auto const loose =
        read<AttributeCollectionMap>(R"({"C":[["a",{"type":"other"}],["b",5],["c",["x",["y"]]],["d",{"no":"type"}]]})");
    // Of the four pairs only "c" leaves anything: the walk through its nested array gives one pair
    // for "x" and one for "y", both under the key of the outer pair.
    EXPECT_EQ(loose.at("C"), (AttributeList{{"c", std::string("x")}, {"c", std::string("y")}}));

    // The number stands where a [key, value] array is expected, so it fails on being indexed. In
    // the next check the array is there but its key is a number.
    EXPECT_THAT(json_error([] { read<AttributeCollectionMap>(R"({"C":[5]})"); }),
                HasSubstr("cannot use operator[] with a numeric argument with number"));
    EXPECT_THAT(json_error([] { read<AttributeCollectionMap>(R"({"C":[[1,"x"]]})"); }),
                HasSubstr("type must be string, but is number"));
    // A short [key, value] array and a tagged group without "function" are
    // errors, not undefined reads.
    EXPECT_THAT(json_error([] { read<AttributeCollectionMap>(R"({"C":[["k"]]})"); }), HasSubstr("out of range"));
    EXPECT_THAT(json_error([] { read<AttributeCollectionMap>(R"({"C":[["k",{"type":"AssignCaptureGroup"}]]})"); }),
                HasSubstr("type must be string, but is null"));
    EXPECT_THAT(json_error([] { read<AttributeCollectionMap>(R"({"C":)"); }), HasSubstr("parse_error"));
}

TEST(JsonTables, AttributeValueForms)
{
    // The string form of a value is lossy: a string gives itself, a group its type name without
    // the uri, and both vector forms the same "<T>". It cannot serve to restore a value.
    std::vector<std::pair<AttributeValue, std::string>> const texts = {
        {std::string("plain"), "plain"},
        {group("X"), "nox::compiler::ast::node::AssignCaptureGroup"},
        {std::vector<AssignCaptureGroup>{}, "<T>"},
        {nox::AttributePairs{}, "<T>"},
    };
    for (auto const& [value, text] : texts) {
        EXPECT_EQ(to_variant_string(value), text);
        json j;
        nox::compiler::to_json(j, value);
        EXPECT_EQ(j, json(text));
    }
    // Starts with a group to show that reading a value from JSON replaces the alternative held
    // before with a string.
    AttributeValue value = group("X");
    nox::compiler::from_json(json("t"), value);
    EXPECT_EQ(value, AttributeValue(std::string("t")));
    EXPECT_THAT(json_error([&] { nox::compiler::from_json(json(1), value); }), HasSubstr("type must be string"));

    // Tagged forms leave the target unchanged for another "type".
    AssignCaptureGroup target = group("Keep");
    nox::compiler::from_json(json::parse(R"({"type":"Other","function":"X"})"), target);
    EXPECT_EQ(target, group("Keep"));
    nox::AttributePairs pairs{{"a", "b"}};
    nox::compiler::from_json(json::parse(R"({"type":"Other"})"), pairs);
    EXPECT_EQ(pairs, (nox::AttributePairs{{"a", "b"}}));

    // The identifier joins uri and attributes in the order given. Without attributes the
    // parentheses are left out as well.
    AssignCaptureGroup const with_pairs = group("Person", {{"g", "m"}, {"x", "y"}});
    EXPECT_EQ(with_pairs.identifier(), "Person(g=m;x=y)");
    EXPECT_EQ(group("Person").identifier(), "Person");
}

TEST(JsonTables, CachedLexiconEntries)
{
    // Three of the five fields set here are written: the group, the text and the added flag. The
    // entry and the line are missing from the JSON, so a reader has to supply them itself.
    EntryInfo entry;
    entry.entry = "new york";
    entry.group = std::make_shared<AssignCaptureGroup const>(group("City"));
    entry.text = "New York";
    entry.added = true;
    entry.line = 12;
    json j;
    nox::compiler::to_json(j, entry);
    EXPECT_EQ(j.dump(), R"([["City",[]],"New York",true])");

    EntryInfo back;
    // Set beforehand to show that reading leaves the entry alone, since the JSON does not carry
    // it.
    back.entry = "kept";
    nox::compiler::from_json(json::parse(R"([["Town",[["k","v"]]],"T",false])"), back);
    ASSERT_TRUE(back.group);
    EXPECT_EQ(*back.group, group("Town", {{"k", "v"}}));
    EXPECT_EQ(back.text, "T");
    EXPECT_FALSE(back.added);
    EXPECT_EQ(back.entry, "kept");

    struct Case {
        char const* text;
        char const* error;
    };
    // Each case breaks one part of the triple: the flag, the text, the uri, the group's array, and
    // last the length, where the text and flag are absent.
    for (auto const& c : std::vector<Case>{
             {R"([["City",[]],"T","yes"])", "type must be boolean, but is string"},
             {R"([["City",[]],1,true])", "type must be string, but is number"},
             {R"([[1,[]],"T",true])", "type must be string, but is number"},
             {R"([{"a":1},"T",true])", "cannot use operator[] with a numeric argument with object"},
             {R"([["City",[]]])", "out of range"},
         }) {
        SCOPED_TRACE(c.text);
        EntryInfo e;
        EXPECT_THAT(json_error([&] { nox::compiler::from_json(json::parse(c.text), e); }), HasSubstr(c.error));
    }
}

TEST(JsonTables, ObjectRows)
{
    // Declared before the database handles, so the handles are destroyed first and the folder is
    // removed after them.
    velmor_test::TempDir dir;
    auto db = ser::open_file(dir.path() / "domain.dom");
    ASSERT_TRUE(ser::create_cbf_table(db.get()));

    // Absent rows read as empty tables, also before the table FILES exists.
    auto bare = ser::open_file(dir.path() / "bare.dom");
    EXPECT_TRUE(ser::get_object<StringStringMap>(bare.get(), "uniq_id_2_filename_map").empty());
    EXPECT_TRUE(ser::get_object<Id2Info>(db, "uniq_token_map").empty());

    Id2Info const tokens{{"'walk'", IdInfo{1}}, {"\"x\"", IdInfo{2}}};
    // The handle can be passed as it is or as the raw pointer from get(), and both are used in
    // this test. The last argument must leave no trace: the row's first part reads back as an
    // empty string below.
    ser::store_object(db, "uniq_token_map", tokens, "ignored");
    EXPECT_EQ(ser::get_object<Id2Info>(db, "uniq_token_map"), tokens);
    EXPECT_EQ(ser::get_binary_data(db.get(), "uniq_token_map").first, "");
    // Exact keys: a name differing only where the key holds '_' is another row.
    EXPECT_TRUE(ser::get_object<Id2Info>(db, "uniqXtokenXmap").empty());

    StringStringMap const files{{"1", "/a.qel"}};
    ser::store_object(db.get(), "uniq_id_2_filename_map", files, "");
    EXPECT_EQ(ser::get_object<StringStringMap>(db, "uniq_id_2_filename_map"), files);

    AttributeCollectionMap definitions;
    definitions["City"] = {{"kind", std::string("place")}};
    ser::store_object(db, "uniq_concept_definitions", definitions, "");
    EXPECT_EQ(ser::get_object<AttributeCollectionMap>(db, "uniq_concept_definitions"), definitions);

    HashInfoType const hashes{{"literal", 42}};
    // The key holds a path with slashes, an underscore and a percent sign. These are plain
    // characters of the key and must match exactly.
    ser::store_object(db, "uniq_lexicon_hash/src/my_rules%1.qel", hashes, "");
    EXPECT_EQ(ser::get_object<HashInfoType>(db, "uniq_lexicon_hash/src/my_rules%1.qel"), hashes);
    EXPECT_TRUE(ser::get_object<HashInfoType>(db, "uniq_lexicon_hash/src/myXrules%").empty());

    // A row of null reads as an empty text map but fails as an id map; a row
    // holding no JSON fails with the JSON library's parse error.
    ser::store_object(db, "nothing", StringStringMap(), "");
    EXPECT_TRUE(ser::get_object<StringStringMap>(db, "nothing").empty());
    EXPECT_THAT(json_error([&] { ser::get_object<Id2Info>(db, "nothing"); }),
                HasSubstr("type must be object, but is null"));
    std::string const broken = "{\"a\":";
    ser::store_binary_data(db.get(), "broken", "", broken.data(), broken.size());
    EXPECT_THAT(json_error([&] { ser::get_object<Id2Info>(db, "broken"); }), HasSubstr("parse_error"));
    // A row of zero bytes is not the same as broken JSON: it reads as an empty table, even for the
    // id map, which refuses null.
    ser::store_binary_data(db.get(), "empty", "", "", 0);
    EXPECT_TRUE(ser::get_object<Id2Info>(db, "empty").empty());

    // The file without the table can be read, as shown above, but storing into it must throw.
    EXPECT_THROW(ser::store_object(bare, "x", tokens, ""), std::runtime_error);
    // The cast selects the overload for a raw handle, as a bare nullptr would not name one. A null
    // handle must end in an exception.
    EXPECT_THROW(ser::store_object(static_cast<sqlite3*>(nullptr), "x", tokens, ""), std::runtime_error);
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
