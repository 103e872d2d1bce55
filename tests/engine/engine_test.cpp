/*
 * Checks the engine from construction to the release of what it holds: how it completes its
 * options and data folders, which options it rejects, and how cached languages and domains are
 * released or purged. The helpers add_language and add_domain put entries straight into the
 * caches, so the release and purge tests need no language or domain files. The test that sets
 * environment variables runs in a child process. The last test covers the store of domains by
 * itself, with a parent store behind it.
 */
#include "engine/engine.hpp"
#include "support/exception_text.hpp"

#include "engine/domain_store.hpp"
#include "engine/language_module_data.hpp"
#include "engine/plugin_loader.hpp"
#include "engine/resource_manager.hpp"
#include "foundation/exception.hpp"
#include "foundation/string_utils.hpp"
#include "functions/plugin_collection.hpp"
#include "runtime/domain_facade.hpp"
#include "support/child_process.hpp"

#include "engine_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
using velmor_test::Installation;

using velmor_test::exception_text;

namespace {

// Bypasses the loader. The map key, the file name and the cache key are the same text, so the
// entry is found whichever of them is used. An entry already under that key is replaced.
void add_language(nox::Engine& engine, std::string const& key, std::int64_t last_access)
{
    auto data = std::make_shared<nox::LanguageModuleData>();
    data->filename = key;
    data->cache_key = key;
    data->last_access = last_access;
    engine.language_cache()[key] = data;
}

// The access time is passed in and not taken from the clock, which lets a test give all entries
// the same age.
void add_domain(nox::Engine& engine, std::string const& name, std::int64_t last_access)
{
    auto facade = std::make_shared<nox::DomainFacade>(name);
    facade->touch(last_access);
    engine.domain_store()->domains()[name] = facade;
}

} // namespace

TEST(Engine, CompletesItsOptionsInPlace)
{
    Installation installation;
    auto options = installation.options();
    // The engine shares this options object and writes the completed values into it, so the caller
    // sees them too.
    nox::Engine engine(options);
    std::string const data = installation.zorvik.string();
    EXPECT_EQ(engine.options(), options) << "the caller's options, not a copy";
    EXPECT_EQ(engine.root_folder(), installation.root.string());
    EXPECT_EQ(engine.data_paths(), (std::vector<std::string>{data, data + "/velmor"}))
        << "the sub-folder is added though it does not exist";
    // The option holds the same folders as data_paths(), joined with colons, and property() reads
    // that completed text.
    EXPECT_EQ(options->get("zorvik"), data + ":" + data + "/velmor");
    EXPECT_EQ(engine.property("zorvik"), data + ":" + data + "/velmor");
    EXPECT_EQ(engine.property("root_path"), installation.root.string());
    EXPECT_TRUE(engine.language_cache().empty());
    EXPECT_TRUE(engine.domain_store()->domains().empty());
    EXPECT_EQ(engine.domain_store()->name(), "Engine");
    EXPECT_TRUE(engine.get_plugins()->empty());
    EXPECT_EQ(engine.get_plugins(), engine.get_plugins_ptr().get());
    // The manager exists even when no configuration is given; it then has no interval.
    ASSERT_NE(engine.resource_manager(), nullptr);
    EXPECT_FALSE(engine.resource_manager()->has_interval());
}

TEST(Engine, DataFoldersAreCanonicalWithVelmorSubFolders)
{
    Installation installation;
    fs::path const a = installation.root / "data/myzorvik";
    fs::path const b = installation.root / "other";
    fs::create_directories(a);
    fs::create_directories(b);
    // The link leads to b, so a canonical path must show "other" and not "link".
    fs::create_symlink(b, installation.root / "link");

    struct Case {
        std::string zorvik;
        std::vector<std::string> paths;
    };
    // In the first case the empty part between the two colons is dropped and the link is resolved.
    // In the second, "data/../other" becomes "other". Sub-folders follow after all the listed
    // folders, and here the two folders whose names end in "zorvik" get one while "other" does
    // not. An empty option gives no folders at all.
    std::vector<Case> const cases = {
        {a.string() + "::" + (installation.root / "link").string(), {a.string(), b.string(), (a / "velmor").string()}},
        {(installation.root / "data/../other").string() + ":" + installation.zorvik.string(),
         {b.string(), installation.zorvik.string(), (installation.zorvik / "velmor").string()}},
        {"", {}},
    };
    for (Case const& c : cases) {
        nox::Engine engine(installation.options({{"zorvik", c.zorvik}}));
        EXPECT_EQ(engine.data_paths(), c.paths) << c.zorvik;
        // The resolved list is written back, so the option and data_paths() agree in content and
        // order.
        EXPECT_EQ(engine.options()->get("zorvik"), nox::string::join(c.paths, ":")) << c.zorvik;
    }
}

TEST(Engine, PropertyOfAnAbsentOrEmptyOption)
{
    Installation installation;
    nox::Engine engine(installation.options(
        {{"zorvik", ""}, {"empty", ""}, {"name", "value"}, {"number", 7}, {"list", nlohmann::json::array()}}));
    EXPECT_EQ(engine.property("name"), "value");
    // An absent option and an empty one raise the same error, so a caller cannot tell them apart
    // by the message.
    EXPECT_EQ(exception_text([&] { engine.property("absent"); }), "Unkown attribute. [absent] ");
    EXPECT_EQ(exception_text([&] { engine.property("empty"); }), "Unkown attribute. [empty] ");
    EXPECT_EQ(exception_text([&] { engine.property("zorvik"); }), "Unkown attribute. [zorvik] ")
        << "no data folder leaves the option empty";
    EXPECT_EQ(engine.property("number"), "7") << "a number reads as its text";
    // A number is turned into text, but a list is not; the type error of the JSON library reaches
    // the caller.
    EXPECT_THROW(engine.property("list"), nlohmann::json::type_error);
}

TEST(Engine, ConstructionFailures)
{
    Installation installation;
    // Lies under the temporary root and is not created, so it is certain not to exist.
    std::string const missing = (installation.root / "missing").string();
    EXPECT_EQ(exception_text([&] {
                  nox::Engine engine(installation.options({{"zorvik", missing}}));
              }),
              "zorvik data path is not valid [" + missing + "]");
    EXPECT_EQ(exception_text([&] {
                  nox::Engine engine(std::make_shared<nox::Options>(nlohmann::json{{"root_path", missing}}));
              }),
              "ulm root path option is not valid path [" + missing + "]");
    // The root is the list [1] here, which fails when read as text, before any path is looked up.
    EXPECT_THROW(nox::Engine engine(std::make_shared<nox::Options>(nlohmann::json{{"root_path", {1}}})),
                 nlohmann::json::type_error);
    // The configuration is JSON text inside an option and is parsed on its own. Broken text gives
    // the parse error of the library, while valid text with an unknown section gives the engine's
    // message naming that section.
    EXPECT_THROW(nox::Engine engine(installation.options({{"resource_manager_config", "{"}})),
                 nlohmann::json::parse_error);
    EXPECT_EQ(exception_text([&] {
                  nox::Engine engine(installation.options({{"resource_manager_config", "{\"x\":1}"}}));
              }),
              "Unkown section [x] in purge info option:");
    // A null pointer is reported as an exception of the engine and is not replaced by default
    // options.
    EXPECT_THROW(nox::Engine engine(nullptr), nox::Exception);
}

TEST(Engine, EnvironmentAndPluginFolder)
{
    Installation installation;
    fs::path const elsewhere = installation.root / "elsewhere";
    fs::create_directories(elsewhere);
    // Environment variables belong to the whole process, so they are set in a child where they
    // cannot affect other tests.
    velmor_test::expect_in_child([&] {
        ::setenv("VELMOR_ROOT", installation.root.c_str(), 1);
        ::unsetenv("VELMOR_ZORVIK");
        ::unsetenv("VELMOR_PLUGIN_DIR");
        // With no root_path option the root comes from VELMOR_ROOT, and with VELMOR_ZORVIK unset
        // the data folder is the one below that root.
        nox::Engine engine(std::make_shared<nox::Options>());
        EXPECT_EQ(engine.root_folder(), installation.root.string());
        EXPECT_EQ(engine.data_paths().front(), installation.zorvik.string());
        EXPECT_EQ(engine.plugin_folder(), "") << "no lib folder, no variable";

        ::setenv("VELMOR_PLUGIN_DIR", elsewhere.c_str(), 1);
        // A new engine is built after each change so that construction meets the new environment
        // or folder.
        nox::Engine with_variable(std::make_shared<nox::Options>());
        EXPECT_EQ(with_variable.plugin_folder(), elsewhere.string());

        // Has to come last: once lib exists it is preferred to the variable, and the check above
        // would no longer hold.
        fs::create_directories(installation.root / "lib");
        nox::Engine with_lib(std::make_shared<nox::Options>());
        EXPECT_EQ(with_lib.plugin_folder(), (installation.root / "lib").string()) << "an existing lib folder wins";
    });
}

TEST(Engine, PluginsAndPatterns)
{
    Installation installation;
    auto engine = installation.engine();
    // Before any plug-in is loaded, "python" gives the address of one shared empty plug-in, while
    // an unknown name gives null.
    EXPECT_EQ(&engine->get_plugin("python"), &nox::empty_plugin);
    EXPECT_EQ(engine->get_plugin("x"), nullptr);
    engine->init_plugins();
    // Tries both ends of the range, 0 and the largest 64-bit value. There is no result to compare;
    // the calls just have to return without throwing.
    engine->collect_volume_size(0);
    engine->collect_volume_size(~std::uint64_t{0});

    nox::Regex const first = engine->get_regex("a+b");
    nox::Regex const again = engine->get_regex("a+b");
    // Both objects are still alive here, so equal addresses mean a shared pattern and not memory
    // that was used again.
    EXPECT_EQ(&first.native(), &again.native()) << "compiled once, shared";
    EXPECT_TRUE(first.regex_match("aab"));
    EXPECT_FALSE(first.regex_match("AAB")) << "case-sensitive";
    EXPECT_THROW(engine->get_regex("(a"), std::runtime_error);
}

TEST(Engine, ReleaseLanguagesAndDomains)
{
    Installation installation;
    auto engine = installation.engine();
    add_language(*engine, "/a.language", 1);
    add_language(*engine, "/b.language", 1);
    // A second owner of the data, taken before the release, to show that releasing only drops the
    // cache's own share.
    auto held = engine->language_cache().at("/a.language");
    add_domain(*engine, "d1", 1);
    add_domain(*engine, "d2", 1);

    // The result tells whether an entry was removed, so an unknown key and a second release of the
    // same key both give false.
    EXPECT_FALSE(engine->release_language("/missing.language"));
    EXPECT_TRUE(engine->release_language("/a.language"));
    EXPECT_FALSE(engine->release_language("/a.language"));
    EXPECT_EQ(held->cache_key, "/a.language") << "a holder keeps the data";
    EXPECT_EQ(engine->language_cache().count("/b.language"), 1u);

    EXPECT_FALSE(engine->release_domain("missing"));
    // Releasing one domain leaves the others in place, so d2 is still there for release_domains()
    // to clear.
    EXPECT_TRUE(engine->release_domain("d1"));
    EXPECT_EQ(engine->domain_store()->domains().count("d2"), 1u);
    engine->release_domains();
    EXPECT_TRUE(engine->domain_store()->domains().empty());
    EXPECT_EQ(engine->language_cache().size(), 1u) << "release_domains leaves languages alone";
}

TEST(Engine, ExplicitPurge)
{
    Installation installation;
    // Gives the engine an interval of its own, to show below that an explicit purge does not wait
    // for it.
    auto engine = installation.engine({{"resource_manager_config", R"({"interval": 3600})"}});
    for (char const* key : {"/a", "/b", "/c"}) {
        add_language(*engine, key, 1);
        add_domain(*engine, key, 1);
    }
    EXPECT_TRUE(engine->purge_domains("{}"));
    EXPECT_EQ(engine->language_cache().size(), 3u) << "the default policy purges nothing";
    EXPECT_EQ(engine->domain_store()->domains().size(), 3u);

    // The limit must be a number; as the text "1" it is refused. The cache is counted again to
    // show that a refused policy removes nothing.
    EXPECT_THROW(engine->purge_domains(R"({"languages": {"top": "1"}})"), nox::Exception);
    EXPECT_EQ(engine->language_cache().size(), 3u);

    // The engine's own interval has not passed; an explicit purge ignores it.
    EXPECT_TRUE(engine->purge_domains(R"({"languages": {"top": 0}, "domains": {"top": 1}})"));
    EXPECT_TRUE(engine->language_cache().empty());
    EXPECT_EQ(engine->domain_store()->domains().size(), 1u);
}

TEST(Engine, GenericLanguagesAndLoadedDomains)
{
    std::vector<std::string> const names = {
        "albanian", "arabic",   "basque",    "bengali",    "bosnian",    "bulgarian", "burmese",  "catalan",
        "chinese",  "croatian", "czech",     "estonian",   "farsi",      "finnish",   "georgian", "greek",
        "hebrew",   "hindi",    "hungarian", "icelandic",  "indonesian", "irish",     "italian",  "japanese",
        "korean",   "lao",      "latvian",   "lithuanian", "malayalam",  "norwegian", "pashto",   "polish",
        "romanian", "serbian",  "slovac",    "slovene",    "somali",     "tamil",     "telugu",   "thai",
        "tibetan",  "turkish",  "ukrainian", "urdu",       "vietnamese"};
    // Compares content and order, so adding, removing or moving a name in the engine's list needs
    // the same change here.
    EXPECT_EQ(std::vector<std::string>(nox::generic_languages.begin(), nox::generic_languages.end()), names);

    // The second key differs from the name of its facade. Finding "b.dom" but not "b" shows that
    // the lookup goes by the key of the collection.
    nox::DomainCollection const collection = {{"a", std::make_shared<nox::DomainFacade>("a")},
                                              {"b.dom", std::make_shared<nox::DomainFacade>("b")}};
    EXPECT_TRUE(nox::is_already_loaded("a", collection));
    EXPECT_TRUE(nox::is_already_loaded("b.dom", collection));
    EXPECT_FALSE(nox::is_already_loaded("b", collection));
    EXPECT_FALSE(nox::is_already_loaded("a", {}));
}

TEST(DomainStore, FindAndEraseThroughTheParent)
{
    auto parent = std::make_shared<nox::DomainStore>("parent");
    parent->domains()["p"] = std::make_shared<nox::DomainFacade>("p");
    // The child holds "c" itself and reaches "p" through its parent.
    nox::DomainStore store("child", parent);
    store.domains()["c"] = std::make_shared<nox::DomainFacade>("c");

    EXPECT_EQ(store.find("c")->first, "c");
    EXPECT_EQ(store.find("p")->second, parent->domains().at("p"));
    // A name found in neither store gives the end of the child's own map, which is what a caller
    // has to compare with. A hit in the parent is an iterator into the parent's map.
    EXPECT_TRUE(store.find("x") == store.domains().end());
    // Erasing through the child also removes a domain that the parent holds, so it is gone for
    // other users of that parent. The second attempt finds nothing and returns false.
    EXPECT_TRUE(store.erase("p"));
    EXPECT_TRUE(parent->domains().empty());
    EXPECT_FALSE(store.erase("p"));
    EXPECT_TRUE(store.erase("c"));
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
