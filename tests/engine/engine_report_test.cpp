/*
 * Checks the two JSON reports of the engine, info() and languages(), and the helper
 * add_support_level that describes a single language file. The engine tests set up an
 * Installation, put files, folders or links into its data folders and parse the text that the
 * engine returns. The folders are read anew on each languages() call, so files may be added after
 * the engine is built.
 */
#include "engine/language_module_data.hpp"
#include "lookup/language_module.hpp"
#include "support/language_folder.hpp"

#include "engine_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
using nlohmann::json;
using velmor_test::Installation;

namespace {

// The stream is a temporary, so the file is closed when the statement ends and a following call
// can read the whole text. The parent folder has to exist.
void write(fs::path const& file, std::string const& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

} // namespace

TEST(EngineInfo, ReportsCachesAndOptions)
{
    Installation installation;
    auto const engine = installation.engine();
    std::string const fresh = engine->info();
    // A JSON object of this library keeps its keys sorted, so its compact dump can be compared
    // with the report character by character. The options are taken from the engine itself, since
    // it completes them on construction.
    json const expected = {{"domains", json::array()},
                           {"languages", json::array()},
                           {"options", json::parse(engine->options()->str())},
                           {"sdk_version", "3.1.2"},
                           {"type", "release"}};
    EXPECT_EQ(fresh, expected.dump()) << "compact, keys in order";

    velmor_test::write_language_folder(installation.zorvik);
    // Loading a module is what puts it into the cache, and info() then lists it.
    auto const module = engine->get_language_module(std::string("generic"));
    json const report = json::parse(engine->info());
    ASSERT_EQ(report["languages"].size(), 1u);
    // The expected time is read from the loaded module, so the check does not depend on the clock.
    EXPECT_EQ(report["languages"][0],
              json({{"last_access", module->data->last_access.load()}, {"name", module->data->cache_key}}));
    EXPECT_TRUE(report["domains"].empty());
}

TEST(EngineLanguages, ListsEachLanguageOnce)
{
    Installation installation;
    // The folder has to exist before the engine is built, because the constructor rejects a data
    // path that is missing.
    fs::path const second = installation.root / "second";
    fs::create_directories(second);
    auto const engine = installation.engine({{"zorvik", installation.zorvik.string() + ":" + second.string()}});

    EXPECT_EQ(engine->languages(), "{}") << "the absent \"velmor\" sub-folder is skipped";

    velmor_test::write_language_folder(installation.zorvik);
    // Competes with the "generic" file of the first folder. Had this one won, the listing would
    // show "morphology".
    write(second / "generic.language", R"({"morph_chain": []})");
    // The part from "@@" on is cut from the name, so this is listed as "ww". With both tokenizer
    // keys present only "tokenizer" is reported.
    write(second / "ww@@3.language", R"({"tokenizer": "x", "tokenizer_locale": "en"})");
    write(second / "empty.language", R"({"other": 1})");
    write(second / "array.language", R"([1, 2])");
    // From here on the entries must stay out of the listing: a file with no name before the
    // suffix, one with a further suffix, one in a nested folder and a folder named like a language
    // file.
    write(second / ".language", R"({"tokenizer": "x"})");
    write(second / "xx.language.bak", R"({"tokenizer": "x"})");
    fs::create_directories(second / "nested");
    write(second / "nested" / "nn.language", R"({"tokenizer": "x"})");
    fs::create_directories(second / "dir.language");

    json const listing = json::parse(engine->languages());
    EXPECT_EQ(listing["generic"], json({{"none", {{"support", {"tokenizer_locale"}}}}})) << "the earlier folder wins";
    ASSERT_EQ(listing["xx"].size(), 1u) << "one file per language";
    json const& xx = listing["xx"];
    // Several files can describe "xx" and one is taken. The order in which a folder is iterated is
    // unspecified, so either result is accepted.
    if (xx.contains("none")) {
        EXPECT_EQ(xx["none"], json({{"support", {"tokenizer", "morphology"}}}));
    } else {
        EXPECT_EQ(xx["1.2"], json({{"support", {"tokenizer_locale", "morphology"}}}));
    }
    EXPECT_EQ(listing["yy"], json({{"none", {{"error", "Invalid json language file."}}}}));
    EXPECT_EQ(listing["ww"], json({{"", {{"support", {"tokenizer"}}}}}));
    // Valid JSON without a known key, or that is no object, still lists the language, with null in
    // place of a support entry.
    EXPECT_EQ(listing["empty"], json({{"none", nullptr}}));
    EXPECT_EQ(listing["array"], json({{"none", nullptr}}));
    for (char const* absent : {"", "nn", "dir", "xx.language"}) {
        EXPECT_FALSE(listing.contains(absent)) << absent;
    }
    // The six are generic, xx, yy, ww, empty and array; the count catches any further entry.
    EXPECT_EQ(listing.size(), 6u) << listing.dump();
}

TEST(EngineLanguages, Failures)
{
    Installation installation;
    auto const engine = installation.engine();
    // The byte 0xff cannot occur in UTF-8, so the failure comes from the name and not from the
    // content, which is valid.
    write(installation.zorvik / "bad\xff.language", "{}");
    EXPECT_THROW(engine->languages(), json::type_error) << "the writer refuses a name that is not UTF-8";
    // Removed so that the next failure can only come from the other cause.
    fs::remove(installation.zorvik / "bad\xff.language");

    // A data folder that exists but cannot be listed.
    write(installation.zorvik / "velmor", "");
    EXPECT_THROW(engine->languages(), fs::filesystem_error);
    // The engine's mutex must be free again after the exceptions, or later calls would block.
    std::unique_lock<std::mutex> lock(engine->get_mutex(), std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock());
}

TEST(EngineLanguages, LinksThatLeadNowhereAreNoLanguageFiles)
{
    Installation installation;
    velmor_test::write_language_folder(installation.zorvik);
    // Links that loop or dangle, named like language files and not.
    fs::create_symlink("loop.language", installation.zorvik / "loop.language");
    fs::create_symlink("ring-b", installation.zorvik / "ring-a");
    fs::create_symlink("ring-a", installation.zorvik / "ring-b");
    fs::create_symlink("missing.json", installation.zorvik / "dangling.language");
    auto const engine = installation.engine();
    json const listing = json::parse(engine->languages());
    EXPECT_TRUE(listing.contains("xx")) << listing.dump();
    EXPECT_FALSE(listing.contains("loop"));
    EXPECT_FALSE(listing.contains("dangling"));
}

TEST(EngineLanguages, SupportLevel)
{
    velmor_test::TempDir dir;
    json entry;
    nox::add_support_level(entry, (dir.path() / "none.language").string());
    EXPECT_TRUE(entry.is_null()) << "nothing there";
    // The locale comes before the morphology although "morph_chain" is the first key in the file,
    // so the order of the report is fixed by the helper.
    nox::add_support_level(entry, dir.write("a.language", R"({"morph_chain": 1, "tokenizer_locale": "en"})").string());
    EXPECT_EQ(entry, json({{"support", {"tokenizer_locale", "morphology"}}}));
    // A fresh value is needed because entry already holds a support list. Bad JSON is reported
    // inside the entry and not thrown.
    json broken;
    nox::add_support_level(broken, dir.write("b.language", "{").string());
    EXPECT_EQ(broken, json({{"error", "Invalid json language file."}}));
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
