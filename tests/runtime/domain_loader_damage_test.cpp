// Domain files that cannot be loaded as they are: damaged, cut short, or
// needing a compilation in a folder that cannot be written.
#include "runtime/domain_loader.hpp"

#include "compiler/driver/build_record.hpp"
#include "compiler/driver/file_guard.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/network_rows.hpp"
#include "document/output_filter.hpp"
#include "foundation/exception.hpp"
#include "foundation/clock.hpp"
#include "lookup/lexicon_facade.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/encoder_facade.hpp"
#include "runtime/rule_filing.hpp"
#include "support/compiled_domain.hpp"
#include "support/copy_in_progress.hpp"
#include "support/domain_sources.hpp"
#include "support/exception_text.hpp"
#include "support/read_only_mount.hpp"
#include "support/source_steps.hpp"
#include "support/special_files.hpp"
#include "support/temp_dir.hpp"
#include "runtime/compiled_source.hpp"
#include "support/unprivileged.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace ser = nox::afst::serialization;
using nlohmann::json;
using velmor_test::CompiledSource;
using velmor_test::DomainSources;

namespace {

// Gives each of two concepts of the stored concept map the other's id.
void exchange_concept_ids(sqlite3* handle, std::string const& one, std::string const& other)
{
    auto const row = ser::get_binary_data(handle, "uniq_concept_map");
    auto map = json::parse(row.second);
    ASSERT_TRUE(map.contains(one) && map.contains(other)) << map.dump();
    std::swap(map[one], map[other]);
    std::string const data = map.dump();
    ser::store_binary_data(handle, "uniq_concept_map", row.first, data.data(), data.size());
}

// The load's compilations, counted at the file step hook.
int compilations = 0;

void count_compilations(std::string const& step)
{
    if (step == "compile") {
        ++compilations;
    }
}

// How long the copies over a file of the pair stall before they end: longer
// than all the looks of each reader (the build's record and id, its copy,
// the load) a load makes of it within the first few tenths of a second.
constexpr std::chrono::milliseconds copy_stalls_for{1000};

std::string bytes_of(fs::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// A load that needs a compilation in a folder it cannot write (closed to
// its user, or on a read-only mount) is refused saying so, naming the folder
// and the system's reason, whichever build (in full or of what changed) met
// the folder; one of a current pair loads there. A source that cannot be
// read is the cause, not the folder: the refusal is its own error, as
// anywhere. Each load compiles once.
TEST(DomainLoader, CompilingInAnUnwritableFolderIsRefusedSayingSo)
{
    struct Case {
        char const* title;
        std::function<void(fs::path const&)> change; // of the folder, after the first compilation
        bool loads;
        // The error of a source that cannot be read, which refuses the load
        // ("%" standing for the folder); root reads a file closed by its
        // permissions alone, so on the mount such a case loads.
        std::string source_error = std::string();
        bool closed_by_permissions = false;
        // A copy of its own bytes over this file of the pair, begun before
        // the load and ended a while after: waited for, it needs no
        // compilation (the loads of the step-by-change test write where
        // they may).
        char const* copied = nullptr;
    };
    auto const remove = [](fs::path const& folder, char const* name) { ASSERT_TRUE(fs::remove(folder / name)); };
    auto const write = [](fs::path const& file) { std::ofstream(file) << "rule:{ <\"c\"> } = Cc;\n"; };
    std::vector<Case> cases = {
        {"nothing changed", [](fs::path const&) {}, true},
        {"a source edited", [&](fs::path const& folder) { write(folder / "rules.qel"); }, false},
        {"a source added", [&](fs::path const& folder) { write(folder / "more.qel"); }, false},
        {"never compiled",
         [&](fs::path const& folder) {
             remove(folder, "domain.dom");
             remove(folder, "domain.dom_inc");
         },
         false},
        {"companion removed", [&](fs::path const& folder) { remove(folder, "domain.dom_inc"); }, false},
        {"a source closed to its reader",
         [](fs::path const& folder) { fs::permissions(folder / "rules.qel", fs::perms::none); }, false,
         "Cannot open file [%/rules.qel]: Permission denied", true},
        // Damaged once it stayed so through the waits.
        {"domain file emptied", [](fs::path const& folder) { fs::resize_file(folder / "domain.dom", 0); }, false},
        {"a copy over the domain file just begun", [](fs::path const&) {}, true, "", false, "domain.dom"},
        {"a copy over the companion just begun", [](fs::path const&) {}, true, "", false, "domain.dom_inc"},
    };
    // The copy of the case over the folder's file, by a writer the folder's
    // closing leaves alone.
    auto const copy_over = [](Case const& c, fs::path const& folder) {
        std::unique_ptr<velmor_test::SlowCopy> copy;
        if (c.copied != nullptr) {
            copy = std::make_unique<velmor_test::SlowCopy>(folder / c.copied, bytes_of(folder / c.copied), 0,
                                                           copy_stalls_for);
        }
        return copy;
    };
    if (auto const short_file = velmor_test::file_shorter_than_its_size()) {
        cases.push_back(
            {"a source that ends before its size",
             [short_file](fs::path const& folder) { fs::create_symlink(short_file->path, folder / "more.qel"); }, false,
             "Cannot read file [%/more.qel]: " + short_file->ended()});
    } else {
        std::cout << "no file under /sys reads shorter than its size here: that row is left out\n";
    }
    // Loads the folder once it is closed, as the case says.
    auto const check = [](Case const& c, std::string const& folder, char const* reason, bool as_root) {
        nox::DomainFacade facade(folder);
        velmor_test::SourceSteps const steps;
        if (c.loads || (as_root && c.closed_by_permissions)) {
            EXPECT_TRUE(nox::load_domain(facade, {}, folder));
            EXPECT_EQ(nox::count_rule(facade), 1);
            EXPECT_EQ(steps.compilations(), 1);
            return;
        }
        std::string const message = velmor_test::exception_text([&] { nox::load_domain(facade, {}, folder); });
        EXPECT_THAT(message, ::testing::StartsWith("Cannot build domain:" + folder + ":\n"));
        EXPECT_EQ(steps.compilations(), 1);
        if (c.source_error.empty()) {
            EXPECT_THAT(message, ::testing::HasSubstr("the domain needs compiling, but its folder \"" + folder +
                                                      "\" cannot be written: " + reason + " ("));
            return;
        }
        std::string error = c.source_error;
        error.replace(error.find('%'), 1, folder);
        EXPECT_THAT(message, ::testing::HasSubstr(error));
        EXPECT_THAT(message, ::testing::Not(::testing::HasSubstr("cannot be written")));
    };
    auto const first_load = [](std::string const& folder) {
        nox::DomainFacade first(folder);
        ASSERT_TRUE(nox::load_domain(first, {}, folder));
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        {
            SCOPED_TRACE("closed to another user");
            DomainSources sources;
            sources.add("rules.qel", "rule:{ <\"b\"> } = Bb;\n");
            std::string const folder = sources.folder().string();
            first_load(folder);
            c.change(sources.folder());
            auto const copy = copy_over(c, sources.folder());
            velmor_test::run_unprivileged(sources.folder(), [&] {
                auto const writes = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
                fs::permissions(sources.folder(), writes, fs::perm_options::remove);
                check(c, folder, "Permission denied", false);
                fs::permissions(sources.folder(), fs::perms::owner_write, fs::perm_options::add);
            });
        }
        {
            SCOPED_TRACE("a read-only mount");
            DomainSources sources;
            sources.add("rules.qel", "rule:{ <\"b\"> } = Bb;\n");
            velmor_test::TempDir mounted;
            std::string const folder = mounted.path().string();
            velmor_test::run_on_bind_mount(sources.folder(), mounted.path(), [&](auto const& make_read_only) {
                // Compiled through the mount, as it is loaded.
                first_load(folder);
                c.change(mounted.path());
                // Written where the folder lies, as another host or user
                // writes the folder a read-only mount shows.
                auto const copy = copy_over(c, sources.folder());
                make_read_only();
                check(c, folder, "Read-only file system", true);
            });
        }
    }
}

// A folder whose compiled file cannot be read is compiled again in full from
// its sources, once (a file empty or cut short once it stayed so through the
// waits for a copy over it): the next load finds the pair current and writes
// nothing. A domain file without an id is either one of an earlier build,
// whole, which the build replaces, or none at all (emptied, cut short,
// another database), which the build cannot tell from the one its companion
// names: both load. A copy over the file that is still going on when the
// load reads it is no damage: the load waits for it and keeps the pair.
// Every row is checked, whichever fails.
TEST(DomainLoader, DamagedCompiledFolderIsRebuilt)
{
    struct Case {
        char const* title;
        std::function<void(fs::path const&)> damage;
        // Instead of a damage, a copy of the file's own bytes over this file
        // of the pair, begun before the load (`at_once` bytes written) and
        // ended a while after.
        char const* copied = nullptr;
        std::size_t at_once = 0;
    };
    // The first `size` bytes of the domain file, as a copy stopped by a full
    // disk leaves it.
    auto const cut_to = [](std::uintmax_t size) {
        return [size](fs::path const& dom) { fs::resize_file(dom, std::min(size, fs::file_size(dom))); };
    };
    auto const without_id = [](fs::path const& dom) {
        ser::delete_binary_data(ser::open_file(dom).get(), nox::compiler::domain_id_key);
    };
    Case const cases[] = {
        {"no database", [](fs::path const& dom) { std::ofstream(dom, std::ios::trunc) << "this is no domain\n"; }},
        // As a copy stopped by a full disk leaves it (": > domain.dom").
        {"emptied", cut_to(0)},
        {"first byte", cut_to(1)},
        {"cut to its header", cut_to(100)},
        {"cut to its first page", cut_to(4096)},
        {"cut to a third", [&](fs::path const& dom) { cut_to(fs::file_size(dom) / 3)(dom); }},
        {"cut in half", [&](fs::path const& dom) { cut_to(fs::file_size(dom) / 2)(dom); }},
        {"without its id, cut in half",
         [&](fs::path const& dom) {
             without_id(dom);
             cut_to(fs::file_size(dom) / 2)(dom);
         }},
        {"a copy of its own bytes just begun", nullptr, "domain.dom"},
        {"a copy of its own bytes halfway", nullptr, "domain.dom", std::numeric_limits<std::size_t>::max()},
        {"a copy of its companion's own bytes just begun", nullptr, "domain.dom_inc"},
        {"a database without the domain's tables",
         [](fs::path const& dom) {
             fs::remove(dom);
             auto const db = ser::open_file(dom);
             ASSERT_EQ(sqlite3_exec(db.get(), "CREATE TABLE t (x);", nullptr, nullptr, nullptr), SQLITE_OK);
         }},
        // Whole files without an id, as an earlier build wrote them: replaced
        // by the next build, as any file another put in place.
        {"a whole domain file of an earlier build (no id)", without_id},
        {"a domain's table without rows (no id)",
         [](fs::path const& dom) {
             fs::remove(dom);
             ASSERT_TRUE(ser::create_cbf_table(ser::open_file(dom).get()));
         }},
        {"row deleted",
         [](fs::path const& dom) { ser::delete_binary_data(ser::open_file(dom).get(), "uniq_concept_map"); }},
        {"encoder zeroed",
         [](fs::path const& dom) {
             auto const db = ser::open_file(dom);
             ser::store_binary_data(db.get(), "token_encoder", "", "\0", 1);
         }},
        {"concept map emptied to {}",
         [](fs::path const& dom) {
             ser::store_binary_data(ser::open_file(dom).get(), "uniq_concept_map", "", "{}", 2);
         }},
        {"lexicon deleted",
         [](fs::path const& dom) { ser::delete_binary_data(ser::open_file(dom).get(), "entities_literal"); }},
        {"rule rows deleted",
         [](fs::path const& dom) { ser::delete_binary_data_like(ser::open_file(dom).get(), "rule\\_%", '\\'); }},
        {"concept ids exchanged",
         [](fs::path const& dom) { exchange_concept_ids(ser::open_file(dom).get(), "Aa", "Bb"); }},
    };
    // A load refused fails its row only: the next rows are checked too.
    auto const loads = [](nox::DomainFacade& facade, std::string const& folder) -> ::testing::AssertionResult {
        try {
            if (nox::load_domain(facade, {}, folder)) {
                return ::testing::AssertionSuccess();
            }
            return ::testing::AssertionFailure() << "no domain file";
        } catch (std::exception const& error) {
            return ::testing::AssertionFailure() << error.what();
        }
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        DomainSources sources;
        sources.add("rules.qel", "lexicon:{ a } = Aa;\nrule:{ <\"b\"> } = Bb;\n");
        std::string const folder = sources.folder().string();
        nox::DomainFacade first(folder);
        ::testing::AssertionResult const first_loaded = loads(first, folder);
        EXPECT_TRUE(first_loaded);
        if (!first_loaded) {
            continue;
        }
        auto const before = velmor_test::pair_stamps(sources.folder());
        std::optional<velmor_test::SlowCopy> copy;
        if (c.copied != nullptr) {
            fs::path const file = sources.folder() / c.copied;
            std::string bytes = bytes_of(file);
            std::size_t const at_once = std::min(c.at_once, bytes.size() / 2);
            copy.emplace(file, std::move(bytes), at_once, copy_stalls_for);
        } else {
            c.damage(sources.folder() / "domain.dom");
        }
        compilations = 0;
        nox::compiler::set_file_step_hook(&count_compilations);
        nox::DomainFacade again(folder);
        ::testing::AssertionResult const loaded = loads(again, folder);
        nox::compiler::set_file_step_hook(nullptr);
        copy.reset();
        EXPECT_TRUE(loaded);
        if (!loaded) {
            continue;
        }
        auto const rebuilt = velmor_test::pair_stamps(sources.folder());
        if (c.copied != nullptr) {
            EXPECT_EQ(compilations, 1) << "a load of the pair the copy keeps compiles once";
            ASSERT_TRUE(before[0] && before[1] && rebuilt[0] && rebuilt[1]);
            EXPECT_EQ(rebuilt[0]->inode, before[0]->inode) << "a pair put in place beside the current one";
            EXPECT_EQ(rebuilt[1]->inode, before[1]->inode) << "a pair put in place beside the current one";
        } else {
            EXPECT_LE(compilations, 2) << "compiled again in full more than once";
        }
        {
            nox::DomainFacade current(folder);
            EXPECT_TRUE(loads(current, folder));
            EXPECT_EQ(nox::count_rule(current), 1);
        }
        EXPECT_TRUE(velmor_test::pair_stamps(sources.folder()) == rebuilt)
            << "a load of the rebuilt pair writes nothing";
        EXPECT_EQ(again.lexicons.size(), 1U);
        EXPECT_EQ(nox::count_rule(again), 1);
        if (again.encoder == nullptr) {
            ADD_FAILURE() << "no encoder";
            continue;
        }
        EXPECT_NE(again.encoder->network(), nullptr);
        // The rule makes its own concept, as the sources say.
        for (auto const& [cluster, collection] : again.collections) {
            for (auto const& rule : collection.rules) {
                auto const id = static_cast<std::uint32_t>(std::stoul(rule->attribute("captures")));
                EXPECT_EQ(again.id_to_concept.at(id), "Bb");
            }
        }
    }
}

// A damaged, truncated, old or foreign file never loads: each read failure
// names the file (and the row).
TEST(DomainLoader, DamagedFilesFailNamingFileAndRow)
{
    CompiledSource const domain("lexicon:{ paris } = City;\nrule:{ <\"a\"> <\"b\"> } = AB;\n");
    auto const db = domain.sources.open();
    std::string rule_row;
    ser::foreach_rule(
        db,
        [&](ser::RuleRow const& row) {
            rule_row = std::get<0>(row);
            return true;
        },
        "rule\\_%", '\\');
    ASSERT_FALSE(rule_row.empty());
    std::string const bitset_row = "bitset_" + rule_row.substr(5);

    struct Case {
        char const* title;
        std::function<void(sqlite3*)> damage;
        std::string row;
    };
    auto const set_data = [](sqlite3* handle, std::string const& key, std::string const& data) {
        auto const row = ser::get_binary_data(handle, key);
        ser::store_binary_data(handle, key, row.first, data.data(), data.size());
    };
    auto const set_null = [](sqlite3* handle, std::string const& key) {
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(handle, "UPDATE FILES SET DATA = NULL WHERE URI = ?1;", -1, &statement, nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
    };
    Case const cases[] = {
        {"bitset row deleted", [&](sqlite3* h) { ser::delete_binary_data(h, bitset_row); }, rule_row},
        {"rule data emptied", [&](sqlite3* h) { set_data(h, rule_row, ""); }, rule_row},
        {"lexicon cut",
         [&](sqlite3* h) {
             auto const row = ser::get_binary_data(h, "entities_literal");
             set_data(h, "entities_literal",
                      std::string(row.second.begin(), row.second.begin() + row.second.size() / 2));
         },
         "entities_literal"},
        {"concept map no JSON", [&](sqlite3* h) { set_data(h, "uniq_concept_map", "{["); }, "uniq_concept_map"},
        // The rules need the token encoder: without it every rule is off.
        {"encoder one zero byte", [&](sqlite3* h) { set_data(h, "token_encoder", std::string(1, '\0')); },
         "token_encoder"},
        {"encoder emptied", [&](sqlite3* h) { set_data(h, "token_encoder", ""); }, "token_encoder"},
        {"encoder null", [&](sqlite3* h) { set_null(h, "token_encoder"); }, "token_encoder"},
        {"encoder cut",
         [&](sqlite3* h) {
             auto const row = ser::get_binary_data(h, "token_encoder");
             set_data(h, "token_encoder", std::string(row.second.begin(), row.second.begin() + row.second.size() / 2));
         },
         "token_encoder"},
        {"encoder deleted", [&](sqlite3* h) { ser::delete_binary_data(h, "token_encoder"); }, "token_encoder"},
        // Every compilation writes the id tables.
        {"concept map deleted", [&](sqlite3* h) { ser::delete_binary_data(h, "uniq_concept_map"); },
         "uniq_concept_map"},
        {"concept map emptied", [&](sqlite3* h) { set_data(h, "uniq_concept_map", ""); }, "uniq_concept_map"},
        {"capture map deleted", [&](sqlite3* h) { ser::delete_binary_data(h, "uniq_capture_map"); },
         "uniq_capture_map"},
        {"capture map null", [&](sqlite3* h) { set_null(h, "uniq_capture_map"); }, "uniq_capture_map"},
        // Rows that each read well but disagree: the rules or lexicon entries
        // they would lose.
        {"concept map empty object", [&](sqlite3* h) { set_data(h, "uniq_concept_map", "{}"); }, "uniq_concept_map"},
        {"capture map empty object", [&](sqlite3* h) { set_data(h, "uniq_capture_map", "{}"); }, "uniq_capture_map"},
        {"lexicon deleted", [&](sqlite3* h) { ser::delete_binary_data(h, "entities_literal"); }, "entities_literal"},
        {"rule rows deleted", [&](sqlite3* h) { ser::delete_binary_data_like(h, "rule\\_%", '\\'); }, rule_row},
        {"token map no JSON", [&](sqlite3* h) { set_data(h, "uniq_token_map", "{["); }, "uniq_token_map"},
        // Each name still has an id and every capture its name, but the rule
        // would make the lexicon's concept.
        {"concept ids exchanged", [&](sqlite3* h) { exchange_concept_ids(h, "AB", "City"); }, "uniq_concept_map"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        velmor_test::TempDir dir;
        fs::path const copy = dir.path() / "copy.dom";
        fs::copy_file(domain.dom(), copy);
        c.damage(ser::open_file(copy).get());
        nox::DomainFacade facade("copy");
        std::string const message = velmor_test::exception_text([&] { nox::load_domain(facade, {}, copy.string()); });
        EXPECT_THAT(message, ::testing::StartsWith("Cannot load domain file \"" + copy.string() + "\""));
        EXPECT_THAT(message, ::testing::HasSubstr("row \"" + c.row + "\""));
        // Named once.
        EXPECT_EQ(message.find(copy.string()), message.rfind(copy.string())) << message;
    }

    velmor_test::TempDir dir;
    // A file of the version row alone is no domain.
    fs::path const version_only = dir.path() / "version_only.dom";
    {
        auto const db = ser::open_file(version_only);
        ASSERT_TRUE(ser::create_cbf_table(db.get()));
        ser::store_binary_data(db.get(), "sdk_version", "", "3.1.2", 5);
    }
    nox::DomainFacade lone("lone");
    EXPECT_THAT(velmor_test::exception_text([&] { nox::load_domain(lone, {}, version_only.string()); }),
                ::testing::StartsWith("Cannot load domain file \"" + version_only.string() + "\", row \""));

    fs::path const versionless = dir.path() / "versionless.dom";
    fs::copy_file(domain.dom(), versionless);
    ser::delete_binary_data(ser::open_file(versionless).get(), "sdk_version");
    nox::DomainFacade facade("v");
    EXPECT_EQ(velmor_test::exception_text([&] { nox::load_domain(facade, {}, versionless.string()); }),
              "Corrupt Domain file, Could not find version nr. \"" + versionless.string() + "\"");

    std::ifstream in(domain.dom(), std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::mt19937 random(3);
    std::string noise(8192, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    // A whole database without the table of a domain.
    fs::path const other = dir.path() / "other.db";
    {
        auto const db = ser::open_file(other);
        ASSERT_EQ(sqlite3_exec(db.get(), "CREATE TABLE t (x);", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    std::ifstream other_in(other, std::ios::binary);
    std::string const other_bytes((std::istreambuf_iterator<char>(other_in)), std::istreambuf_iterator<char>());
    // A file still empty or cut short after the loader's waits (a copy
    // stalled, a full disk) is said to be so; only a whole database lacks a
    // table.
    std::string const cut = "it is cut short or still being written";
    struct File {
        char const* name;
        std::string content;
        std::string says; // after "Cannot load domain file "<file>""; empty: anything naming the file
    };
    File const files[] = {
        {"truncated.dom", bytes.substr(0, bytes.size() / 3),
         ": " + cut + " (it ends after " + std::to_string(bytes.size() / 3) + " bytes)"},
        {"header only.dom", bytes.substr(0, 100), ": " + cut + " (it ends after 100 bytes)"},
        {"first byte.dom", bytes.substr(0, 1), ": " + cut + " (it ends after 1 byte)"},
        {"empty.dom", "", ": " + cut + " (it is empty)"},
        {"no FILES table.dom", other_bytes, ": no domain (it has no FILES table)"},
        {"random.dom", noise, ""},
        {"text.dom", "this is no domain\n", ""},
    };
    for (File const& f : files) {
        SCOPED_TRACE(f.name);
        fs::path const file = dir.write(f.name, f.content);
        nox::DomainFacade bad(f.name);
        std::string const message = velmor_test::exception_text([&] { nox::load_domain(bad, {}, file.string()); });
        EXPECT_THAT(message, ::testing::HasSubstr(file.string()));
        if (!f.says.empty()) {
            EXPECT_EQ(message, "Cannot load domain file \"" + file.string() + "\"" + f.says);
        } else {
            EXPECT_THAT(message, ::testing::Not(::testing::HasSubstr(cut)));
        }
    }
}

// A file caught halfway through a copy that ends at the load's second read:
// where others may write it, the load reads it again a while later and
// answers the whole file; where nobody does (a file the caller wrote and
// owns), the cut file is damaged at once, after one read.
TEST(DomainLoader, ACutFileIsWaitedForOnlyWhereOthersMayWriteIt)
{
    CompiledSource const domain("lexicon:{ paris } = City;\nrule:{ <\"a\"> <\"b\"> } = AB;\n");
    for (auto const writers : {nox::DomainFileWriters::others, nox::DomainFileWriters::none}) {
        bool const others = writers == nox::DomainFileWriters::others;
        SCOPED_TRACE(others ? "others may write it" : "nobody writes it");
        velmor_test::TempDir dir;
        fs::path const file = dir.path() / "copy.dom";
        fs::copy_file(domain.dom(), file);
        velmor_test::CopyInProgress const copy(file, 2);
        nox::DomainFacade facade("copy");
        if (others) {
            ASSERT_TRUE(nox::load_domain(facade, {}, file.string(), writers));
            EXPECT_EQ(nox::count_rule(facade), 1);
            EXPECT_EQ(facade.lexicons.size(), 1U);
            EXPECT_GT(copy.reads(), 2);
        } else {
            EXPECT_THAT(velmor_test::exception_text([&] { nox::load_domain(facade, {}, file.string(), writers); }),
                        ::testing::StartsWith("Cannot load domain file \"" + file.string() + "\""));
            EXPECT_EQ(copy.reads(), 1);
        }
    }
}

// A rule that cannot be made names its row apart from the reason; the file
// is the loader's to name, once and as given, not the database's own
// spelling of it.
TEST(DomainLoader, RuleRowErrorsLeaveTheFileToTheLoader)
{
    CompiledSource const domain("rule:{ <\"a\"> <\"b\"> } = AB;\n");
    velmor_test::TempDir dir;
    fs::path const copy = dir.path() / "copy.dom";
    fs::copy_file(domain.dom(), copy);
    auto const db = ser::open_file(copy);
    ASSERT_TRUE(ser::delete_binary_data_like(db.get(), "bitset\\_%", '\\'));
    nox::DomainFacade facade("copy");
    try {
        nox::load_rules(facade, db);
        ADD_FAILURE() << "no exception";
    } catch (nox::RuleRowError const& error) {
        EXPECT_THAT(error.row(), ::testing::StartsWith("rule_"));
        EXPECT_THAT(error.reason(), ::testing::Not(::testing::HasSubstr("copy.dom"))) << error.reason();
    }
}
