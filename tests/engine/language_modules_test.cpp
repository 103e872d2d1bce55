/*
 * Loads languages through an engine and checks what the handle holds, when the cached data is
 * replaced, and which parts several engines have in common. A request finds a configuration file,
 * builds the language data from the files it names, caches that data under the file's path and
 * returns a new handle over it. Handles own their data jointly with the cache, so data that was
 * replaced, released or purged lives on until its last handle goes. Reloading depends on file
 * times in whole seconds, which is why the tests set those times explicitly and don't wait. Parts
 * are compared by pointer, since the question is whether they are the same object and not whether
 * they look alike.
 */
#include "core-afst/src/afst.hpp"
#include "engine/language_module_data.hpp"
#include "foundation/clock.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "lookup/language_module.hpp"
#include "segmentation/tokenizer_cache.hpp"
#include "support/language_folder.hpp"
#include "support/lexicon_network.hpp"
#include "support/log_capture.hpp"

#include "engine_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <thread>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
using velmor_test::Installation;

namespace {

// An installation whose data folder holds the test languages. Compiling the
// tokenizer rules writes a console line; it goes nowhere.
struct LanguageInstallation : Installation {
    // Members are set up before the constructor body runs, so the engine exists before the
    // language files do. That works because languages are read on request.
    std::shared_ptr<nox::Engine> engine_ = engine();
    // A null buffer makes writes to std::cout fail quietly. Putting the old buffer back in the
    // destructor also clears the error state that the null buffer caused.
    std::streambuf* console_ = std::cout.rdbuf(nullptr);

    LanguageInstallation() { velmor_test::write_language_folder(zorvik); }
    ~LanguageInstallation() { std::cout.rdbuf(console_); }

    // `more` starts as a null JSON value by default, and assigning a key turns it into an object.
    // A "language" key already in `more` is overwritten. Requests go to `engine_`, so repeated
    // calls meet the same cache.
    std::shared_ptr<nox::LanguageModule> get(std::string const& language, nlohmann::json more = {})
    {
        more["language"] = language;
        return engine_->get_language_module(std::make_shared<nox::Options>(more));
    }

    // Rewrites a configuration file and moves its time two seconds on.
    fs::path write_config(std::string const& name, std::string const& text, int seconds_later = 2) const
    {
        fs::path const file = zorvik / name;
        bool const existed = fs::exists(file);
        // The old time is read before writing, because the write itself would change it. A new
        // file keeps roughly the current time, while an existing one gets its old time plus
        // `seconds_later`; passing 0 therefore changes the text but not the time.
        auto const before = existed ? fs::last_write_time(file) : fs::file_time_type::clock::now();
        std::ofstream(file, std::ios::binary) << text;
        fs::last_write_time(file, before + std::chrono::seconds(existed ? seconds_later : 0));
        return file;
    }
};

// Turns a thrown message into a value, so a case that wrongly succeeds shows up as "<no
// exception>" in the comparison.
template <typename Run>
std::string error_text(Run&& run)
{
    try {
        run();
    } catch (std::exception const& error) {
        return error.what();
    }
    return "<no exception>";
}

// Keeps the map's own order among the entries of one status, which lets a caller check that
// configured entries come after the defaults.
std::vector<std::string> texts_under(nox::icu_detail::TokenMap const& map, std::int32_t status)
{
    std::vector<std::string> texts;
    auto const [begin, end] = map.equal_range(status);
    for (auto at = begin; at != end; ++at) {
        texts.push_back(at->second);
    }
    return texts;
}

// Looks for a part of the message, since the captured texts may hold more than the wording under
// test.
bool logged(velmor_test::LogCapture const& log, std::uint16_t level, std::string const& part)
{
    auto const texts = log.texts(level);
    return std::any_of(texts.begin(), texts.end(),
                       [&](std::string const& text) { return text.find(part) != std::string::npos; });
}

} // namespace

TEST(LanguageModules, LoadsEveryPartOfTheLanguage)
{
    LanguageInstallation installation;
    auto const module = installation.get("xx");
    ASSERT_NE(module, nullptr);
    // The cache key is the full path of the configuration file as text, not the language name.
    std::string const key = (installation.zorvik / "xx.language").string();
    EXPECT_EQ(module->language, "xx");
    EXPECT_EQ(module->name, "xx");
    ASSERT_NE(module->data, nullptr);
    // The reference stays valid only while `module`, or another handle over the same data, is
    // alive.
    nox::LanguageModuleData const& data = *module->data;

    EXPECT_EQ(data.filename, key);
    EXPECT_EQ(data.cache_key, key);
    EXPECT_EQ((*data.config)["morph_chain"][0]["file"], (installation.zorvik / "xx.fst").string())
        << "chain files resolved in place";
    ASSERT_EQ(data.morph_chain.size(), 1u);
    ASSERT_EQ(data.not_found.size(), 1u);
    ASSERT_EQ(data.property_chain.count("names"), 1u);
    EXPECT_NE(data.morph_chain[0].network, nullptr);
    EXPECT_EQ(data.abbreviations, "etc|Mr");
    EXPECT_EQ(data.apostrophes, "l'");
    EXPECT_EQ(data.measures, "km|kg");
    EXPECT_EQ(data.hmm->start.size(), 2u);
    EXPECT_NE(data.postagger, nullptr);
    EXPECT_NE(data.tokenizer_rules, nullptr);
    EXPECT_GT(data.tokenizer_rules_size, 0u);
    EXPECT_TRUE(fs::exists(installation.zorvik / "xx.rules_cache"));
    EXPECT_EQ(data.conditions.size(), 1u);
    EXPECT_FALSE(data.detect_headers);
    // This stamp is what a later request compares with the file's time to decide on a reload, so
    // it has to be the file's time and not the time of loading.
    EXPECT_EQ(data.last_write_time_stamp.load(), nox::file_time_seconds(key));
    // Five seconds of slack allow for a slow load between the stamp and this check.
    EXPECT_GE(data.last_access.load(), nox::now_seconds() - 5);

    std::vector<std::string> expected = texts_under(nox::icu_detail::init_token_map(), 510);
    expected.insert(expected.end(), {"abbrev", "xx-tag"});
    EXPECT_EQ(texts_under(data.token_map, 510), expected) << "mapper entries after the defaults";
    // Two more entries than the defaults in total, both found under 510 above, so the mapper added
    // nothing under another status.
    EXPECT_EQ(data.token_map.size(), nox::icu_detail::init_token_map().size() + 2);

    auto const again = installation.get("xx");
    EXPECT_NE(again, module) << "a new handle per request";
    EXPECT_EQ(again->data, module->data) << "over the cached data";
    ASSERT_EQ(installation.engine_->language_cache().size(), 1u);
    EXPECT_EQ(installation.engine_->language_cache().begin()->first, key);

    // The overload taking a plain name leads to the same cache entry as the one taking options.
    auto const by_name = installation.engine_->get_language_module(std::string("xx"));
    EXPECT_EQ(by_name->data, module->data);
    EXPECT_EQ(by_name->language, "xx");
}

TEST(LanguageModules, ReloadsWhenTheFileTimeGrows)
{
    LanguageInstallation installation;
    installation.write_config("zz.language", R"({"tokenizer_locale": "en", "abbreviations": "xx.abbrev"})");
    auto const first = installation.get("zz");
    ASSERT_NE(first->data, nullptr);

    // Same second: not newer.
    installation.write_config("zz.language", R"({"tokenizer_locale": "de"})", 0);
    // The text on disk now says "de", but equal times mean no reload, so the data read earlier is
    // returned.
    EXPECT_EQ(installation.get("zz")->data, first->data);

    // The capture starts after the first loads and at debug level, the level at which the reload
    // is reported.
    velmor_test::LogCapture log(nox::wlog::runtime_logger_id, nox::wlog::debug);
    installation.write_config("zz.language", R"({"tokenizer_locale": "de"})");
    auto const second = installation.get("zz");
    EXPECT_TRUE(logged(log, nox::wlog::debug, " Newer version of " + (installation.zorvik / "zz.language").string()));
    EXPECT_NE(second->data, first->data);
    EXPECT_EQ(second->data->get_config_option("tokenizer_locale"), "de");
    // A reload builds a new object and leaves the old one untouched; changing it in place would
    // alter data under handles still in use.
    EXPECT_EQ(first->data->get_config_option("tokenizer_locale"), "en") << "old handles keep the old data";
    EXPECT_EQ(first->data->abbreviations, "etc|Mr");
    // The new data takes the place of the old under the same key, so the cache does not grow with
    // reloads.
    EXPECT_EQ(installation.engine_->language_cache().size(), 1u);

    // A reload that fails leaves nothing cached; the next request tries again.
    installation.write_config("zz.language", R"({"detect_headers": 1})");
    // A number is no valid `detect_headers`. The file is two seconds newer again, so the request
    // does try to reload and doesn't answer from the cache.
    EXPECT_THROW(installation.get("zz"), nox::Exception);
    // The previous good data is dropped as well: after a failed reload the engine does not go back
    // to serving the older version.
    EXPECT_TRUE(installation.engine_->language_cache().empty());
    installation.write_config("zz.language", R"({"tokenizer_locale": "fr"})");
    EXPECT_EQ(installation.get("zz")->data->get_config_option("tokenizer_locale"), "fr");
}

TEST(LanguageModules, FindsTheConfigurationFile)
{
    LanguageInstallation installation;
    std::string const xx = (installation.zorvik / "xx.language").string();

    // A path naming the configuration directly.
    auto const by_path = installation.get(xx);
    // `language` repeats the request, while `name` is the file name without folder and extension.
    EXPECT_EQ(by_path->language, xx) << "the handle keeps the requested text";
    EXPECT_EQ(by_path->name, "xx");
    EXPECT_EQ(by_path->data->cache_key, xx);

    // Any readable JSON file outside the data folders.
    velmor_test::TempDir elsewhere;
    auto const other = elsewhere.write("other.json", R"({"tokenizer_locale": "en"})");
    auto const by_other = installation.get(other.string());
    // A file without the .language ending keeps its full path as name.
    EXPECT_EQ(by_other->name, other.string());
    EXPECT_EQ(by_other->data->cache_key, other.string());

    // The project folder is searched after the data folders.
    elsewhere.write("pp.language", R"({"tokenizer_locale": "en"})");
    auto const in_project = installation.get("pp", {{"project_path", elsewhere.path().string()}});
    EXPECT_EQ(in_project->data->cache_key, (elsewhere.path() / "pp.language").string());
    EXPECT_EQ(in_project->name, "pp");

    // "@latest" picks the highest version.
    installation.write_config("vv@1.9.language", R"({"tokenizer_locale": "en"})");
    installation.write_config("vv@1.10.language", R"({"tokenizer_locale": "de"})");
    // Parts of the version are compared as numbers, so 1.10 beats 1.9, which would win as text.
    auto const latest = installation.get("vv@latest");
    EXPECT_EQ(latest->data->cache_key, (installation.zorvik / "vv@1.10.language").string());
    // The handle's `name` carries the version that was found, while `language` still says
    // "@latest".
    EXPECT_EQ(latest->name, "vv@1.10");
    EXPECT_EQ(latest->language, "vv@latest");
}

TEST(LanguageModules, AKeptSearchFollowsTheFolders)
{
    LanguageInstallation installation;
    installation.write_config("vv@1.9.language", R"({"tokenizer_locale": "en"})");
    // Folders changed within the last second are searched on every request:
    // made older, the search is kept.
    auto const settle = [&] {
        // One hour back is well outside the last second. Adding, removing or renaming a file sets
        // the folder's time to now, so this has to be called again after such a change.
        fs::last_write_time(installation.zorvik, fs::file_time_type::clock::now() - std::chrono::hours(1));
    };
    settle();
    EXPECT_EQ(installation.get("vv@latest")->name, "vv@1.9");
    // The first request stores the search and the second can use the stored one; both must give
    // the same answer.
    EXPECT_EQ(installation.get("vv@latest")->name, "vv@1.9");

    // A newer version added to the folder is found at once.
    installation.write_config("vv@1.10.language", R"({"tokenizer_locale": "de"})");
    // No `settle` before this request: writing the new file has just changed the folder's time,
    // and that change is what makes the kept search invalid.
    auto const latest = installation.get("vv@latest");
    EXPECT_EQ(latest->name, "vv@1.10");
    EXPECT_EQ(latest->data->cache_key, (installation.zorvik / "vv@1.10.language").string());
    settle();
    EXPECT_EQ(installation.get("vv@latest")->name, "vv@1.10");

    // Files removed: the error of a language never found.
    fs::remove(installation.zorvik / "vv@1.10.language");
    fs::remove(installation.zorvik / "vv@1.9.language");
    settle();
    // A new engine has no earlier search or cached data for vv, so its error serves as the
    // reference for the engine that did load the language before.
    std::string const never_found = error_text([&] { installation.engine()->get_language_module(std::string("vv")); });
    EXPECT_NE(never_found, "<no exception>");
    EXPECT_EQ(error_text([&] { installation.get("vv"); }), never_found);
    EXPECT_EQ(error_text([&] { installation.get("vv@latest"); }), "Language file not found. vv@latest");

    // A language released is searched afresh even in a folder whose time was
    // put back.
    fs::path const ww = installation.write_config("ww.language", R"({"tokenizer_locale": "en"})");
    settle();
    EXPECT_EQ(installation.get("ww")->name, "ww");
    auto const before = fs::last_write_time(installation.zorvik);
    fs::rename(ww, installation.zorvik / "wy.language");
    // With the old time restored the folder looks unchanged although ww.language is gone. Only the
    // release below can make the engine search again.
    fs::last_write_time(installation.zorvik, before);
    // The release takes the cache key, here the file's path, and returns true because the language
    // was cached.
    EXPECT_TRUE(installation.engine_->release_language(ww.string()));
    EXPECT_EQ(error_text([&] { installation.get("ww"); }), "Language file not found. ww");
}

TEST(LanguageModules, GenericFallback)
{
    LanguageInstallation installation;
    // There is no configuration used for italian itself, so generic.language answers and the
    // handle reports generic in both fields. The fallback depends on the name: klingon in
    // RequestErrors gets an error although generic.language is there.
    auto const italian = installation.get("italian");
    EXPECT_EQ(italian->language, "generic");
    EXPECT_EQ(italian->name, "generic");
    EXPECT_EQ(italian->data->cache_key, (installation.zorvik / "generic.language").string());

    // An installation without the test languages. The error names generic and not italian, because
    // the fallback was the last thing looked for.
    Installation bare;
    auto const engine = bare.engine();
    EXPECT_EQ(error_text([&] { engine->get_language_module(std::string("italian")); }),
              "Language file not found. generic");
}

TEST(LanguageModules, RequestErrors)
{
    LanguageInstallation installation;
    EXPECT_EQ(error_text([&] { installation.engine_->get_language_module(std::make_shared<nox::Options>()); }),
              "Language has not been set.");
    EXPECT_EQ(error_text([&] { installation.get(""); }), "Language has not been set.");
    // The typed null pointer selects the overload taking options, and it must be answered like
    // options without a language instead of being dereferenced.
    EXPECT_EQ(error_text([&] { installation.engine_->get_language_module(std::shared_ptr<nox::IOptions>()); }),
              "Language has not been set.");
    EXPECT_EQ(error_text([&] { installation.get("klingon"); }), "Language file not found. klingon");
    EXPECT_THROW(installation.get(","), nlohmann::json::out_of_range) << "a description without components";
    // Only the absence of one wording is checked here; the next request on the same folder checks
    // that something is thrown at all.
    EXPECT_EQ(error_text([&] { installation.get(installation.zorvik.string()); }).find("Could not"), std::string::npos)
        << "a folder fails without a crash";
    EXPECT_THROW(installation.get(installation.zorvik.string()), std::exception);
    EXPECT_TRUE(installation.engine_->language_cache().empty());

    // The engine mutex is free again after every failure.
    std::unique_lock<std::mutex> lock(installation.engine_->get_mutex(), std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock());
}

TEST(LanguageModules, ConfigurationErrorsCacheNothing)
{
    LanguageInstallation installation;
    std::string const mapper_head = "Invalid config file format in the tokenizer_mapper :\n - file:\"" +
                                    (installation.zorvik / "bad.language").string() + "\"\n - Format : ";
    // The two expected texts differ by a single comma in the second group: "string,..." here and
    // "string..." below. They are compared exactly, so that difference must stay.
    std::string const first_format =
        mapper_head + R"("tokenizer_mapper" : [ [int,string,...,string],[int,string,...,string] ])";
    std::string const later_format =
        mapper_head + R"("tokenizer_mapper" : [ [int,string,...,string],[int,string...,string] ])";
    std::string const headers_config = R"({"detect_headers": "yes"})";
    struct Case {
        std::string config;
        std::string error; // empty: only that something is raised
    };
    // An entry needs a status that is an integer and not negative, followed by at least one text:
    // -1, a lone 1 and 1.5 give the first message. [1, "a", 2] gets past that and fails on a later
    // element, hence the other message. JSON that is cut short or carries a comment is refused
    // too.
    std::vector<Case> const cases = {
        {headers_config, "Invalid type for the field 'detect_headers' for the language [bad] in \"" +
                             (installation.zorvik / "bad.language").string() + "\"\n" + headers_config},
        {R"({"tokenizer_mapper": [[-1, "x"]]})", first_format},
        {R"({"tokenizer_mapper": [[1]]})", first_format},
        {R"({"tokenizer_mapper": [[1.5, "x"]]})", first_format},
        {R"({"tokenizer_mapper": [[1, "a", 2]]})", later_format},
        {R"({"tokenizer_mapper": [{"a": 1}]})", ""},
        {R"({"morph_chain": [)", ""},
        {R"({"tokenizer_locale": "en"} // note)", ""},
        {R"({"morph_chain": [{"file": "none.fst"}]})", "Cannot find morph file"},
        {R"({"abbreviations": 3})", ""},
    };
    for (Case const& entry : cases) {
        // The cases reuse one file. Each rewrite moves its time on, so no case could be answered
        // with data of an earlier one even if something had been cached.
        installation.write_config("bad.language", entry.config);
        std::string const error = error_text([&] { installation.get("bad"); });
        if (entry.error.empty()) {
            EXPECT_NE(error, "<no exception>") << entry.config;
        } else {
            // Compares only as many characters as the expected text has, so "Cannot find morph
            // file" matches whatever details follow it.
            EXPECT_EQ(error.substr(0, entry.error.size()), entry.error) << entry.config;
        }
        // Checked inside the loop, so a half-built language left in the cache is reported with the
        // configuration that caused it.
        EXPECT_TRUE(installation.engine_->language_cache().empty()) << entry.config;
    }
}

TEST(LanguageModules, OptionalPartsAndPostagger)
{
    LanguageInstallation installation;
    {
        velmor_test::LogCapture log(nox::wlog::runtime_logger_id, nox::wlog::warning);
        // Both files are missing and both are tolerated, in contrast to a missing `morph_chain`
        // file, which stops the load with an error.
        installation.write_config("bare.language", R"({"hmm": "none.hmm", "postagger": "none.fst"})");
        auto const bare = installation.get("bare");
        EXPECT_TRUE(bare->data->morph_chain.empty());
        EXPECT_TRUE(bare->data->hmm->start.empty()) << "a missing model file is no error";
        EXPECT_EQ(bare->data->postagger, nullptr);
        EXPECT_TRUE(bare->data->abbreviations.empty());
        // Header detection is on when the configuration does not mention it.
        EXPECT_TRUE(bare->data->detect_headers);
        EXPECT_TRUE(logged(log, nox::wlog::warning,
                           "Missing morph_chain file in \"" + (installation.zorvik / "bare.language").string() + "\""));
    }

    // A file the network reader refuses leaves no postagger.
    installation.write_config("garbage.fst", "not a network");
    installation.write_config("pos.language", R"({"postagger": "garbage.fst"})");
    // An unreadable postagger file is treated like a missing one: the language loads without it.
    EXPECT_EQ(installation.get("pos")->data->postagger, nullptr);

    // A network without symbol tables is refused with the loader's text.
    auto network = velmor_test::lexicon_network({{"Nn", "Nn"}});
    // The network stays readable once its symbol tables are removed. That takes it past the case
    // above, where the reader fails and the postagger is merely left out, to the check that raises
    // an error.
    network->SetInputSymbols(nullptr);
    network->SetOutputSymbols(nullptr);
    ASSERT_TRUE(network->Write((installation.zorvik / "bare-pos.fst").string()));
    installation.write_config("nosym.language", R"({"postagger": "bare-pos.fst"})");
    EXPECT_EQ(error_text([&] { installation.get("nosym"); }),
              "Invalid/Corrupt morph file:(get_fst)[" + (installation.zorvik / "bare-pos.fst").string() + "]");
}

TEST(LanguageModules, PurgeRunsAfterTheHandleHoldsTheData)
{
    // The plain installation is used because this engine needs its own resource settings, which
    // `LanguageInstallation` does not pass on.
    Installation base;
    velmor_test::write_language_folder(base.zorvik);
    // An interval of 0 and a top of 0 let the purge run with the request itself and keep no
    // language.
    auto const engine = base.engine({{"resource_manager_config", R"({"interval": 0, "languages": {"top": 0}})"}});
    auto const module = engine->get_language_module(std::string("generic"));
    ASSERT_NE(module->data, nullptr);
    EXPECT_EQ(module->data->get_config_option("tokenizer_locale"), "en");
    // The handle must take its share of the data before the purge empties the cache; in the other
    // order nothing would own the data and the handle would come back without it.
    EXPECT_TRUE(engine->language_cache().empty()) << "purged after the request, the handle keeps the data";
}

// Engines of one process share the read-only parts of a language they load
// from the same files; each keeps its own language data (cache entry, time
// stamps) over them.
TEST(LanguageModules, EnginesShareTheLanguageFiles)
{
    LanguageInstallation installation;
    // Rules compiled by a language load stay with that language (its
    // iterator holds them); the ones read from the cache are shared.
    nox::create_tokenizer_cache_file((installation.zorvik / "xx.rules").string());
    // The third engine stays unused until the end, where its first load has to find the parts
    // already renewed by the other two.
    std::vector<std::shared_ptr<nox::Engine>> const engines = {installation.engine_, installation.engine(),
                                                               installation.engine()};
    auto const get = [&](std::size_t engine) { return engines[engine]->get_language_module(std::string("xx")); };
    // Pointers are compared, both for the networks and for the objects prepared from them, so
    // equal content in separate copies would not pass.
    auto const same_parts = [](nox::LanguageModuleData const& one, nox::LanguageModuleData const& two) {
        EXPECT_EQ(one.morph_chain[0].network, two.morph_chain[0].network);
        EXPECT_EQ(one.morph_chain[0].prepared, two.morph_chain[0].prepared);
        EXPECT_EQ(one.not_found[0].network, two.not_found[0].network);
        EXPECT_EQ(one.not_found[0].prepared, two.not_found[0].prepared);
        EXPECT_EQ(one.property_chain.at("names")[0].prepared, two.property_chain.at("names")[0].prepared);
        EXPECT_EQ(one.postagger, two.postagger);
        EXPECT_EQ(one.hmm, two.hmm);
        EXPECT_EQ(one.tokenizer_rules, two.tokenizer_rules);
    };
    auto a = get(0);
    auto b = get(1);
    ASSERT_NE(a->data, nullptr);
    ASSERT_NE(b->data, nullptr);
    EXPECT_NE(a->data, b->data) << "each engine has its own language data";
    same_parts(*a->data, *b->data);
    EXPECT_NE(a->data->morph_chain[0].network, nullptr);
    EXPECT_NE(a->data->hmm, nullptr);

    // A purge in one engine drops that engine's share only.
    std::string const key = (installation.zorvik / "xx.language").string();
    // A weak pointer watches the model without keeping it alive; a shared one would make the check
    // below pass whatever the engines did.
    std::weak_ptr<nox::core::hmm::Resource const> const model = a->data->hmm;
    // The first engine's share has two owners, its cache entry and the handle `a`. Both have to go
    // before the second engine is the one left holding the model.
    ASSERT_TRUE(engines[0]->release_language(key));
    a.reset();
    EXPECT_FALSE(model.expired()) << "the other engine holds it";
    EXPECT_EQ(b->data->hmm->start.size(), 2u);
    a = get(0);
    // Loaded again after the release, the language takes up the parts that the second engine kept
    // alive.
    same_parts(*a->data, *b->data);

    // Newer files: the engine that reloads its language reads them anew; the
    // others keep the older objects until they reload too, and then take the
    // same new ones. The older objects go with their last holder.
    auto const later = [&](char const* name) {
        fs::path const file = installation.zorvik / name;
        // Two seconds are enough to count as newer, since times are compared in whole seconds.
        fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(2));
    };
    // The names network replaces the main lexicon, so the reloaded content can be told apart from
    // the old. `later` has to run after the copy, because the copy changes the file's time itself.
    fs::copy_file(installation.zorvik / "xx-names.fst", installation.zorvik / "xx.fst",
                  fs::copy_options::overwrite_existing);
    // The configuration file must be newer or the engine would not reload at all; the other two
    // must be newer or the reload would pick up the parts already in memory. The rules stay as
    // they are and are therefore still shared afterwards.
    for (char const* name : {"xx.fst", "xx.hmm", "xx.language"}) {
        later(name);
    }
    // Taken before any reload, while `b` still refers to the older objects.
    std::weak_ptr<nox::afst::AFst> const old_lexicon = b->data->morph_chain[0].network;
    std::weak_ptr<nox::core::hmm::Resource const> const old_model = b->data->hmm;
    auto const reloaded = get(0);
    auto const& lexicon = reloaded->data->morph_chain[0].network;
    EXPECT_NE(lexicon, b->data->morph_chain[0].network);
    // Both networks now have the same content but come from different files, so they stay separate
    // objects: sharing goes by file and not by content.
    EXPECT_NE(lexicon, reloaded->data->property_chain.at("names")[0].network) << "another file";
    EXPECT_EQ(lexicon->input_texts, reloaded->data->property_chain.at("names")[0].network->input_texts)
        << "the new file's network";
    EXPECT_NE(reloaded->data->hmm, b->data->hmm);
    EXPECT_EQ(reloaded->data->tokenizer_rules, b->data->tokenizer_rules) << "the same rules, held once";
    EXPECT_EQ(b->data->morph_chain[0].network, old_lexicon.lock()) << "b keeps what it has";

    auto const b_reloaded = get(1);
    EXPECT_NE(b_reloaded->data, b->data);
    same_parts(*reloaded->data, *b_reloaded->data);
    same_parts(*reloaded->data, *get(2)->data);

    // By now the three engines hold the new language data, so `a` and `b` are the last owners of
    // the older parts, and dropping them must free those parts.
    a.reset();
    b.reset();
    EXPECT_TRUE(old_lexicon.expired()) << "no engine holds the older network";
    EXPECT_TRUE(old_model.expired());
}

// Engines loading one language at once on several threads end with the same
// shared parts, however their loads interleave.
TEST(LanguageModules, EnginesLoadingAtOnceShareTheResult)
{
    LanguageInstallation installation;
    nox::create_tokenizer_cache_file((installation.zorvik / "xx.rules").string());
    // Sized before the threads start, so each thread writes its own element and the vector never
    // moves its storage under them.
    std::vector<std::shared_ptr<nox::LanguageModule>> modules(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        // `i` is captured by value because the loop goes on changing it. The engine made here is
        // gone after the statement, and the handle alone keeps the language data alive.
        threads.emplace_back([&, i] { modules[i] = installation.engine()->get_language_module(std::string("xx")); });
    }
    for (std::thread& thread : threads) {
        // The handles are read only after the join, which makes the writes of the threads visible
        // here.
        thread.join();
    }
    for (auto const& module : modules) {
        ASSERT_NE(module->data, nullptr);
        // The first round compares the front element with itself, after checking its data for
        // null, so later rounds may dereference it. The handles are all still held at this point,
        // so equal pointers mean one shared object and not a reused address.
        nox::LanguageModuleData const& first = *modules.front()->data;
        EXPECT_EQ(module->data->morph_chain[0].prepared, first.morph_chain[0].prepared);
        EXPECT_EQ(module->data->hmm, first.hmm);
        EXPECT_EQ(module->data->postagger, first.postagger);
        EXPECT_EQ(module->data->tokenizer_rules, first.tokenizer_rules);
    }
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
