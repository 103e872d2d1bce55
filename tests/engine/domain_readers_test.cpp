/*
 * Checks how the rows of a compiled domain are read back as id maps, name lists, a version text
 * and concept definitions. Two helpers supply the database: Store takes rows written by hand, so
 * null, damaged and oddly keyed rows can be tried, while Compiled writes a CompiledDomain to disk
 * and reopens it. The tests hand the open handle to the nox::core loaders and compare whole
 * results, order included. The dispatch step changes the definitions it is given, so the full
 * attributes are checked before it runs. The last test needs no database and covers the attribute
 * conversion alone.
 */
#include "engine/domain_readers.hpp"

#include "core-afst/src/files_store.hpp"
#include "core-afst/src/object_rows.hpp"
#include "support/compiled_domain.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace ser = nox::afst::serialization;
using nox::AttributePairs;
using nox::Attributes;
using nox::ConceptDefinition;
using nox::compiler::AttributeList;
using nox::compiler::Id2Info;
using nox::compiler::IdInfo;
using nox::compiler::ast::node::AssignCaptureGroup;
using nox::core::IdMap;
using nox::core::NameMap;
using ::testing::ElementsAre;
using ::testing::Pair;
using velmor_test::CompiledDomain;
using velmor_test::TempDir;

namespace {

// A FILES store in a temporary folder, for rows written by hand.
struct Store {
    // Declared before db because db opens a file inside this folder. Members are destroyed in
    // reverse order, so the handle is dropped before the folder object.
    TempDir dir;
    std::shared_ptr<sqlite3> db = ser::open_file(dir.path() / "test.dom");

    // Gives each new Store a table without rows, so a loader meets an absent row and not an absent
    // table.
    Store() { ser::create_cbf_table(db.get()); }

    // The length is passed explicitly and leaves out the terminating zero. An empty text still
    // passes a non-null pointer with length 0, which is a different case from null_row.
    void row(std::string const& key, std::string const& data) const
    {
        ser::store_binary_data(db.get(), key, "", data.data(), data.size());
    }
    void null_row(std::string const& key) const { ser::store_binary_data(db.get(), key, "", nullptr, 0); }
};

// A compiled domain opened for reading.
struct Compiled {
    TempDir dir;
    std::shared_ptr<sqlite3> db;

    // The handle is opened in the body and not in a member initializer, because the file is not
    // there until write() has run.
    explicit Compiled(CompiledDomain const& domain)
    {
        domain.write(dir.path() / "domain.dom");
        db = ser::open_file(dir.path() / "domain.dom");
    }
};

// The attributes as (key, text) pairs in list order.
AttributePairs pairs_of(Attributes const& attributes)
{
    // Uses the overload from Attributes to pairs; the overload in the other direction builds
    // Attributes and is tested at the end.
    return nox::convert_attributes(attributes);
}

} // namespace

TEST(DomainReaders, SdkVersionIsTheFirstWordOfItsRow)
{
    // A domain with no rules and no captures still carries its version row.
    Compiled const compiled(CompiledDomain{});
    EXPECT_EQ(nox::core::load_sdk_version(compiled.db), "3.1.2");

    struct Case {
        char const* data; // nullptr: no row
        char const* version;
    };
    // Leading white space is skipped and reading stops at the next white space, so "  \t3.1.2
    // beta" gives "3.1.2". A row of white space alone gives the same empty text as no row.
    Case const cases[] = {
        {nullptr, ""}, {"3.1.2\n", "3.1.2"}, {"  \t3.1.2 beta", "3.1.2"}, {"", ""}, {" \n ", ""},
    };
    for (auto const& c : cases) {
        // A new store for each case, so that no case reads the row of an earlier one.
        Store const store;
        // Writing nothing for nullptr keeps "row absent" apart from "row present but empty".
        if (c.data != nullptr) {
            store.row("sdk_version", c.data);
        }
        EXPECT_EQ(nox::core::load_sdk_version(store.db), c.version) << (c.data ? c.data : "(no row)");
    }
    // A row with null data and a null handle both read as an empty version; neither throws.
    Store const null_data;
    null_data.null_row("sdk_version");
    EXPECT_EQ(nox::core::load_sdk_version(null_data.db), "");
    EXPECT_EQ(nox::core::load_sdk_version(nullptr), "");
}

TEST(DomainReaders, IdMapsDropInternalNamesOnRequest)
{
    Store const store;
    // The ids run against the name order (City is 3, Person is 2), so the results show which of
    // the two sorts them. "$x" is the internal name that the flag drops or keeps.
    Id2Info const ids{{"$x", IdInfo{1}}, {"Person", IdInfo{2}}, {"City", IdInfo{3}}};
    ser::store_object(store.db, "uniq_concept_map", ids, "");
    ser::store_object(store.db, "uniq_capture_map", ids, "");
    // The functions rules assign to, built-in or plug-in, are captured, but
    // no result holds them.
    Store const functions;
    // Covers function names with and without the leading "::", and one outside "qel". Of the four
    // captures only "Person" may be left.
    Id2Info const captured{{"qel::delete", IdInfo{1}},
                           {"Person", IdInfo{2}},
                           {"::qel::mark", IdInfo{3}},
                           {"::myplug::mod::fn", IdInfo{4}}};
    ser::store_object(functions.db, "uniq_capture_map", captured, "");
    EXPECT_THAT(nox::core::get_dom_db_annotations(functions.db), ElementsAre("Person"));

    // Both loaders have the same signature and get the same data, so one set of expectations
    // serves for both. Passing false drops "$x"; passing true keeps it under id 1.
    for (auto const load : {&nox::core::load_concept_groups_pairs, &nox::core::load_capture_groups_pairs}) {
        EXPECT_THAT(load(store.db, false), ElementsAre(Pair(2u, "Person"), Pair(3u, "City")));
        EXPECT_THAT(load(store.db, true), ElementsAre(Pair(1u, "$x"), Pair(2u, "Person"), Pair(3u, "City")));
    }
    // By id, not by name.
    EXPECT_THAT(nox::core::get_dom_db_annotations(store.db), ElementsAre("Person", "City"));
    EXPECT_THAT(nox::core::get_dom_db_annotations(nullptr), ElementsAre());
    // Reversing makes the name the key, so the order changes: City (3) now comes before Person
    // (2).
    EXPECT_THAT(nox::core::reverse_map(nox::core::load_concept_groups_pairs(store.db, false)),
                ElementsAre(Pair("City", 3u), Pair("Person", 2u)));
}

// The two directions settle a clash differently: the id map keeps one name for an id, the reversed
// map keeps one id for a name.
TEST(DomainReaders, EqualIdsKeepTheFirstNameAndTheSmallestId)
{
    Store const store;
    // 0x100000002 is cut to 2; "A" comes first in name order and stays.
    Id2Info const ids{{"Big", IdInfo{0x100000002ULL}}, {"B", IdInfo{2}}, {"A", IdInfo{2}}, {"C", IdInfo{7}}};
    ser::store_object(store.db, "uniq_concept_map", ids, "");
    IdMap const map = nox::core::load_concept_groups_pairs(store.db, true);
    EXPECT_THAT(map, ElementsAre(Pair(2u, "A"), Pair(7u, "C")));

    // "X" stands under 4, 1 and 2, and 1 is kept. The entries are listed out of order so that the
    // first one written is not the expected answer.
    IdMap const repeated{{4, "X"}, {1, "X"}, {9, "Y"}, {2, "X"}};
    EXPECT_THAT(nox::core::reverse_map(repeated), ElementsAre(Pair("X", 1u), Pair("Y", 9u)));
}

TEST(DomainReaders, RowKeysAreMatchedExactly)
{
    // Each key misses the real one narrowly: by letter case, by an underscore in place of the last
    // letter, or by one letter too many. SQLite's LIKE ignores ASCII case, so a lookup built on it
    // would accept the upper-case keys.
    Store const store;
    store.row("UNIQ_CONCEPT_MAP", R"({"Person":1})");
    store.row("uniq_concept_ma_", R"({"City":2})");
    store.row("uniq_capture_mapx", R"({"City":2})");
    store.row("SDK_VERSION", "3.1.2");
    store.row("uniq_concept_definitionS", R"({"Person":[["k","v"]]})");
    EXPECT_TRUE(nox::core::load_concept_groups_pairs(store.db, true).empty());
    EXPECT_TRUE(nox::core::load_capture_groups_pairs(store.db, true).empty());
    EXPECT_EQ(nox::core::load_sdk_version(store.db), "");
    EXPECT_TRUE(nox::core::load_concept_definitions(store.db).empty());
}

TEST(DomainReaders, MissingAndEmptyRowsReadAsNothing)
{
    // The rows are first absent and then present with null data. Both must read as empty maps,
    // without an exception.
    Store const store;
    EXPECT_TRUE(nox::core::load_concept_groups_pairs(store.db, true).empty());
    EXPECT_TRUE(nox::core::load_concept_definitions(store.db).empty());
    store.null_row("uniq_capture_map");
    store.null_row("uniq_concept_definitions");
    EXPECT_TRUE(nox::core::load_capture_groups_pairs(store.db, true).empty());
    EXPECT_TRUE(nox::core::load_concept_definitions(store.db).empty());
    // The compiler writes an empty definition table as null.
    store.row("uniq_concept_definitions", "null");
    EXPECT_TRUE(nox::core::load_concept_definitions(store.db).empty());
}

TEST(DomainReaders, DamagedRowsFailWithTheJsonError)
{
    struct Case {
        char const* key;
        char const* data;
    };
    // The cases mix text that is not complete JSON with valid JSON of the wrong shape: a list for
    // an object, a text for an id, a number for an attribute key, a pair with one element, a group
    // with nothing but its type. The text "null" is an error for the capture map, though the
    // definitions accept it as empty.
    Case const cases[] = {
        {"uniq_concept_map", "{\"Person\":"},
        {"uniq_concept_map", "[1,2]"},
        {"uniq_capture_map", "{\"Person\":\"one\"}"},
        {"uniq_capture_map", "null"},
        {"uniq_concept_definitions", "{\"Person\":[[1,\"v\"]]}"},
        {"uniq_concept_definitions", "{\"Person\":[[\"k\"]]}"},
        {"uniq_concept_definitions", "{\"Person\":[[\"k\",{\"type\":\"AssignCaptureGroup\"}]]}"},
        {"uniq_concept_definitions", "not json"},
    };
    for (auto const& c : cases) {
        Store const store;
        store.row(c.key, c.data);
        // All three loaders can run for every case because the undamaged rows are absent and read
        // as empty, so the exception comes from the damaged one. The expected class is the base of
        // the library's parse and type errors, which covers both kinds of damage.
        EXPECT_THROW(
            {
                nox::core::load_concept_groups_pairs(store.db, true);
                nox::core::load_capture_groups_pairs(store.db, true);
                nox::core::load_concept_definitions(store.db);
            },
            nlohmann::json::exception)
            << c.key << " " << c.data;
    }
}

TEST(DomainReaders, ConceptDefinitionsOfACompiledDomain)
{
    CompiledDomain domain;
    // The first rule gives Person and Company the same attributes. The second adds triggers to
    // Person alone, so Company must end up without functions.
    domain.on(R"(on Person, Company :{ scope="entities", attributes=@(kind="org", level="1", plain=/x/) };)")
        .on(R"(on Person :{ triggers=[::python::m::f@(a="b", c=/d/), qel::filter@(uri="/Per.*/")] };)")
        .on(R"(on City :{ triggers=::python::m::g, scope="last" };)")
        .capture("$Person_1")
        .capture("Person");
    // Rows the grammar cannot produce: quoted texts, a repeated pair, an empty
    // list of groups (stored without "array").
    domain.definitions["Quoted"] = AttributeList{{"label", std::string("\"Big City\"")},
                                                 {"scope", std::string("\"entities\"")},
                                                 {"label", std::string("x")},
                                                 {"label", std::string("x")},
                                                 {"trigger", std::vector<AssignCaptureGroup>{}}};
    Compiled const compiled(domain);

    auto definitions = nox::core::load_concept_definitions(compiled.db);
    ASSERT_THAT(definitions, ElementsAre(Pair("City", testing::_), Pair("Company", testing::_),
                                         Pair("Person", testing::_), Pair("Quoted", testing::_)));

    ConceptDefinition const& person = definitions.at("Person");
    // Taken before the dispatch below, so "scope" is still listed. The triggers are not among the
    // attributes, and the pattern keeps its slashes as text.
    EXPECT_THAT(pairs_of(person.attributes),
                ElementsAre(Pair("kind", "org"), Pair("level", "1"), Pair("plain", "/x/"), Pair("scope", "entities")));
    // The list of groups comes back as one function per group.
    ASSERT_EQ(person.functions.size(), 2u);
    // Functions keep the order of the trigger list, and each has its own attributes.
    EXPECT_EQ(person.functions[0].name, "::python::m::f");
    EXPECT_THAT(pairs_of(person.functions[0].attributes), ElementsAre(Pair("a", "b"), Pair("c", "/d/")));
    EXPECT_EQ(person.functions[1].name, "qel::filter");
    EXPECT_THAT(pairs_of(person.functions[1].attributes), ElementsAre(Pair("uri", "/Per.*/")));

    EXPECT_TRUE(definitions.at("Company").functions.empty());
    // A single trigger written without brackets also becomes one function, here with no
    // attributes.
    ASSERT_EQ(definitions.at("City").functions.size(), 1u);
    EXPECT_EQ(definitions.at("City").functions[0].name, "::python::m::g");
    EXPECT_TRUE(definitions.at("City").functions[0].attributes.empty());

    // Texts keep their quotes; a repeated pair is added once; an empty group
    // list adds nothing.
    ConceptDefinition const& quoted = definitions.at("Quoted");
    EXPECT_THAT(pairs_of(quoted.attributes),
                ElementsAre(Pair("label", "\"Big City\""), Pair("label", "x"), Pair("scope", "\"entities\"")));
    EXPECT_TRUE(quoted.functions.empty());

    // Groups the concept names by the exact text of their scope. The quoted "entities" therefore
    // forms a group of its own, and it sorts first because the quote character precedes letters.
    auto const scopes = nox::core::dispatch_concept_definitions(definitions);
    EXPECT_THAT(scopes,
                ElementsAre(Pair("\"entities\"", ElementsAre("Quoted")),
                            Pair("entities", ElementsAre("Company", "Person")), Pair("last", ElementsAre("City"))));
    // Dispatching takes "scope" out of the definitions passed in, so code that needs it has to
    // read it earlier.
    for (auto const& [name, definition] : definitions) {
        EXPECT_FALSE(definition.attributes.has_attribute("scope")) << name;
    }
    // The other attributes of Person are left as they were.
    EXPECT_THAT(pairs_of(definitions.at("Person").attributes),
                ElementsAre(Pair("kind", "org"), Pair("level", "1"), Pair("plain", "/x/")));
}

TEST(DomainReaders, CapturesOfACompiledDomain)
{
    CompiledDomain domain;
    // Capturing "$Person_1" and "Person" first fixes their ids at 1 and 2. The rule on Person
    // reuses 2, and its scope value "entities" gets the next id, 3.
    domain.capture("$Person_1").capture("Person").on(R"(on Person :{ scope="entities", triggers=qel::delete };)");
    Compiled const compiled(domain);
    // Definition values become captures; "qel::" functions do not.
    EXPECT_THAT(nox::core::load_capture_groups_pairs(compiled.db, true),
                ElementsAre(Pair(1u, "$Person_1"), Pair(2u, "Person"), Pair(3u, "entities")));
    EXPECT_THAT(nox::core::get_dom_db_annotations(compiled.db), ElementsAre("Person", "entities"));
    // Dropping the internal name does not renumber the rest: Person stays 2 and entities stays 3,
    // as in the capture map.
    EXPECT_THAT(nox::core::load_concept_groups_pairs(compiled.db, false),
                ElementsAre(Pair(2u, "Person"), Pair(3u, "entities")));
}

TEST(ConvertAttributes, StripsOneQuotePairAndSortsByKey)
{
    // One pair of outer quotes is removed, so a doubly quoted x keeps its inner pair. A lone quote
    // has no partner and stays. The repeated "b" pair appears once in the result, while the two
    // different values of "a" are both kept.
    AttributePairs const pairs{{"b", "\"two\""}, {"a", "\"\"x\"\""}, {"b", "\"two\""}, {"c", "\""}, {"a", "plain"}};
    Attributes const attributes = nox::convert_attributes(pairs);
    EXPECT_THAT(nox::convert_attributes(attributes),
                ElementsAre(Pair("a", "\"x\""), Pair("a", "plain"), Pair("b", "two"), Pair("c", "\"")));

    // The constructor that takes pairs must convert them in the same way, quotes and repeats
    // included.
    nox::QelFunctionPlaceHolder const function("qel::push_att", pairs);
    EXPECT_EQ(function.name, "qel::push_att");
    EXPECT_EQ(pairs_of(function.attributes), pairs_of(attributes));
    EXPECT_TRUE(nox::convert_attributes(AttributePairs{}).empty());
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
