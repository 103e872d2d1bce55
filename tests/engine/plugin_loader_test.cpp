/*
 * Follows a plugin from its name to a library file, through loading, init and registration, to the
 * teardown that runs when the engine is destroyed. The engine tests install a plugin variant into
 * a temporary installation, request it by name and compare the captured [PLUGIN] log, the engine's
 * collection and the calls the plugin recorded. A LogCapture has to exist before the request or
 * teardown it observes. Tests that read a plugin's calls after engine.reset() hold a pointer to
 * that plugin across the reset, which keeps its library loaded.
 */
#include "engine/plugin_loader.hpp"

#include "engine/engine.hpp"
#include "functions/plugin_collection.hpp"
#include "support/child_process.hpp"
#include "support/log_capture.hpp"
#include "support/plugin_folder.hpp"
#include "velmor_plugin.hpp"

#include "engine_fixture.hpp"

#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;
using velmor_test::install_plugin;
using velmor_test::Installation;
using velmor_test::LogCapture;
using velmor_test::plugin_calls;
using velmor_test::plugin_loaded;

namespace {

constexpr auto trace = nox::wlog::trace;

// The whole text has to match an entry of exactly this level; a part of a longer message does not
// count.
bool logged(LogCapture const& log, std::uint16_t level, std::string const& text)
{
    auto const texts = log.texts(level);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Names come in the order in which the collection is walked. The expected lists are written in
// that order, so the comparisons check it too.
std::vector<std::string> registered(nox::Engine& engine)
{
    std::vector<std::string> names;
    for (auto const& entry : *engine.get_plugins()) {
        names.push_back(entry.first);
    }
    return names;
}

// Both locks are free again (a failed load must release them).
void expect_unlocked(nox::Engine& engine)
{
    // A successful try_lock takes the mutex, so it is given back at once; otherwise the next
    // request would block.
    EXPECT_TRUE(nox::global_plugin_mutex.try_lock());
    nox::global_plugin_mutex.unlock();
    EXPECT_TRUE(engine.get_mutex().try_lock());
    engine.get_mutex().unlock();
}

// The base class is constructed first, so root is ready when lib is formed. Only the path is made
// here: a test that writes into lib without install_plugin has to create the folder itself.
struct PluginInstallation : Installation {
    fs::path lib = root / "lib";
};

} // namespace

TEST(PluginLoader, FindsTheLibraryFileOfAName)
{
    velmor_test::TempDir dir;
    fs::path const folder = dir.path();
    // Empties the folder before each case, so that a file left by an earlier case cannot be the
    // one found.
    auto const make = [&](std::vector<std::string> const& files) {
        fs::remove_all(folder);
        fs::create_directories(folder / "sub");
        for (std::string const& file : files) {
            std::ofstream(folder / file) << "x";
        }
    };
    struct Case {
        std::vector<std::string> files;
        std::string name;
        std::string expected; // file name in the folder, or "" for none
    };
    // "x.so" comes before a file that starts with "x_plugin" and ends in ".so". Further text
    // between the two is allowed, but "x_plugin.so.1" has the wrong ending. "python" stands for
    // the "_velmor" names, which win even over "python.so". Files in subfolders and names with
    // path parts are not matched. The name with a null character is built with its length of 3,
    // since it would otherwise end after the "x" and match "x.so".
    std::vector<Case> const cases = {
        {{"x.so", "x_plugin.so"}, "x", "x.so"},
        {{"x_plugin.so"}, "x", "x_plugin.so"},
        {{"x_plugin_v2.so"}, "x", "x_plugin_v2.so"},
        {{"x_plugin.so.1", "x_plugin", "xplugin.so", "y_plugin.so"}, "x", ""},
        {{"sub/x_plugin.so", "sub/x.so"}, "x", ""},
        {{"_velmor.so", "_velmor_plugin.abi.so"}, "python", "_velmor.so"},
        {{"_velmor_plugin.abi.so", "python.so"}, "python", "_velmor_plugin.abi.so"},
        {{"x.so"}, "sub/../x", ""},
        {{"x.so"}, std::string("x\0y", 3), ""},
        {{}, "x", ""},
    };
    for (auto const& c : cases) {
        make(c.files);
        // An empty expectation must stay empty; joined to the folder it would become the folder's
        // path with a slash at the end.
        std::string const expected = c.expected.empty() ? "" : (folder / c.expected).string();
        EXPECT_EQ(nox::generate_plugin_filename(folder.string(), c.name), expected) << c.name;
    }

    make({});
    fs::create_directories(folder / "y_plugin.so");
    EXPECT_EQ(nox::generate_plugin_filename(folder.string(), "y"), "") << "a folder is no library";
    fs::create_symlink(folder / "missing.so", folder / "z_plugin.so");
    EXPECT_EQ(nox::generate_plugin_filename(folder.string(), "z"), "") << "a dangling link is no library";
    std::ofstream(folder / "target") << "x";
    // The link is judged by its own name, since "target" would match nothing, and the path
    // returned is that of the link and not of the file behind it.
    fs::create_symlink(folder / "target", folder / "w_plugin.so");
    EXPECT_EQ(nox::generate_plugin_filename(folder.string(), "w"), (folder / "w_plugin.so").string());
    EXPECT_THROW(nox::generate_plugin_filename((folder / "target").string(), "x"), fs::filesystem_error)
        << "a plain file cannot be listed";

    // The name ends at the first dot, not the last: "_velmor_plugin.abi.so" gives
    // "_velmor_plugin". For ".so" nothing is left, and a name without a dot is kept whole.
    for (auto const& [file, name] :
         std::vector<std::pair<std::string, std::string>>{{"/a/x_plugin.so", "x_plugin"},
                                                          {"/a/_velmor_plugin.abi.so", "_velmor_plugin"},
                                                          {"/a/.so", ""},
                                                          {"/a/lib", "lib"}}) {
        EXPECT_EQ(nox::plugin_registration_name(file), name) << file;
    }
}

TEST(PluginLoader, LoadsOnceAndAnswersFromTheCollection)
{
    PluginInstallation installation;
    fs::path const library = install_plugin(installation.lib, "plain", "x.so");
    fs::path const journal = installation.root / "journal";
    auto engine = installation.engine({{"test_journal", journal.string()}});
    LogCapture log(nox::wlog::runtime_logger_id, trace);

    // The address of this reference is compared below, so it must refer to the entry in the
    // collection and not to a copy.
    auto const& first = engine->get_plugin("x");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(plugin_calls(library), "init");
    std::string const lib = installation.lib.string();
    std::string const path = library.string();
    // Each text only has to be present; the loop does not check their order.
    for (std::string const& text : std::vector<std::string>{
             "[PLUGIN]:get_plugin :x", "[PLUGIN]:check_plugin_folder :x", "[PLUGIN]:exists :" + lib,
             "[PLUGIN]:file: " + path, "[PLUGIN]:check: x.so", "[PLUGIN]:loading: " + path,
             "[PLUGIN]:!!! load_plugin basename:x name:" + path, "[PLUGIN]:basename:x",
             "[PLUGIN]:Shared Object File:" + path, "[PLUGIN]:Done Loading :" + path,
             "[PLUGIN]:x correct signature = OK", "[PLUGIN]:x Status = OK"}) {
        EXPECT_TRUE(logged(log, trace, text)) << text;
    }
    // The path of the journal reaches the plugin through the engine options alone, so a line in
    // this file shows that init was given them.
    std::ifstream journal_file(journal);
    std::string line;
    std::getline(journal_file, line);
    EXPECT_EQ(line, "x.so init") << "init received the engine options as JSON";

    // With the file gone, a second search of the folder would find nothing. The request can only
    // succeed from the collection, and the list of calls must still hold a single init.
    fs::remove(library);
    auto const& again = engine->get_plugin("x");
    EXPECT_EQ(&again, &first) << "the same entry, without touching the folder";
    EXPECT_TRUE(logged(log, trace, "[PLUGIN]:found !! plugin :x"));
    EXPECT_EQ(plugin_calls(library), "init");
    EXPECT_EQ(registered(*engine), std::vector<std::string>{"x"});
}

TEST(PluginLoader, RegistersALibraryUnderTheNameItWasFoundFor)
{
    // names lists the complete collection after one request, in its order.
    struct Case {
        std::string file;
        std::string requested;
        std::vector<std::string> names;
    };
    // A library is entered under its own name, and also under the requested name when the two
    // differ. "x_plugin.so" requested as "x" gives both "x" and "x_plugin". The last case shows
    // that the "python" entry is added even when "_velmor_plugin" itself is requested.
    for (auto const& c : std::vector<Case>{
             {"x_plugin.so", "x", {"x", "x_plugin"}},
             {"_velmor_plugin.abi.so", "python", {"_velmor_plugin", "python"}},
             {"_velmor.so", "python", {"_velmor", "python"}},
             {"_velmor_plugin.so", "_velmor_plugin", {"_velmor_plugin", "python"}},
         }) {
        PluginInstallation installation;
        fs::path const library = install_plugin(installation.lib, "plain", c.file);
        auto engine = installation.engine();
        LogCapture log(nox::wlog::runtime_logger_id, trace);
        auto const& plugin = engine->get_plugin(c.requested);
        ASSERT_NE(plugin, nullptr) << c.file;
        EXPECT_EQ(registered(*engine), c.names) << c.file;
        for (auto const& name : c.names) {
            // Both names must share one plugin object; a second object would mean a second load.
            EXPECT_EQ(engine->get_plugins()->at(name), plugin) << c.file << " " << name;
        }
        EXPECT_EQ(&engine->get_plugin(c.requested), &plugin) << "answered from the collection";
        EXPECT_EQ(plugin_calls(library), "init") << "loaded and initialised once";
    }

    PluginInstallation installation;
    install_plugin(installation.lib, "plain", "x_plugin.so");
    auto engine = installation.engine();
    // The reverse order: the library is first registered as "x_plugin". The request for "x" finds
    // the same file, gets the plugin already loaded and adds the second name.
    auto const& own = engine->get_plugin("x_plugin");
    EXPECT_EQ(engine->get_plugin("x"), own) << "registered earlier under its own name";
    EXPECT_EQ(registered(*engine), (std::vector<std::string>{"x", "x_plugin"}));
}

TEST(PluginLoader, AnswersNoPluginWithoutFolderOrFile)
{
    PluginInstallation installation;
    auto engine = installation.engine();
    LogCapture log(nox::wlog::runtime_logger_id, trace);
    // Comparing addresses shows that the shared nox::empty_plugin is returned and not some other
    // empty pointer.
    EXPECT_EQ(&engine->get_plugin("x"), &nox::empty_plugin);
    EXPECT_TRUE(logged(log, trace, "[PLUGIN]:cannot find plugin folder: "));

    // The folder now exists, so the search gets one step further and the message names the file
    // instead of the folder.
    install_plugin(installation.lib, "plain", "y.so");
    EXPECT_EQ(&engine->get_plugin("x"), &nox::empty_plugin);
    EXPECT_TRUE(logged(log, trace, "[PLUGIN]:cannot find plugin file: "));
    // This path leads back to the existing "lib/y.so". It is still not found, because a name with
    // path parts is refused even when it ends in the right folder.
    EXPECT_EQ(&engine->get_plugin("../lib/y"), &nox::empty_plugin) << "no way out of the folder";
    EXPECT_TRUE(engine->get_plugins()->empty());
}

TEST(PluginLoader, RefusedPluginsAreUnloadedAndLoadedAgainNextTime)
{
    PluginInstallation installation;
    fs::path const library = install_plugin(installation.lib, "refusing", "x.so");
    auto engine = installation.engine();
    LogCapture log(nox::wlog::runtime_logger_id, trace);
    // An entry left by the first round would answer the second from the collection. The two "Done
    // Loading" entries counted below show that the library was really loaded twice.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(&engine->get_plugin("x"), &nox::empty_plugin);
        EXPECT_FALSE(plugin_loaded(library)) << "unloaded again";
    }
    auto const texts = log.texts(trace);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "[PLUGIN]:Done Loading :" + library.string()), 2);
    // A refusal is logged at debug level and raises nothing, unlike the failures in the next test.
    EXPECT_TRUE(logged(log, nox::wlog::debug, "[PLUGIN]:cannot load plugin: " + library.string()));
    EXPECT_TRUE(engine->get_plugins()->empty());
}

TEST(PluginLoader, FailedLoadsRaiseAndRegisterNothing)
{
    struct Case {
        std::string variant; // "" writes a file that is no library
        std::string message; // the exception text starts with it
    };
    // A nonzero init code is reported as a plain runtime_error. A library without the expected
    // export, or a file that is no library, raises a std::system_error whose text comes from the
    // system, so its message is left empty here.
    for (auto const& c : std::vector<Case>{
             {"init_code3", "init failed with code 3"},
             {"unexported", ""},
             {"", ""},
         }) {
        PluginInstallation installation;
        fs::path const library =
            c.variant.empty() ? installation.lib / "x.so" : install_plugin(installation.lib, c.variant, "x.so");
        // install_plugin was not called for this case, so the folder has to be created before the
        // file can be written.
        if (c.variant.empty()) {
            fs::create_directories(installation.lib);
            std::ofstream(library) << "no library";
        }
        auto engine = installation.engine();
        LogCapture log(nox::wlog::runtime_logger_id, trace);
        std::string what;
        // std::system_error is derived from std::runtime_error, so its handler has to come first;
        // in the other order it would never be reached.
        try {
            engine->get_plugin("x");
            ADD_FAILURE() << c.variant << " raised nothing";
        } catch (std::system_error const& error) {
            EXPECT_TRUE(c.message.empty()) << c.variant;
            what = error.what();
        } catch (std::runtime_error const& error) {
            EXPECT_EQ(error.what(), c.message) << c.variant;
            what = error.what();
        }
        auto const errors = log.texts(nox::wlog::error);
        // Exactly one error entry is expected, and it has to carry the same text as the exception
        // the caller sees.
        ASSERT_EQ(errors.size(), 1u) << c.variant;
        EXPECT_EQ(errors[0], "[PLUGIN]:Could not load " + library.string() + ":" + what) << c.variant;
        EXPECT_TRUE(engine->get_plugins()->empty()) << c.variant;
        EXPECT_FALSE(plugin_loaded(library)) << c.variant;
        expect_unlocked(*engine);
    }

    // The counterpart to "init_code3": not every nonzero code from init is a failure.
    PluginInstallation installation;
    install_plugin(installation.lib, "init_code7", "x.so");
    auto engine = installation.engine();
    EXPECT_NE(engine->get_plugin("x"), nullptr) << "code 7 is no error";
}

// When a library is shorter than its headers promise, the loader can map pages beyond the end of
// the file. Touching them ends the process with a bus error, which cannot be caught as an
// exception, so the length has to be checked before the system loader sees the file.
TEST(PluginLoader, TruncatedLibrariesAreRefusedBeforeLoading)
{
    PluginInstallation installation;
    fs::path const whole = install_plugin(installation.lib, "plain", "whole.so");
    std::ifstream in(whole, std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 4096u);
    // The headers are copied out of the byte string because its data need not be aligned for these
    // structures.
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    // The file offset just after the last loadable segment. A segment at offset 4096 with 512
    // bytes in the file gives 4608. The size in memory is not used, since it may include zeroed
    // bytes that the file does not hold.
    std::size_t loaded_end = 0;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type == PT_LOAD) {
            loaded_end = std::max<std::size_t>(loaded_end, segment.p_offset + segment.p_filesz);
        }
    }
    // The lengths tried below rest on the ELF64 sizes: 3 and 40 fall inside the 64 byte file
    // header, and e_phoff + 30 falls inside the first program header of 56 bytes. loaded_end / 2
    // is at least 2048 here, and loaded_end - 1 lacks a single byte.
    ASSERT_GT(loaded_end, 4096u);
    // Cut inside the header, inside the program headers and inside the
    // loaded segments (which the system loader maps and touches).
    for (std::size_t const length :
         {std::size_t{3}, std::size_t{40}, std::size_t{header.e_phoff + 30}, loaded_end / 2, loaded_end - 1}) {
        SCOPED_TRACE(length);
        // Every length gets its own installation and engine, so no earlier library or collection
        // entry can answer the request.
        PluginInstallation cut;
        fs::create_directories(cut.lib);
        fs::path const library = cut.lib / "x.so";
        // The temporary stream is closed at the end of this statement, so the file has its final
        // length before the engine opens it.
        std::ofstream(library, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(length));
        auto engine = cut.engine();
        LogCapture log(nox::wlog::runtime_logger_id, trace);
        EXPECT_THROW(engine->get_plugin("x"), std::system_error);
        EXPECT_EQ(log.texts(nox::wlog::error).size(), 1u);
        EXPECT_TRUE(engine->get_plugins()->empty());
        EXPECT_FALSE(plugin_loaded(library));
        expect_unlocked(*engine);
    }
    // The uncut library passes the same check, so the refusals above are due to the missing bytes.
    EXPECT_NO_THROW(nox::check_library_file(whole.string()));
    // A file that cannot be opened also gives a std::system_error, and its text has to name the
    // file.
    try {
        nox::check_library_file((installation.root / "missing.so").string());
        ADD_FAILURE() << "a missing file was accepted";
    } catch (std::system_error const& error) {
        EXPECT_NE(std::string(error.what()).find("missing.so"), std::string::npos) << error.what();
    }
}

TEST(PluginLoader, PluginFolderVariable)
{
    PluginInstallation installation;
    fs::path const elsewhere = installation.root / "elsewhere";
    install_plugin(installation.lib, "plain", "x.so");
    fs::path const other = install_plugin(elsewhere, "plain", "y.so");
    // setenv changes the whole process, so the variable is set in a child and cannot redirect the
    // engines of other tests.
    velmor_test::expect_in_child([&] {
        ::setenv("VELMOR_PLUGIN_DIR", (installation.root / "missing").c_str(), 1);
        // The variable is already set but names a missing folder, and construction settles on lib.
        auto engine = installation.engine();
        EXPECT_EQ(engine->plugin_folder(), installation.lib.string()) << "at construction lib wins";
        // "x.so" lies in lib, yet it is not found: the request reads the variable again and
        // replaces the stored folder, even with one that does not exist.
        EXPECT_EQ(&engine->get_plugin("x"), &nox::empty_plugin) << "at a request the variable wins";
        EXPECT_EQ(engine->plugin_folder(), (installation.root / "missing").string());

        ::setenv("VELMOR_PLUGIN_DIR", elsewhere.c_str(), 1);
        // The same engine follows a second change of the variable, so the folder is not fixed by
        // the first request either.
        EXPECT_NE(engine->get_plugin("y"), nullptr);
        EXPECT_EQ(plugin_calls(other), "init");
    });
}

TEST(PluginLoader, LibrariesStayLoadedWhilePointersLive)
{
    PluginInstallation installation;
    fs::path const library = install_plugin(installation.lib, "plain", "x.so");
    auto engine = installation.engine();
    // get_plugin returns a reference into the collection. The declared type makes a copy, which is
    // an owner of its own and outlives the engine.
    std::shared_ptr<velmor::plugins::API> held = engine->get_plugin("x");
    engine.reset();
    ASSERT_TRUE(plugin_loaded(library)) << "a held pointer keeps the library";
    // Both teardown calls are recorded while the pointer is still held. They come from the
    // destruction of the engine, not from the release of the last pointer.
    EXPECT_EQ(plugin_calls(library), "init;release_document;shutdown");
    // This was the last owner, so the library is unloaded here.
    held.reset();
    EXPECT_FALSE(plugin_loaded(library));
}

TEST(PluginLoader, TeardownInNameOrder)
{
    PluginInstallation installation;
    fs::path const journal = installation.root / "journal";
    fs::path const python = install_plugin(installation.lib, "plain", "_velmor_plugin.abi.so");
    install_plugin(installation.lib, "plain", "b.so");
    install_plugin(installation.lib, "plain", "a.so");
    auto engine = installation.engine({{"test_journal", journal.string()}});
    // The plugins are loaded in an order that is not alphabetical, so that teardown by name can be
    // told apart from teardown by load order.
    for (char const* name : {"python", "b", "a"}) {
        ASSERT_NE(engine->get_plugin(name), nullptr) << name;
    }
    // Keeps the python library loaded through the reset, so that its calls can be read at the end.
    std::shared_ptr<velmor::plugins::API> held = engine->get_plugin("python");
    engine.reset();

    std::ifstream file(journal);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    // The collection holds four names for three libraries: "_velmor_plugin", "a", "b" and
    // "python". That gives 3 init lines, 3 release_document lines and 4 shutdown lines. All
    // releases come before the first shutdown.
    EXPECT_EQ(lines, (std::vector<std::string>{"_velmor_plugin.abi.so init", "b.so init", "a.so init",
                                               // "_velmor_plugin" sorts before "a"; "python" is skipped.
                                               "_velmor_plugin.abi.so release_document", "a.so release_document",
                                               "b.so release_document",
                                               // The alias receives shutdown under both names.
                                               "_velmor_plugin.abi.so shutdown", "a.so shutdown", "b.so shutdown",
                                               "_velmor_plugin.abi.so shutdown"}));
    EXPECT_EQ(plugin_calls(python), "init;release_document;shutdown;shutdown");
}

TEST(PluginLoader, TeardownErrorsAreLoggedAndSwallowed)
{
    PluginInstallation installation;
    // "a" fails in both teardown steps and sorts before "b", so "b" shows what each walk does
    // after an error.
    fs::path const failing = install_plugin(installation.lib, "failing_teardown", "a.so");
    fs::path const plain = install_plugin(installation.lib, "plain", "b.so");
    auto engine = installation.engine();
    std::shared_ptr<velmor::plugins::API> const held_a = engine->get_plugin("a");
    std::shared_ptr<velmor::plugins::API> const held_b = engine->get_plugin("b");
    // The capture starts after both plugins are loaded, so it holds only what the teardown logs.
    LogCapture log(nox::wlog::runtime_logger_id, trace);
    EXPECT_NO_THROW(engine.reset());
    // There is one entry for each failing step. The release walk stops at "a", so "b" never gets
    // release_document, while the shutdown walk catches the error of each plugin and goes on to
    // "b".
    EXPECT_EQ(log.texts(nox::wlog::error),
              (std::vector<std::string>{"[PLUGIN]:release_document failed: release_document failed",
                                        "[PLUGIN]:shutdown of a failed: shutdown failed"}));
    EXPECT_EQ(plugin_calls(failing), "init;release_document;shutdown");
    EXPECT_EQ(plugin_calls(plain), "init;shutdown") << "the release walk ends at the error, shutdown goes on";
}

TEST(PluginLoader, ConcurrentRequestsLoadOnce)
{
    PluginInstallation installation;
    fs::path const library = install_plugin(installation.lib, "plain", "x.so");
    auto engine = installation.engine();
    std::vector<std::thread> threads;
    // The size is fixed before the threads start and each thread writes only its own element, so
    // the vector needs no lock.
    std::vector<velmor::plugins::API*> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop changes i while the threads run.
        threads.emplace_back([&, i] { seen[i] = engine->get_plugin("x").get(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Needed beside the count below, which would also reach 8 if every thread had received a null
    // pointer.
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), seen[0]), 8);
    // A single init shows that the threads which came later waited for the first load or found its
    // entry, and did not load the library again.
    EXPECT_EQ(plugin_calls(library), "init");
}
