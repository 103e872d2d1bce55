/*
 * Checks how a domain name, path or folder is turned into a database file with its JSON
 * information file, and which concept names are then reported. The tests build their input in a
 * temporary folder, call the functions in nox::core and compare exact paths, sorted name lists or
 * error texts. Path lookup is covered first, then reading the information file, then the listings
 * that combine declared names with names stored in the database. Several tests rewrite a file
 * between calls on the same path, so the order of writes and expectations matters, and a result
 * remembered from an earlier call would break them.
 */
#include "engine/domain_info.hpp"

#include "compiler/builder/json_tables.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/object_rows.hpp"
#include "engine/domain_info_keys.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "support/compiled_domain.hpp"
#include "support/exception_text.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
using nlohmann::json;
using nox::compiler::Id2Info;
using nox::compiler::IdInfo;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using velmor_test::CompiledDomain;
using velmor_test::exception_text;
using velmor_test::LogCapture;
using velmor_test::ScopedEnv;
using velmor_test::TempDir;

namespace {

// Copies the filter's names in its own iteration order, so the comparisons also check sorting. A
// null filter and an empty one both come back as an empty vector; a test that cares about the
// difference has to check the pointer itself.
std::vector<std::string> names_of(std::shared_ptr<nox::OutputFilter> const& filter)
{
    return filter ? std::vector<std::string>(filter->begin(), filter->end()) : std::vector<std::string>{};
}

// The JSON library's error text of a call, or "<none>".
template <typename Run>
std::string json_error(Run&& run)
{
    try {
        run();
    } catch (json::exception const& error) {
        // Only the JSON library's exceptions are turned into text. Another exception type leaves
        // this helper and fails the test, so a caller also checks that the error kept its type.
        return error.what();
    }
    return "<none>";
}

// A domain whose database holds the captures "Person" (from a rule), "$Person_1",
// "_tmp", "::qel::mark" and the scope "entities".
CompiledDomain news_domain()
{
    CompiledDomain domain;
    // The names differ in how they begin because the listings treat them differently: with true as
    // second argument, get_domain_concepts is expected to keep "Person" and drop the ones starting
    // with "$", "_" and "::". Adding a name here changes the expected lists of several tests.
    domain.capture("$Person_1").capture("Person").capture("_tmp").capture("::qel::mark");
    domain.on(R"(on Person :{ scope="entities" };)");
    return domain;
}

// Builds JSON with exactly depth levels, the outer object being the first: nested(3) gives
// {"deep":[[]]}, one object and two arrays. The depth must be at least 1, since depth - 1 becomes
// an unsigned string length.
std::string nested(int depth)
{
    return "{\"deep\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

} // namespace

TEST(DomainInfo, FolderStandsForItsDatabaseAndInformationFile)
{
    TempDir const dir;
    fs::path const folder = dir.path() / "news";
    fs::create_directories(folder);
    // Neither file exists yet, and still both paths are expected: for a folder they follow from
    // its name alone. The missing information file shows up as a null "dom_info".
    json info = nox::core::get_domain_info(folder.string(), {});
    EXPECT_EQ(info["dom"]["dom_filename"], (folder / "domain.dom").string());
    EXPECT_EQ(info["dom"]["dom_info_filename"], (folder / "domain.dom_info").string());
    EXPECT_TRUE(info["dom_info"].is_null());

    dir.write("news/domain.dom_info", R"({"concepts":["Person"],"extra":1})");
    info = nox::core::get_domain_info(folder.string(), {});
    EXPECT_EQ(info["dom_info"], json::parse(R"({"concepts":["Person"],"extra":1})"));
    EXPECT_EQ(info["dom"]["dom_filename"], (folder / "domain.dom").string());
    EXPECT_EQ(info["dom"]["dom_info_filename"], (folder / "domain.dom_info").string());
}

// An information file that is no JSON is named in the parser's error, with
// where the parser stopped.
TEST(DomainInfo, UnreadableInformationFileIsNamed)
{
    TempDir const dir;
    fs::path const folder = dir.path() / "news";
    fs::create_directories(folder);
    std::string const info_file = (folder / "domain.dom_info").string();
    for (std::string const text : {"", "{\"concepts\": ["}) {
        SCOPED_TRACE(text);
        dir.write("news/domain.dom_info", text);
        std::string const message = json_error([&] { nox::core::get_domain_info(folder.string(), {}); });
        // The expected text stops before the column number, because that depends on where each of
        // the two inputs ends.
        EXPECT_THAT(message, HasSubstr("[json.exception.parse_error.101] parse error: domain information file " +
                                       info_file + " at line 1, column "));
    }
}

TEST(DomainInfo, NamesResolveThroughTheSearchFolders)
{
    TempDir const dir;
    // The expected paths are built from the canonical folder, so that a symbolic link in the
    // temporary path cannot make them differ from a resolved result.
    fs::path const folder = fs::canonical(dir.path());
    news_domain().write(folder / "news.dom");
    dir.write("news.dom_info", R"({"concepts":"Person"})");
    news_domain().write(folder / "sports.dom");

    json info = nox::core::get_domain_info("news", {folder});
    EXPECT_EQ(info["dom"]["dom_filename"], (folder / "news.dom").string());
    EXPECT_EQ(info["dom"]["dom_info_filename"], (folder / "news.dom_info").string());
    EXPECT_EQ(info["dom_info"]["concepts"], "Person");

    info = nox::core::get_domain_info("sports", {folder});
    EXPECT_EQ(info["dom"]["dom_filename"], (folder / "sports.dom").string());
    // Here the key is absent when no information file exists. That differs from the folder form,
    // where "dom_info_filename" is set whether or not the file is there.
    EXPECT_FALSE(info["dom"].contains("dom_info_filename"));
    EXPECT_TRUE(info["dom_info"].is_null());

    // A file with another extension gets no information file.
    dir.write("english.language", "{}");
    // This file has the right stem and would be picked up for "english.dom". The null "dom_info"
    // below shows that the ".language" extension rules it out.
    dir.write("english.dom_info", R"({"concepts":"Person"})");
    info = nox::core::get_domain_info("english", {folder});
    EXPECT_EQ(info["dom"]["dom_filename"], (folder / "english.language").string());
    EXPECT_TRUE(info["dom_info"].is_null());

    EXPECT_EQ(nox::core::get_domain_filename("news", {folder}), (folder / "news.dom").string());
    EXPECT_EQ(nox::core::get_domain_filename((folder / "sports.dom").string(), {}), (folder / "sports.dom").string());
    // For a folder, get_domain_filename gives back the folder itself, whereas get_domain_info
    // reports the "domain.dom" inside it.
    EXPECT_EQ(nox::core::get_domain_filename(folder.string(), {}), folder.string());

    for (char const* name : {"nosuch", ""}) {
        EXPECT_EQ(exception_text([&] { nox::core::get_domain_info(name, {folder}); }),
                  std::string("Domain file not found. ") + name);
        EXPECT_EQ(exception_text([&] { nox::core::get_domain_filename(name, {folder}); }),
                  std::string("Domain file not found. ") + name);
    }
}

// A name that is the path of an existing file is that file, whatever
// characters its folder and file names hold: read as a pipeline description,
// a bracket would open options.
TEST(DomainInfo, ExistingFilePathsAreTakenWhole)
{
    TempDir const dir;
    fs::path const root = fs::canonical(dir.path());
    for (std::string const op : {"(", ")", "[", "]", ".", "+", "*", "?", "$", "^", "|", " ", ","}) {
        SCOPED_TRACE("'" + op + "'");
        fs::path const folder = root / ("d" + op + "1");
        fs::create_directories(folder);
        // The first file has the special character only in its folder's name, the second in both
        // folder and file name. With "(" these are "d(1/domain.dom" and "d(1/x(1.dom", so a
        // failure tells which part was misread.
        for (fs::path const& file : {folder / "domain.dom", folder / ("x" + op + "1.dom")}) {
            news_domain().write(file);
            json const info = nox::core::get_domain_info(file.string(), {});
            EXPECT_EQ(info["dom"]["dom_filename"], file.string());
        }
        fs::path const info_file = folder / ("x" + op + "1.dom_info");
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before get_domain_info reads it.
        std::ofstream(info_file) << R"({"concepts":"Person"})";
        json const info = nox::core::get_domain_info((folder / ("x" + op + "1.dom")).string(), {});
        EXPECT_EQ(info["dom"]["dom_info_filename"], info_file.string());
    }
    // Taken whole, a file of no known type is still refused.
    dir.write("x(1)", "");
    EXPECT_THROW(
        {
            try {
                // The inner try looks at the message and then throws the same exception on,
                // because EXPECT_THROW checks the type but gives no access to the text.
                nox::core::get_domain_info((root / "x(1)").string(), {});
            } catch (std::runtime_error const& error) {
                EXPECT_THAT(error.what(), HasSubstr("Unkown Extensions"));
                throw;
            }
        },
        std::runtime_error);
}

// A name is looked for in the search folders as the file name it is, whatever
// characters it holds: read as a description, "x(1)" is "x" with the options
// "1" and "a,b" two entries, and "v@1@2" is "v" at version 1.
TEST(DomainInfo, NamesAreSearchedAsWritten)
{
    TempDir const dir;
    fs::path const folder = fs::canonical(dir.path());
    // What a description reading of the names takes.
    for (char const* decoy : {"x.dom", "a.dom", "w.dom"}) {
        // Without these files a wrong reading of a name would merely find nothing. With "x.dom"
        // present, taking "x(1)" as "x" with options would succeed, and the path comparison then
        // shows the mistake.
        news_domain().write(folder / decoy);
    }
    // Pairs a name as a caller would give it with the file it must resolve to inside the search
    // folder.
    struct Case {
        std::string name;
        std::string file;
    };
    Case const cases[] = {
        {"x(1)", "x(1).dom"},
        {"x(1).dom", "x(1).dom"},
        {"x (1)", "x (1).dom"},
        {"y [2]", "y [2].dom"},
        {"a,b", "a,b.dom"},
        {"x(1", "x(1.dom"},
        {"x)1", "x)1.dom"},
        {"v@1@2", "v@1@2.dom"},
        {"w(1)@2", "w(1)@2.dom"},
        {"z(1)", "z(1)@10.dom"},
        {"u(1)", "u(1).language"},
        // A description's options still go with the file before them.
        {R"(x({"a":1}))", "x.dom"},
        {"w(1", "w(1.dom"},
    };
    // Together with "z(1)@10.dom" from the table, this makes the lookup of "z(1)" choose between
    // versions 2 and 10. Version 10 must win, so versions compare as numbers; compared as text,
    // "2" would come after "10".
    news_domain().write(folder / "z(1)@2.dom");
    // Gives "u(1)" two candidates that differ only in extension; the table expects the ".language"
    // file to be preferred to this one.
    news_domain().write(folder / "u(1).dom");
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        // Files are added as the loop advances, so a later case also sees those of the earlier
        // ones. The check avoids writing a file twice: "x(1).dom" serves two cases, and "x.dom" is
        // already there as a decoy.
        if (!fs::exists(folder / test.file)) {
            news_domain().write(folder / test.file);
        }
        EXPECT_EQ(nox::core::get_domain_info(test.name, {folder})["dom"]["dom_filename"],
                  (folder / test.file).string());
        EXPECT_EQ(nox::core::get_domain_filename(test.name, {folder}), (folder / test.file).string());
    }
}

// Covers add_dom_info_from_file, which starts from the information file and fills in a JSON object
// passed by the caller, including the name of the database that belongs to it.
TEST(DomainInfo, InformationFileSetsTheDatabaseName)
{
    TempDir const dir;
    fs::path const file = dir.write("a.dom_info", R"({"concepts":[]})");

    json info = json::object();
    nox::core::add_dom_info_from_file(file.string(), info);
    EXPECT_EQ(info["dom"]["dom_filename"], (dir.path() / "a.dom").string());
    EXPECT_EQ(info["dom"]["dom_info_filename"], file.string());
    EXPECT_EQ(info["dom_info"], json::parse(R"({"concepts":[]})"));

    // A database name already in the object keeps its folder and stem and only has its extension
    // replaced: "/x/b.other" becomes "/x/b.dom", not the "a.dom" beside the information file.
    info = json{{"dom", {{"dom_filename", "/x/b.other"}}}};
    nox::core::add_dom_info_from_file(file.string(), info);
    EXPECT_EQ(info["dom"]["dom_filename"], "/x/b.dom");

    // A "dom_filename" that is not a string must raise the JSON library's type error and not be
    // silently replaced.
    info = json{{"dom", {{"dom_filename", 7}}}};
    EXPECT_EQ(json_error([&] { nox::core::add_dom_info_from_file(file.string(), info); }),
              "[json.exception.type_error.302] type must be string, but is number");
}

TEST(DomainInfo, LoadsTheInformationFileBesideADatabase)
{
    TempDir const dir;
    std::string const domain = (dir.path() / "news.dom").string();
    std::string const info_file = (dir.path() / "news.dom_info").string();
    {
        // The capture lives only in this block, so the single expected warning belongs to the one
        // call made while the file is missing.
        LogCapture const log(nox::wlog::runtime_logger_id, nox::wlog::trace);
        EXPECT_EQ(nox::core::load_dom_info(domain), nullptr);
        EXPECT_THAT(log.texts(nox::wlog::warning), ElementsAre("Domain info file NOT FOUND: " + info_file));
    }
    // The length is passed because the text begins with a zero byte, where construction from a
    // plain C string would stop. The literal has 25 written characters, and 26 takes in its
    // closing zero too, so the file has a zero byte at both ends. Both must be skipped along with
    // the white space.
    dir.write("news.dom_info", std::string("\0\r\n {\"concepts\":\"A,B\"} \t\n", 26));
    auto info = nox::core::load_dom_info(domain);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(*info, json::parse(R"({"concepts":"A,B"})"));

    // A file of white space counts as present but without content: the result is a valid pointer
    // to a JSON null, unlike the null pointer for a missing file above.
    dir.write("news.dom_info", " \n\t\r ");
    info = nox::core::load_dom_info(domain);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->is_null());
    EXPECT_TRUE(names_of(nox::core::get_dom_info_concepts(domain)).empty());

    dir.write("news.dom_info", "{\"concepts\": [");
    EXPECT_THAT(json_error([&] { nox::core::load_dom_info(domain); }), HasSubstr("parse_error"));
    json object = json::object();
    EXPECT_THAT(json_error([&] { nox::core::add_dom_info_from_file(info_file, object); }), HasSubstr("parse_error"));
}

TEST(DomainInfo, RefusesDeeplyNestedInformationFiles)
{
    TempDir const dir;
    std::string const domain = (dir.path() / "news.dom").string();
    std::string const info_file = (dir.path() / "news.dom_info").string();
    std::string const refusal = "Domain info file nested deeper than 512 levels: " + info_file;

    // The limit itself is still accepted; the first refused depth is one more. A comparison that
    // is off by one fails either here or in the first round of the loop below.
    dir.write("news.dom_info", nested(nox::core::max_dom_info_depth));
    EXPECT_NE(nox::core::load_dom_info(domain), nullptr);

    // The very deep file must end in the same exception text as the one just past the limit,
    // through both functions that read the file, and not exhaust the stack.
    for (int depth : {nox::core::max_dom_info_depth + 1, 100000}) {
        dir.write("news.dom_info", nested(depth));
        EXPECT_EQ(exception_text([&] { nox::core::load_dom_info(domain); }), refusal) << depth;
        json info = json::object();
        EXPECT_EQ(exception_text([&] { nox::core::add_dom_info_from_file(info_file, info); }), refusal) << depth;
    }
}

TEST(DomainInfo, DeclaredConceptsOfTheInformationObject)
{
    struct Case {
        char const* info;
        std::vector<std::string> names;
    };
    // "Sentence" is added as soon as a "concepts" key exists, even with an empty list, and the
    // result is sorted: "Person,City,Town" gives City, Person, Sentence, Town. Without the key
    // there are no names at all. In the case ["concepts"] the word is an array element and not a
    // key, so it declares nothing.
    Case const cases[] = {
        {R"({"dom_info":{"concepts":"Person,City,Town"}})", {"City", "Person", "Sentence", "Town"}},
        {R"({"dom_info":{"concepts":["Town","City"]}})", {"City", "Sentence", "Town"}},
        {R"({"dom_info":{"concepts":[]}})", {"Sentence"}},
        {R"({"dom_info":{"other":1}})", {}},
        {R"({"dom_info":null})", {}},
        {R"({"dom_info":["concepts"]})", {}},
        {R"({"dom":{}})", {}},
        {R"([1,2])", {}},
    };
    for (auto const& c : cases) {
        auto const info = std::make_shared<json>(json::parse(c.info));
        auto const filter = nox::core::get_dom_info_concepts(info);
        // Needed because names_of turns a null filter into an empty list, which would let the
        // cases without names pass wrongly.
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(names_of(filter), c.names) << c.info;
    }
    EXPECT_TRUE(names_of(nox::core::get_dom_info_concepts(std::shared_ptr<json>())).empty());
    // The bad entry follows a valid one, so checking just the first element would miss it. The
    // file named in the error comes from "dom_info_filename" inside the object; no such file has
    // to exist.
    auto const bad = std::make_shared<json>(
        json::parse(R"({"dom":{"dom_info_filename":"/x/a.dom_info"},"dom_info":{"concepts":["City",3]}})"));
    EXPECT_EQ(json_error([&] { nox::core::get_dom_info_concepts(bad); }),
              "[json.exception.type_error.302] type must be string, but is number (key \"concepts\" of "
              "/x/a.dom_info)");
}

// The overload taking a database path reads the information file beside it and, unlike the one
// taking a JSON object, adds no "Sentence". No database is written here, so the declared names
// must come from the information file alone.
TEST(DomainInfo, DeclaredConceptsOfTheFileHaveNoSentence)
{
    TempDir const dir;
    std::string const domain = (dir.path() / "news.dom").string();
    dir.write("news.dom_info", R"({"concepts":"Person,City,Town"})");
    EXPECT_THAT(names_of(nox::core::get_dom_info_concepts(domain)), ElementsAre("City", "Person", "Town"));
    dir.write("news.dom_info", R"({"concepts":["Town"]})");
    EXPECT_THAT(names_of(nox::core::get_dom_info_concepts(domain)), ElementsAre("Town"));
    dir.write("news.dom_info", R"({"concepts":[1]})");
    EXPECT_EQ(json_error([&] { nox::core::get_dom_info_concepts(domain); }),
              "[json.exception.type_error.302] type must be string, but is number (key \"concepts\" of " +
                  (dir.path() / "news.dom_info").string() + ")");
    dir.write("news.dom_info", R"(["concepts"])");
    EXPECT_TRUE(names_of(nox::core::get_dom_info_concepts(domain)).empty());
}

TEST(DomainInfo, DomainConceptsMergeDeclaredAndStoredNames)
{
    TempDir const dir;
    fs::path const domain = dir.path() / "news.dom";
    news_domain().write(domain);

    // The order is by byte value: "$", ":", "P", "_", "e". That is why "_tmp" stands between
    // "Person" and the lower-case "entities".
    EXPECT_THAT(nox::core::get_domain_concepts(domain.string(), false),
                ElementsAre("$Person_1", "::qel::mark", "Person", "_tmp", "entities"));
    EXPECT_THAT(nox::core::get_domain_concepts(domain.string(), true), ElementsAre("Person", "entities"));
    auto filter = nox::core::get_output_filter(domain.string());
    ASSERT_NE(filter, nullptr);
    EXPECT_THAT(names_of(filter), ElementsAre("Person", "entities"));
    EXPECT_FALSE(filter->filter()); // not built

    // A rule that assigns to a built-in or plug-in function captures its
    // name; no result holds it.
    fs::path const calling = dir.path() / "calling.dom";
    news_domain().write(calling);
    // Storing under the same key replaces the map that news_domain() wrote. The unfiltered listing
    // below therefore holds just these three names, and "entities" is gone.
    nox::afst::serialization::store_object(
        nox::afst::serialization::open_file(calling), "uniq_capture_map",
        Id2Info{{"qel::delete", IdInfo{1}}, {"Person", IdInfo{2}}, {"::myplug::mod::fn", IdInfo{3}}}, "");
    EXPECT_THAT(nox::core::get_domain_concepts(calling.string(), true), ElementsAre("Person"));
    EXPECT_THAT(nox::core::get_domain_concepts(calling.string(), false),
                ElementsAre("::myplug::mod::fn", "Person", "qel::delete"));

    // Declared names stay whatever they begin with.
    dir.write("news.dom_info", R"({"concepts":"_Hidden,$Kept,City"})");
    EXPECT_THAT(nox::core::get_domain_concepts(domain.string(), true),
                ElementsAre("$Kept", "City", "Person", "_Hidden", "entities"));

    // A database without names and no declaration: no filter.
    fs::path const empty = dir.path() / "empty.dom";
    CompiledDomain{}.write(empty);
    EXPECT_TRUE(nox::core::get_domain_concepts(empty.string(), true).empty());
    // The result is a null pointer and not an empty filter, so a caller can tell "no filter" from
    // a filter that lets no name through.
    EXPECT_EQ(nox::core::get_output_filter(empty.string()), nullptr);
}

TEST(DomainInfo, DomainConceptsOfMissingOrForeignFiles)
{
    TempDir const dir;
    std::string const missing = (dir.path() / "missing.dom").string();
    EXPECT_EQ(exception_text([&] { nox::core::get_domain_concepts(missing, true); }),
              "Cannot open domain file:" + missing);
    EXPECT_EQ(exception_text([&] { nox::core::get_output_filter(missing); }), "Cannot open domain file:" + missing);
    // SQLite can create a missing file when it opens one. This makes sure that a failed listing
    // leaves no new database behind.
    EXPECT_FALSE(fs::exists(missing));

    fs::path const foreign = dir.write("foreign.dom", std::string(4096, 'x'));
    EXPECT_THROW(nox::core::get_domain_concepts(foreign.string(), true), nox::afst::serialization::FileFormatException);

    // An SQLite database of another kind holds no names.
    fs::path const other = dir.path() / "other.dom";
    {
        // The handle is confined to this block so that it is released before the listing opens the
        // same file.
        auto const db = nox::afst::serialization::open_file(other);
        nox::afst::serialization::sql_exec(db.get(), "CREATE TABLE T (A TEXT);");
    }
    EXPECT_TRUE(nox::core::get_domain_concepts(other.string(), false).empty());

    // A damaged name map.
    fs::path const damaged = dir.path() / "damaged.dom";
    news_domain().write(damaged);
    {
        auto const db = nox::afst::serialization::open_file(damaged);
        // The text breaks off after the colon. Unlike a database without a name map, which yields
        // an empty list, a map that cannot be parsed must raise the parser's error.
        std::string const text = "{\"Person\":";
        nox::afst::serialization::store_binary_data(db.get(), "uniq_capture_map", "", text.data(), text.size());
    }
    EXPECT_THROW(nox::core::get_domain_concepts(damaged.string(), true), json::parse_error);
}

TEST(DomainInfo, ListingsTakeADomainFolderForItsDatabase)
{
    TempDir const dir;
    fs::path const folder = dir.path() / "news";
    fs::create_directories(folder);
    news_domain().write(folder / "domain.dom");
    EXPECT_THAT(nox::core::get_domain_concepts(folder.string(), true), ElementsAre("Person", "entities"));
    EXPECT_THAT(names_of(nox::core::get_output_filter(folder.string())), ElementsAre("Person", "entities"));
    dir.write("news/domain.dom_info", R"({"concepts":["City"]})");
    EXPECT_THAT(nox::core::get_domain_concepts(folder.string(), true), ElementsAre("City", "Person", "entities"));

    // get_domain_list_concepts takes no search folders, so these variables point its default data
    // folder at the temporary one.
    ScopedEnv const root("VELMOR_ROOT", dir.path().c_str());
    ScopedEnv const zorvik("VELMOR_ZORVIK", dir.path().c_str());
    // The same folder gave City, Person and entities just above. The list function lets declared
    // names replace the stored ones, where get_domain_concepts merges them.
    EXPECT_THAT(nox::core::get_domain_list_concepts(folder.string(), true), ElementsAre("City"));

    fs::path const bare = dir.path() / "bare";
    fs::create_directories(bare);
    // The error names the "domain.dom" expected inside the folder and not the folder that was
    // passed.
    EXPECT_EQ(exception_text([&] { nox::core::get_domain_concepts(bare.string(), true); }),
              "Cannot open domain file:" + (bare / "domain.dom").string());
    EXPECT_EQ(exception_text([&] { nox::core::get_domain_list_concepts(bare.string(), true); }),
              "Cannot open domain file:" + (bare / "domain.dom").string());
}

// Covers the comma-separated form, whose entries are looked up by name in the default data folder
// and whose concepts are joined into one sorted list.
TEST(DomainInfo, ListConceptsOverTheDefaultDataFolder)
{
    TempDir const dir;
    fs::path const data = fs::canonical(dir.path());
    news_domain().write(data / "news.dom");
    CompiledDomain sports;
    sports.capture("Team").capture("$Team_1").capture("_x");
    sports.write(data / "sports.dom");
    news_domain().write(data / "declared.dom");
    dir.write("declared.dom_info", R"({"concepts":"Town,$City"})");

    ScopedEnv const root("VELMOR_ROOT", data.c_str());
    ScopedEnv const zorvik("VELMOR_ZORVIK", data.c_str());
    // "$Team_1" and "_x" are dropped here because of the true argument; the next expectation, with
    // false, gets them back.
    EXPECT_THAT(nox::core::get_domain_list_concepts("news,sports", true), ElementsAre("Person", "Team", "entities"));
    EXPECT_THAT(nox::core::get_domain_list_concepts(std::string("sports"), false),
                ElementsAre("$Team_1", "Team", "_x"));
    // Declared concepts replace the database's names.
    EXPECT_THAT(nox::core::get_domain_list_concepts("declared,sports", true), ElementsAre("$City", "Team", "Town"));
    EXPECT_TRUE(nox::core::get_domain_list_concepts("", true).empty());
    EXPECT_TRUE(nox::core::get_domain_list_concepts(nullptr, true).empty());

    // One unknown entry fails the whole call, and the names already found for "news" are not
    // returned. The trailing comma below leaves an empty last entry, which is looked up and
    // refused in the same way.
    EXPECT_EQ(exception_text([&] { nox::core::get_domain_list_concepts("news,nosuch", true); }),
              "Domain file not found. nosuch");
    EXPECT_EQ(exception_text([&] { nox::core::get_domain_list_concepts("news,", true); }), "Domain file not found. ");
}

// A fifo or a device is there, but is no domain file: said so, and never
// opened (a fifo would wait for a writer).
TEST(DomainInfo, FifoOrDeviceIsNoRegularFile)
{
    TempDir const dir;
    fs::path const fifo = dir.path() / "pipe.dom";
    // Asserted because, if the fifo could not be made, the lookup would fail for another reason
    // and the message check would mislead.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (std::string const& name : {fifo.string(), std::string("/dev/null")}) {
        EXPECT_EQ(exception_text([&] { nox::core::get_domain_info(name, {}); }),
                  "Domain file " + name + " is not a regular file");
    }
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
