/*
 * Checks how network files are read, refused and cached, first through the loading functions and
 * then through the engine. The tests write small lexicon networks to disk, damage or age them, and
 * compare the exact error text or the identity of the returned pointer. A network is accepted only
 * if it has symbol tables and its arcs stay inside its tables and states, because the code that
 * walks it relies on that. The engine keeps what it loaded once and replaces a lexicon only by a
 * newer file that loads, while the language identifier network stays for the engine's life as far
 * as these tests go.
 */
#include "engine/network_files.hpp"
#include "support/child_process.hpp"
#include "support/exception_text.hpp"

#include "core-afst/src/afst.hpp"
#include "foundation/clock.hpp"
#include "foundation/exception.hpp"
#include "lookup/prepared_network.hpp"
#include "segmentation/lid_word_table.hpp"
#include "support/lexicon_network.hpp"

#include "engine_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include <unistd.h>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
using velmor_test::Installation;

using velmor_test::exception_text;

namespace {

// A network for a single word. Its number of states varies with the word, which later tests use to
// tell which file was loaded.
std::shared_ptr<fst::StdVectorFst> lexicon(std::string const& word)
{
    return velmor_test::lexicon_network({{word, word + "+Nn"}});
}

// Without symbols the file is still a network that can be read, but one the loader has to refuse.
// A failed ASSERT ends only this helper and not the calling test, though the test is marked as
// failed.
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
    // Works from the file's present time, so calls add up until the file is written again.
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
    // `reserved` holds the file's time in seconds, the value the engine later uses to see whether
    // the file has become newer.
    EXPECT_EQ(loaded->reserved, nox::file_time_seconds(good));
    EXPECT_GT(loaded->reserved, 1700000000);

    fs::path const bare = installation.zorvik / "bare.fst";
    write_network(bare, "dog", false);
    std::ofstream(installation.zorvik / "garbage.fst") << "no network here";
    std::ofstream(installation.zorvik / "empty.fst");
    // Seven bytes are missing at the end, so the header is intact and the reader fails only late
    // in the file.
    std::string const cut_text = [&] {
        std::ifstream in(good, std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration.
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
        // A missing file and a folder are reported by another function name and text than a file
        // with bad content, and the full path always closes the message.
        EXPECT_EQ(exception_text([&] { nox::load_afst(file); }), message + file + "]") << name;
    }
}

// Every arc of the loaded network inside its tables and states.
bool arcs_in_range(nox::afst::AFst const& loaded)
{
    auto const& network = *loaded.network;
    for (nox::afst::StateId state = 0; state < network.NumStates(); ++state) {
        for (fst::ArcIterator<nox::afst::Network> arcs(network, state); !arcs.Done(); arcs.Next()) {
            auto const& arc = arcs.Value();
            // The cast turns a negative label into a very large number, -7 into 4294967289, so one
            // comparison covers both ends of the range. The target state is tested on both sides
            // instead.
            if (static_cast<std::uint32_t>(arc.ilabel) >= loaded.input_texts.size() ||
                static_cast<std::uint32_t>(arc.olabel) >= loaded.output_texts.size() || arc.nextstate < 0 ||
                arc.nextstate >= network.NumStates()) {
                return false;
            }
        }
    }
    return true;
}

TEST(LoadAfst, ArcsOutsideTheTablesAreRefusedAtLoad)
{
    Installation installation;
    struct Case {
        char const* name;
        std::function<void(fst::StdArc&)> damage;
    };
    Case const cases[] = {
        {"input label", [](fst::StdArc& arc) { arc.ilabel = 109; }},
        {"output label", [](fst::StdArc& arc) { arc.olabel = 5000; }},
        {"negative label", [](fst::StdArc& arc) { arc.ilabel = -7; }},
        {"target state", [](fst::StdArc& arc) { arc.nextstate = 100000; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto network = lexicon("doghouse");
        // Points at the first arc of the start state. The network is built anew for each case, so
        // only one field is wrong at a time.
        fst::MutableArcIterator<fst::StdVectorFst> arcs(network.get(), network->Start());
        // A copy, since the arc is changed first and then written back as a whole with `SetValue`.
        fst::StdArc arc = arcs.Value();
        c.damage(arc);
        arcs.SetValue(arc);
        fs::path const file = installation.zorvik / (std::string(c.name) + ".fst");
        ASSERT_TRUE(network->Write(file.string()));
        EXPECT_EQ(exception_text([&] { nox::load_afst(file.string()); }),
                  "Invalid/Corrupt morph file:(get_fst)[" + file.string() + "]");
        // Refused, or not read at all (the reader already checks targets).
        std::shared_ptr<nox::afst::AFst> read;
        // `read` must remain null on both ways out. The text differs only in whether the refusal
        // came as an exception or as a null result.
        std::string const text = exception_text([&] { read = nox::read_afst(file.string()); });
        EXPECT_EQ(read, nullptr);
        if (text != "<no nox::Exception>") {
            EXPECT_EQ(text, "Invalid/Corrupt morph file:(get_fst)[" + file.string() + "]");
        }
    }
}

TEST(LoadAfst, RandomDamageLoadsOnlyWhatTheWalkersCanRead)
{
    Installation installation;
    fs::path const good = installation.zorvik / "good.fst";
    ASSERT_TRUE(velmor_test::lexicon_network({{"dog", "dog+Nn"},
                                              {"doghouse", "doghouse+Nn"},
                                              {"cat", "cat+Nn"},
                                              {"catalogue", "catalogue+Nn"},
                                              {"house", "house+Vb"}})
                    ->Write(good.string()));
    std::ifstream in(good, std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A fixed seed repeats the same damage on each run, so a failing copy number can be looked at
    // again.
    std::mt19937 random(58);
    // The upper bound of the distribution is included, hence the size minus one.
    std::uniform_int_distribution<std::size_t> where(0, bytes.size() - 1);
    int loaded = 0;
    for (int copy = 0; copy < 60; ++copy) {
        std::string damaged = bytes;
        // One byte is replaced, possibly by the value it already had. The copy then loads like the
        // original.
        damaged[where(random)] = static_cast<char>(random() & 0xff);
        fs::path const file = installation.zorvik / ("copy" + std::to_string(copy) + ".fst");
        std::ofstream(file, std::ios::binary) << damaged;
        // Two outcomes are accepted: a network whose arcs are in range, or a `nox::Exception` that
        // names the file. An exception of another type escapes and fails the test.
        try {
            auto const network = nox::load_afst(file.string());
            ++loaded;
            EXPECT_TRUE(arcs_in_range(*network)) << "copy " << copy << " loaded with an arc outside its tables";
        } catch (nox::Exception const& error) {
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
        }
    }
    // Without this a loader that refused everything would pass, as the check on the arcs would
    // never have run.
    EXPECT_GT(loaded, 0) << "some changes (in symbol texts, weights) leave a readable network";
}

TEST(LoadAfst, AnUnreadableFileIsReportedWithItsReason)
{
    Installation installation;
    fs::path const file = installation.zorvik / "locked.fst";
    write_network(file, "dog");
    fs::permissions(file, fs::perms::none);
    for (fs::path const& folder : {installation.root, installation.zorvik}) {
        // The unprivileged child needs to pass through both folders to reach the file. Otherwise
        // the failure would come from the folder and not from the file's own permissions.
        fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
    }
    velmor_test::expect_in_child([&] {
        // Root reads every file: the child drops to an unprivileged user.
        if (::geteuid() == 0) {
            // The group is changed first, because after giving up the root user the process would
            // no longer be allowed to change it.
            ASSERT_EQ(::setgid(65534), 0);
            ASSERT_EQ(::setuid(65534), 0);
        }
        EXPECT_EQ(exception_text([&] { nox::load_afst(file.string()); }),
                  "Cannot read morph file:(get_fst)[" + file.string() + "]: Permission denied");
    });
}

TEST(EngineGetAfst, CachedByFileTextAndReloadedWhenNewer)
{
    Installation installation;
    auto engine = installation.engine();
    fs::path const file = installation.zorvik / "lexicon.fst";
    write_network(file, "dog");
    // `get_afst` is called with the engine mutex held by the caller, here for the rest of the
    // test. The identifier calls in the tests below are made without it.
    std::lock_guard<std::mutex> const lock(engine->get_mutex());

    auto const first = engine->get_afst(file.string());
    EXPECT_EQ(engine->get_afst(file.string()), first) << "one network per file text";

    write_network(file, "cat");
    // Both writes may fall in the same second, so the time is moved on to make the second file
    // clearly newer.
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
    // The network in the cache carries a time about two seconds ahead of the clock. Four seconds
    // put the garbage file beyond it, so a reload is really tried.
    age(file, 4);
    EXPECT_THROW(engine->get_afst(file.string()), nox::Exception);
    fs::remove(file);
    // With the garbage removed there is no newer file left to try, and the network from before the
    // failed reload is returned.
    EXPECT_EQ(engine->get_afst(file.string()), second);

    // A failed first load caches nothing.
    fs::path const other = installation.zorvik / "other.fst";
    std::ofstream(other) << "garbage";
    EXPECT_THROW(engine->get_afst(other.string()), nox::Exception);
    // No time shift is needed here: since nothing was cached, the file is read whatever its time.
    write_network(other, "dog");
    EXPECT_NE(engine->get_afst(other.string()), nullptr);
}

TEST(LanguageIdentifierData, SearchedOnceFoundKept)
{
    Installation installation;
    fs::path const second = installation.root / "second";
    fs::create_directories(second);
    // The option takes several folders separated by a colon, searched in that order.
    auto engine = installation.engine({{"zorvik", installation.zorvik.string() + ":" + second.string()}});
    std::string const failure = "Could not load language identification data. [lid.fst]";
    // The failure is not remembered, since a later call on the same engine succeeds once a good
    // file appears.
    EXPECT_EQ(exception_text([&] { engine->get_language_identifier_data(); }), failure);
    std::ofstream(installation.zorvik / "lid.fst") << "damaged";
    EXPECT_EQ(exception_text([&] { engine->get_language_identifier_data(); }), failure)
        << "a damaged file is passed over";

    write_network(second / "lid.fst", "en");
    auto const found = engine->get_language_identifier_data();
    ASSERT_NE(found, nullptr);
    // The state count identifies the network as the one written for "en" in the second folder.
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
    // The steps build on one another: the file gives the network, the network is prepared for
    // walking, and the table is read from the prepared form. Comparing pointers at each step shows
    // that none of them loads a copy of its own.
    EXPECT_EQ(prepared->network(), engine->get_language_identifier_data()) << "made from the engine's network";
    EXPECT_NE(prepared->compact(), nullptr) << "arcs laid out for the walk";
    EXPECT_EQ(engine->get_language_identifier_network(), prepared) << "prepared once, shared";
    auto const table = engine->get_language_identifier_table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->network(), prepared) << "read from the prepared network";
    EXPECT_EQ(engine->get_language_identifier_table(), table) << "made once, kept";
}

TEST(LanguageIdentifierData, RootDataFolderFirstAndSymbolTablesRequired)
{
    Installation installation;
    fs::path const other = installation.root / "other";
    fs::create_directories(other);
    write_network(other / "lid.fst", "other");
    write_network(installation.zorvik / "lid.fst", "root");
    // The option names only the other folder, yet the installation's own data folder is searched
    // as well, and before it.
    auto engine = installation.engine({{"zorvik", other.string()}});
    auto const found = engine->get_language_identifier_data();
    ASSERT_NE(found, nullptr);
    // "root" and "other" differ in length, so the number of states shows which file was taken.
    EXPECT_EQ(found->network->NumStates(), lexicon("root")->NumStates());

    fs::path const bare = installation.root / "bare";
    fs::create_directories(bare);
    write_network(bare / "lid.fst", "x", false);
    // The better placed file has to go, or the search would never come to the one without symbols.
    // A new engine is needed too, because the first keeps the network it found.
    fs::remove(installation.zorvik / "lid.fst");
    auto without = installation.engine({{"zorvik", bare.string()}});
    // A network without symbol tables ends the search with its own error, unlike the damaged file
    // in SearchedOnceFoundKept, which is passed over.
    EXPECT_EQ(exception_text([&] { without->get_language_identifier_data(); }),
              "Invalid/Corrupt morph file:(get_fst)[" + (bare / "lid.fst").string() + "]");
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
