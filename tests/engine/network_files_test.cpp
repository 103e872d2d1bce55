#include "engine/network_files.hpp"
#include "support/exception_text.hpp"

#include "core-afst/src/afst.hpp"
#include "foundation/clock.hpp"
#include "foundation/exception.hpp"
#include "lookup/prepared_network.hpp"
#include "support/lexicon_network.hpp"

#include "engine_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using velmor_test::Installation;

using velmor_test::exception_text;

namespace {

std::shared_ptr<fst::StdVectorFst> lexicon(std::string const& word)
{
    return velmor_test::lexicon_network({{word, word + "+Nn"}});
}

void write_network(fs::path const& file, std::string const& word, bool symbols = true)
{
    auto network = lexicon(word);
    if (!symbols) {
        network->SetInputSymbols(nullptr);
        network->SetOutputSymbols(nullptr);
    }
    ASSERT_TRUE(network->Write(file.string()));
}

// Moves the file's time by `seconds`.
void age(fs::path const& file, int seconds)
{
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(seconds));
}

} // namespace

TEST(LoadAfst, NetworksAndFaults)
{
    Installation installation;
    fs::path const good = installation.zorvik / "good.fst";
    write_network(good, "dog");
    auto const loaded = nox::load_afst(good.string());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->reserved, nox::file_time_seconds(good));
    EXPECT_GT(loaded->reserved, 1700000000);

    fs::path const bare = installation.zorvik / "bare.fst";
    write_network(bare, "dog", false);
    std::ofstream(installation.zorvik / "garbage.fst") << "no network here";
    std::ofstream(installation.zorvik / "empty.fst");
    std::string const cut_text = [&] {
        std::ifstream in(good, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.substr(0, text.size() - 7);
    }();
    std::ofstream(installation.zorvik / "cut.fst", std::ios::binary) << cut_text;

    std::vector<std::pair<std::string, std::string>> const cases = {
        {"missing.fst", "morph file not found :(get_afst)["},
        {"", "morph file not found :(get_afst)["}, // the folder itself
        {"bare.fst", "Invalid/Corrupt morph file:(get_fst)["},
        {"garbage.fst", "Invalid/Corrupt morph file:(get_fst)["},
        {"empty.fst", "Invalid/Corrupt morph file:(get_fst)["},
        {"cut.fst", "Invalid/Corrupt morph file:(get_fst)["},
    };
    for (auto const& [name, message] : cases) {
        std::string const file = (installation.zorvik / name).string();
        EXPECT_EQ(exception_text([&] { nox::load_afst(file); }), message + file + "]") << name;
    }
}

TEST(EngineGetAfst, CachedByFileTextAndReloadedWhenNewer)
{
    Installation installation;
    auto engine = installation.engine();
    fs::path const file = installation.zorvik / "lexicon.fst";
    write_network(file, "dog");
    std::lock_guard<std::mutex> const lock(engine->get_mutex());

    auto const first = engine->get_afst(file.string());
    EXPECT_EQ(engine->get_afst(file.string()), first) << "one network per file text";

    write_network(file, "cat");
    age(file, 2);
    auto const second = engine->get_afst(file.string());
    EXPECT_NE(second, first);
    EXPECT_EQ(second->reserved, nox::file_time_seconds(file));
    EXPECT_EQ(engine->get_afst(file.string()), second);
    EXPECT_NE(first->network, nullptr) << "holders keep the old network";

    fs::remove(file);
    EXPECT_EQ(engine->get_afst(file.string()), second) << "a vanished file keeps its network";

    // A newer file that is no network leaves the old one in place.
    std::ofstream(file) << "garbage";
    age(file, 4);
    EXPECT_THROW(engine->get_afst(file.string()), nox::Exception);
    fs::remove(file);
    EXPECT_EQ(engine->get_afst(file.string()), second);

    // A failed first load caches nothing.
    fs::path const other = installation.zorvik / "other.fst";
    std::ofstream(other) << "garbage";
    EXPECT_THROW(engine->get_afst(other.string()), nox::Exception);
    write_network(other, "dog");
    EXPECT_NE(engine->get_afst(other.string()), nullptr);
}

TEST(LanguageIdentifierData, SearchedOnceFoundKept)
{
    Installation installation;
    fs::path const second = installation.root / "second";
    fs::create_directories(second);
    auto engine = installation.engine({{"zorvik", installation.zorvik.string() + ":" + second.string()}});
    std::string const failure = "Could not load language identification data. [lid.fst]";
    EXPECT_EQ(exception_text([&] { engine->get_language_identifier_data(); }), failure);
    std::ofstream(installation.zorvik / "lid.fst") << "damaged";
    EXPECT_EQ(exception_text([&] { engine->get_language_identifier_data(); }), failure)
        << "a damaged file is passed over";

    write_network(second / "lid.fst", "en");
    auto const found = engine->get_language_identifier_data();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->network->NumStates(), lexicon("en")->NumStates());
    fs::remove(second / "lid.fst");
    EXPECT_EQ(engine->get_language_identifier_data(), found) << "loaded once, kept";
}

TEST(LanguageIdentifierData, PreparedOnceForEveryIdentifier)
{
    Installation installation;
    auto engine = installation.engine();
    std::string const failure = "Could not load language identification data. [lid.fst]";
    EXPECT_EQ(exception_text([&] { engine->get_language_identifier_network(); }), failure);

    write_network(installation.zorvik / "lid.fst", "en");
    auto const prepared = engine->get_language_identifier_network();
    ASSERT_NE(prepared, nullptr);
    EXPECT_EQ(prepared->network(), engine->get_language_identifier_data()) << "made from the engine's network";
    EXPECT_NE(prepared->compact(), nullptr) << "arcs laid out for the walk";
    EXPECT_EQ(engine->get_language_identifier_network(), prepared) << "prepared once, shared";
}

TEST(LanguageIdentifierData, RootDataFolderFirstAndSymbolTablesRequired)
{
    Installation installation;
    fs::path const other = installation.root / "other";
    fs::create_directories(other);
    write_network(other / "lid.fst", "other");
    write_network(installation.zorvik / "lid.fst", "root");
    auto engine = installation.engine({{"zorvik", other.string()}});
    auto const found = engine->get_language_identifier_data();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->network->NumStates(), lexicon("root")->NumStates());

    fs::path const bare = installation.root / "bare";
    fs::create_directories(bare);
    write_network(bare / "lid.fst", "x", false);
    fs::remove(installation.zorvik / "lid.fst");
    auto without = installation.engine({{"zorvik", bare.string()}});
    EXPECT_EQ(exception_text([&] { without->get_language_identifier_data(); }),
              "Invalid/Corrupt morph file:(get_fst)[" + (bare / "lid.fst").string() + "]");
}
