/*
 * Follows a language configuration from its JSON text to working lookups. A section of the
 * configuration becomes descriptors, which load the networks and note kind, converter and suffix;
 * the descriptors then become links over one document's cache, and MorphData asks those links.
 * Descriptors are made while the engine's mutex is held, and making them changes the
 * configuration, because the paths found are written back. The tests write small networks into a
 * test installation first, since the files are searched for in its folder.
 */
#include "lookup/morph_data_descriptor.hpp"
#include "support/exception_text.hpp"
#include "lookup/prepared_network.hpp"

#include "core-afst/src/afst.hpp"
#include "document/lookup_cache.hpp"
#include "engine/engine_fixture.hpp"
#include "foundation/exception.hpp"
#include "lookup/lookup_interface.hpp"
#include "support/lexicon_network.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using Analyses = std::vector<std::string>;

namespace {

// A test installation with three small networks and an engine. The member order matters: engine
// and folders are initialised from installation, so it has to be declared first.
struct Language {
    velmor_test::Installation installation;
    std::shared_ptr<nox::Engine> engine = installation.engine();
    std::vector<fs::path> folders = {installation.zorvik};

    Language()
    {
        write("en.fst", {{"dogs", "dog+Nn+Pl"}, {"walked", "walk+V+Past"}});
        write("names.fst", {{"paris", "Paris+Prop"}});
        write("guess.fst", {{"s", "+Nn"}});
    }
    void write(std::string const& name, velmor_test::LexiconEntries const& entries) const
    {
        // ASSERT_TRUE needs a function returning void and leaves only this one: after a failed
        // write the constructor still goes on to the next file.
        ASSERT_TRUE(velmor_test::lexicon_network(entries)->Write((installation.zorvik / name).string()));
    }
    // Takes the configuration by reference because it is written to and because the descriptors
    // keep pointers to its entries. It has to outlive them and keep its entries in place.
    nox::core::MorphDataDescriptors descriptors(nlohmann::json& config, std::string const& key = "morph_chain")
    {
        // Held only while the descriptors are made. A caller that already holds the engine's mutex
        // must not call this, as std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> const lock(engine->get_mutex());
        return nox::create_lookup_chain_descriptors(engine.get(), config, key, folders);
    }
    // Takes a copy, so the path written back does not touch the caller's table of cases.
    std::string error(nlohmann::json config)
    {
        return velmor_test::exception_text([&] { descriptors(config); });
    }
};

} // namespace

TEST(LookupDescriptors, PropertySuffix)
{
    // A plus is put in front of the whole suffix only, and the parts are joined as they stand:
    // "Cap", "+Lex" and "x" give "+Cap+Lexx". Empty text or an empty list gives no suffix at all,
    // not a lone plus.
    std::vector<std::pair<nlohmann::json, std::string>> const cases = {
        {nlohmann::json::object(), ""},
        {{{"properties", "Cap"}}, "+Cap"},
        {{{"properties", {"Cap", "+Lex", "x"}}},
         "+Cap+Lex"
         "x"},
        {{{"properties", nlohmann::json::array()}}, ""},
        {{{"properties", ""}}, ""},
        {nlohmann::json::array(), ""},
    };
    for (auto const& [entry, suffix] : cases) {
        EXPECT_EQ(nox::core::get_additional_properties(entry), suffix) << entry.dump();
    }
    // A wrong element spoils the whole list, even after a valid one, and raises the same message
    // as a single wrong value.
    for (nlohmann::json const& bad : {nlohmann::json{{"properties", 1}}, nlohmann::json{{"properties", {"a", 2}}}}) {
        try {
            nox::core::get_additional_properties(bad);
            ADD_FAILURE() << bad.dump();
        } catch (nox::Exception const& e) {
            EXPECT_STREQ(e.what(), "invalid config file format, properties should be string:");
        }
    }
}

TEST(LookupDescriptors, EntriesBecomeDescriptors)
{
    Language language;
    nlohmann::json config = {
        {"morph_chain",
         {{{"file", "en.fst"}},
          {{"file", "names.fst"}, {"lookup", "plain"}, {"transform", "tolower"}, {"properties", "Nm"}},
          {{"lookup", "icu"}},
          {{"file", "en.fst"}, {"lookup", "guesser"}, {"guesser", "guess.fst"}},
          {{"file", "en.fst"}, {"lookup", "plian"}}}}};
    auto const descriptors = language.descriptors(config);
    ASSERT_EQ(descriptors.size(), 5u);
    std::string const en = (language.installation.zorvik / "en.fst").string();
    EXPECT_EQ(config["morph_chain"][0]["file"], en) << "the path found is written back";
    EXPECT_EQ(config["morph_chain"][3]["guesser"], (language.installation.zorvik / "guess.fst").string());

    EXPECT_EQ(descriptors[0].kind, 0);
    EXPECT_EQ(descriptors[0].file, en);
    EXPECT_EQ(descriptors[0].converter, nullptr);
    EXPECT_EQ(descriptors[0].property_suffix, "");
    // The descriptor points into the configuration instead of copying the entry, which is why
    // config is a named variable that lives through the whole test.
    EXPECT_EQ(descriptors[0].parameters, &config["morph_chain"][0]);
    EXPECT_EQ(descriptors[1].kind, 1);
    EXPECT_NE(descriptors[1].converter, nullptr);
    EXPECT_EQ(descriptors[1].property_suffix, "+Nm");
    // This kind works without a network, so an entry with no file is accepted here, while a plain
    // lookup without one is an error.
    EXPECT_EQ(descriptors[2].kind, 10);
    EXPECT_EQ(descriptors[2].network, nullptr);
    EXPECT_EQ(descriptors[2].file, "");
    EXPECT_EQ(descriptors[3].kind, 7);
    EXPECT_NE(descriptors[3].guesser_network, nullptr);
    // Every document's links share what the descriptor prepared once.
    ASSERT_NE(descriptors[3].prepared_guesser, nullptr);
    EXPECT_EQ(descriptors[3].prepared_guesser->network(), descriptors[3].guesser_network);
    EXPECT_EQ(descriptors[4].kind, 0) << "a misspelt kind builds a plain lookup";
    // Entries 0 and 4 name the same file and get the same network object, although their
    // descriptors are separate.
    EXPECT_EQ(descriptors[0].network, descriptors[4].network) << "one network per file";

    nox::LookupCache cache;
    nox::core::MorphData morph;
    morph.lookups = nox::create_lookup_chain_from_descriptors(descriptors, &cache);
    ASSERT_EQ(morph.lookups.size(), 5u);
    EXPECT_EQ(morph.lookup("dogs"), Analyses{"dog+Nn+Pl"});
    EXPECT_EQ(morph.first("walked"), Analyses{"walk+V+Past"});
    // `others` skips the first link. The second lowers "Paris" to "paris", finds "Paris+Prop" and
    // appends "+Nm".
    EXPECT_EQ(morph.others("Paris"), Analyses{"Paris+Prop+Nm"});
}

TEST(LookupDescriptors, ChainAccessors)
{
    // With no links at all, each accessor returns an empty answer, so callers need no check
    // beforehand.
    nox::core::MorphData empty;
    EXPECT_EQ(empty.first("x"), Analyses());
    EXPECT_EQ(empty.others("x"), Analyses());
    EXPECT_EQ(empty.lookup("x"), Analyses());
    EXPECT_EQ(empty.guess("x"), Analyses());

    Language language;
    nlohmann::json config = {{"morph_chain", {{{"file", "en.fst"}}}}, {"not_found", {{{"file", "names.fst"}}}}};
    nox::LookupCache cache;
    nox::core::MorphData one;
    for (auto const& link : nox::create_lookup_chain_from_descriptors(language.descriptors(config), &cache)) {
        one.add(link);
    }
    // The descriptors are a temporary that ends with this statement, so the links must themselves
    // hold what they need from them, as the guess below shows.
    one.guessers = nox::create_lookup_chain_from_descriptors(language.descriptors(config, "not_found"), &cache);
    EXPECT_EQ(one.others("dogs"), Analyses()) << "one link: nothing after the first";
    EXPECT_EQ(one.guess("paris"), Analyses{"Paris+Prop"});
    // Iterating covers the lookups only; the guesser link added above is not counted.
    EXPECT_EQ(std::distance(one.begin(), one.end()), 1);
}

TEST(LookupDescriptors, NamedChains)
{
    Language language;
    nlohmann::json config = {{"property_chain", {{"b", {{{"file", "names.fst"}}}}, {"a", {{{"file", "en.fst"}}}}}}};
    // The descriptors are made directly here, without the helper that locks, so the test takes the
    // engine's mutex itself.
    std::lock_guard<std::mutex> const lock(language.engine->get_mutex());
    auto const named = nox::create_named_lookup_descriptors(language.engine.get(), config, language.folders);
    ASSERT_EQ(named.size(), 2u);
    // Chains are kept sorted by name: "b" is written first in the configuration, but "a" comes
    // first here.
    EXPECT_EQ(named.begin()->first, "a");
    nox::LookupCache cache;
    auto const chains = nox::create_named_lookup_from_descriptors(named, &cache);
    EXPECT_EQ(nox::core::lookup_chain(chains.at("b"), "paris"), Analyses{"Paris+Prop"});

    // Given an array in place of an object, the positions "0" and "1" serve as names, and the
    // chains under them are empty.
    nlohmann::json as_array = {{"property_chain", {{{{"file", "en.fst"}}}, 1}}};
    auto const positions = nox::create_named_lookup_descriptors(language.engine.get(), as_array, language.folders);
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_TRUE(positions.at("0").empty());
    EXPECT_TRUE(positions.at("1").empty());
    nlohmann::json none = nlohmann::json::object();
    EXPECT_TRUE(nox::create_named_lookup_descriptors(language.engine.get(), none, language.folders).empty());
}

TEST(LookupDescriptors, Faults)
{
    Language language;
    std::string const missing_file = (language.installation.zorvik / "").string();
    // Each message is compared as a whole, so rewording one means changing it here too. A missing
    // file and a missing guesser file have texts of their own, which tell the two apart.
    std::vector<std::pair<nlohmann::json, std::string>> const cases = {
        {{{"morph_chain", "en.fst"}},
         "Deprecated Config use new format.en.fstex: { \"file\": \"english.morph\" , \"lookup\" : \"plain\" , "
         "\"transform\" : \"none\" }"},
        {{{"morph_chain", {1}}}, "invalid config file format for "},
        {{{"morph_chain", {{{"file", "none.fst"}}}}}, "Cannot find morph file:[none.fst]"},
        {{{"morph_chain", {{{"file", "en.fst"}, {"lookup", "guesser"}, {"guesser", "none.fst"}}}}},
         "Cannot find guesser morph file:[none.fst]"},
        {{{"morph_chain", {{{"file", "en.fst"}, {"lookup", "guesser"}}}}},
         "Missing 'guesser' morph file in the language config file"},
        {{{"morph_chain", {{{"file", "en.fst"}, {"lookup", "compound"}}}}},
         "invalid config file format, unknown lookup type. supported types are "
         "[plain,compound,compound_v2,compound_v3,compound_numbers,reverse] and not:compound"},
        {{{"morph_chain", {{{"lookup", "plain"}}}}}, "morph file not found :(get_afst)[]"},
    };
    for (auto const& [config, message] : cases) {
        EXPECT_EQ(language.error(config), message) << config.dump();
    }
    // A file name that is not text fails in the JSON library and so does not arrive as one of the
    // messages above.
    nlohmann::json not_text = {{"morph_chain", {{{"file", 1}}}}};
    EXPECT_THROW(language.descriptors(not_text), nlohmann::json::type_error);
    nlohmann::json no_section = nlohmann::json::object();
    // A section that is absent or null simply means no links; only a section with wrong content is
    // a fault.
    EXPECT_TRUE(language.descriptors(no_section).empty());
    nlohmann::json null_section = {{"morph_chain", nullptr}};
    EXPECT_TRUE(language.descriptors(null_section).empty());
}
