// Incremental builds of a small domain through build_domain and the real
// grammars, step by step: after each edit the domain must hold what a full
// build of the same sources holds (rule id texts with the source index and
// chain markers masked, in the order the loader runs them, the lexicon
// networks' paths, the concept definitions and "lexicon_info"), while the id
// maps keep every id they had.

#include "compiler/builder/json_tables.hpp"
#include "compiler/driver/build_record.hpp"
#include "compiler/driver/compile_driver.hpp"
#include "compiler/driver/file_guard.hpp"
#include "compiler/driver/lexicon_change_detector.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/network_rows.hpp"
#include "core-afst/src/object_rows.hpp"
#include "foundation/file_stamp.hpp"
#include "foundation/logger.hpp"
#include "foundation/options.hpp"
#include "runtime/rule_ids.hpp"

#include "support/compiled_domain.hpp"
#include "support/log_capture.hpp"
#include "support/network_paths.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
namespace ser = nox::afst::serialization;
using namespace nox::compiler;
using nlohmann::json;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using velmor_test::TempDir;

namespace {

constexpr char first_a[] = R"(on Person :{ scope="sentence" };
rule:{ <"john"> <"smith"> } = Person;
lexicon:{
  paris,
  london : capital
} = City;
)";

constexpr char first_b[] = R"(on Place :{ scope="sentence" };
namespace places {
rule:{ <"in"> <"paris"> } = Place;
}
chain [
rule:{ <"mr"> <"jones"> } = Person;
rule:{ <"mrs"> <"jones"> } = Person;
]
lexicon:(input="stem"){
  walk,
  run
} = Verb;
)";

constexpr char first_c[] = R"(rule:{ <"new"> <"york"> } = City;
lexicon:{
  rome,
  milan
} = City;
lexicon:{
  italy
} = Land;
)";

std::string bytes_of(fs::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string text_row(std::shared_ptr<sqlite3> const& db, std::string const& key)
{
    auto const row = ser::get_binary_data(db.get(), key);
    return std::string(row.second.begin(), row.second.end());
}

// The names in the schema: a domain file and its companion hold the table
// FILES and its indexes only.
std::set<std::string> schema_of(sqlite3* db)
{
    std::set<std::string> names;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master", -1, &statement, nullptr), SQLITE_OK);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        names.insert(reinterpret_cast<char const*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    return names;
}

// What a full build and an incremental build of the same sources must agree
// on, and the id maps.
struct DomainView {
    std::multiset<std::string> rules;
    // The rule rows (masked) in the order the loader runs them.
    std::vector<std::string> order;
    std::map<std::string, velmor_test::PathSet> lexicons;
    std::string definitions;
    std::string lexicon_info;
    std::map<std::string, Id2Info> ids;
};

DomainView view_of(fs::path const& dom)
{
    static std::regex const index(R"(\$MCF:[0-9a-f]+_)");
    static std::regex const chain(R"(\$GRUUID:[0-9a-f-]+_)");
    auto const mask = [](std::string const& key) {
        return std::regex_replace(std::regex_replace(key, index, "$$MCF:#_"), chain, "$$GRUUID:#_");
    };
    DomainView view;
    auto const db = ser::open_file(dom);
    for (auto const& key : velmor_test::row_keys(db)) {
        if (key.rfind("rule_", 0) == 0 || key.rfind("bitset_", 0) == 0) {
            view.rules.insert(mask(key));
            if (key.rfind("rule_", 0) == 0) {
                view.order.push_back(key);
            }
        } else if (key.rfind("entities_", 0) == 0) {
            auto const network = ser::get_fsm(db, key);
            EXPECT_TRUE(network) << key;
            if (network) {
                view.lexicons[key] = velmor_test::network_paths(*network, 40);
            }
        }
    }
    std::stable_sort(view.order.begin(), view.order.end(), nox::rule_id_before);
    for (auto& key : view.order) {
        key = mask(key);
    }
    view.definitions = text_row(db, "uniq_concept_definitions");
    view.lexicon_info = text_row(db, "lexicon_info");
    for (auto const* map : {"uniq_token_map", "uniq_concept_map", "uniq_capture_map"}) {
        view.ids[map] = ser::get_object<Id2Info>(db, map);
    }
    return view;
}

class IncrementalScenarioTest : public ::testing::TestWithParam<char const*> {
protected:
    void SetUp() override
    {
        write("a.qel", first_a);
        write("b.qel", first_b);
        write("c.qel", first_c);
        auto const answer = compile();
        ASSERT_EQ(answer["return"], true) << answer.dump();
        expect_like_a_full_build();
        settle();
    }

    json compile(json options = json::object())
    {
        options["domains"] = dir.path().string();
        options["threads"] = GetParam();
        return json::parse(build_domain(options.dump()));
    }

    // A source written now is newer than the output; `settle` makes every
    // source older than the output again, whatever the clock's resolution.
    void write(std::string const& name, std::string const& text)
    {
        dir.write(name, text);
        fs::last_write_time(dir.path() / name, fs::file_time_type::clock::now() + std::chrono::hours(1));
    }
    void settle()
    {
        auto const now = fs::file_time_type::clock::now();
        for (auto const& entry : fs::directory_iterator(dir.path())) {
            bool const output = entry.path() == dom || entry.path() == companion_path(dom);
            fs::last_write_time(entry.path(), output ? now : now - std::chrono::hours(2));
        }
        before = view_of(dom);
    }

    // The sources of the folder, in name order.
    std::string sources() const
    {
        std::set<std::string> names;
        for (auto const& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().extension() == ".qel") {
                names.insert(fs::canonical(entry.path()).string());
            }
        }
        std::string list;
        for (auto const& name : names) {
            list += (list.empty() ? "" : ",") + name;
        }
        return list;
    }

    void expect_like_a_full_build()
    {
        auto const oracle = oracle_dir.path() / "domain.dom";
        auto const answer = json::parse(build_domain(
            json{{"input_files", sources()}, {"output_file", oracle.string()}, {"force", "true"}, {"threads", "1"}}
                .dump()));
        ASSERT_EQ(answer["return"], true) << answer.dump();
        auto const full = view_of(oracle);
        auto const built = view_of(dom);
        EXPECT_EQ(built.rules, full.rules);
        EXPECT_EQ(built.order, full.order);
        EXPECT_EQ(built.lexicons, full.lexicons);
        EXPECT_EQ(built.definitions, full.definitions);
        EXPECT_EQ(built.lexicon_info, full.lexicon_info);
        // Every name a full build registers is there; ids never change.
        for (auto const& [map, ids] : full.ids) {
            for (auto const& [name, id] : ids) {
                EXPECT_TRUE(built.ids.at(map).count(name)) << map << " " << name;
            }
            for (auto const& [name, id] : before.ids[map]) {
                EXPECT_EQ(built.ids.at(map).at(name).id, id.id) << map << " " << name;
            }
        }
        expect_only_domain_rows();
    }

    void expect_only_domain_rows()
    {
        auto const db = ser::open_file(dom);
        auto const inc = ser::open_file(companion_path(dom));
        for (auto* handle : {db.get(), inc.get()}) {
            auto const schema = schema_of(handle);
            EXPECT_TRUE(schema.count("FILES") && schema.count("files_idx"));
            for (auto const& name : schema) {
                EXPECT_TRUE(name == "FILES" || name == "files_idx" || name.rfind("sqlite_autoindex_FILES", 0) == 0)
                    << name;
            }
        }
        for (auto const& key : velmor_test::row_keys(db)) {
            static std::regex const row(R"((rule_|bitset_|entities_).*|sdk_version|lexicon_info|token_encoder|)"
                                        R"(uniq_(token|concept|capture)_map|uniq_concept_definitions|build_id)");
            EXPECT_TRUE(std::regex_match(key, row)) << key;
        }
        for (auto const& key : velmor_test::row_keys(inc)) {
            EXPECT_TRUE(key == "uniq_id_2_filename_map" || key == "uniq_build_record" ||
                        key.rfind(lexicon_hash_key, 0) == 0)
                << key;
        }
        EXPECT_TRUE(fs::is_empty(tmp.path()));
    }

    // Compiles, expects success and what a full build gives, and settles.
    void step(char const* what, json options = json::object())
    {
        SCOPED_TRACE(what);
        auto const answer = compile(std::move(options));
        ASSERT_EQ(answer["return"], true) << answer.dump();
        expect_like_a_full_build();
        settle();
    }

    // A source that arrives with an old time, as `mv`, `cp -p` or an
    // unpacked archive leave it: older than the output.
    void write_back_dated(std::string const& name, std::string const& text)
    {
        dir.write(name, text);
        fs::last_write_time(dir.path() / name, fs::file_time_type::clock::now() - std::chrono::hours(24));
    }

    // What a forced build of earlier versions left: a companion without any
    // lexicon numbers.
    void drop_lexicon_rows()
    {
        auto const inc = ser::open_file(companion_path(dom));
        ASSERT_TRUE(ser::delete_binary_data_like(inc.get(), ser::like_literal(lexicon_hash_key) + "%", '\\'));
        ASSERT_EQ(hash_row("a.qel"), "");
    }

    std::string hash_row(std::string const& name)
    {
        return text_row(ser::open_file(companion_path(dom)),
                        lexicon_hash_key + fs::canonical(dir.path() / name).string());
    }

    TempDir dir;
    TempDir tmp;
    // The full builds to compare with (a forced build starts afresh).
    TempDir oracle_dir;
    velmor_test::ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
    fs::path dom = dir.path() / "domain.dom";
    DomainView before;

    // A build of the folder as it is answers the domain in place and writes
    // nothing.
    void expect_nothing_rewritten();
};

// Nothing to rebuild: the build writes nothing at all. The domain file and its
// companion stay as they were, to the byte and the time (backups, file
// watchers and shared folders see no change), and it answers the id of the
// domain file in place.
TEST_P(IncrementalScenarioTest, NothingChangedLeavesTheOutputAsItWas)
{
    // A pair as an earlier forced build left it, without lexicon numbers,
    // is left alike: only a build with something to do rebuilds lexicons.
    for (bool const without_lexicon_rows : {false, true}) {
        SCOPED_TRACE(without_lexicon_rows ? "without lexicon rows" : "as built");
        if (without_lexicon_rows) {
            drop_lexicon_rows();
        }
        expect_nothing_rewritten();
    }
}

void IncrementalScenarioTest::expect_nothing_rewritten()
{
    auto const stamps = [&] {
        std::vector<std::optional<nox::FileStamp>> stamps;
        for (auto const& file : {dom, companion_path(dom)}) {
            stamps.push_back(nox::regular_file_stamp(file));
        }
        return stamps;
    };
    auto const entries = [&] { return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()); };
    auto const entries_before = entries();
    auto const dom_bytes = bytes_of(dom);
    auto const inc_bytes = bytes_of(companion_path(dom));
    auto const stamps_before = stamps();
    auto const record = nox::compiler::read_build_record(companion_path(dom).string());
    ASSERT_TRUE(record);
    velmor_test::LogCapture log(nox::wlog::compiler_logger_id, nox::wlog::debug);
    auto const options = std::make_shared<nox::Options>();
    options->add("domains", dir.path().string());
    options->add("threads", GetParam());
    EXPECT_EQ(json::parse(nox::compiler::build_domain_(options)), (json{{"return", true}, {"sink", json::object()}}));
    EXPECT_THAT(log.texts(nox::wlog::debug), Contains("Nothing to update"));
    EXPECT_EQ(options->get(nox::compiler::output_build_id_option, ""), record->domain);
    EXPECT_EQ(bytes_of(dom), dom_bytes);
    EXPECT_EQ(bytes_of(companion_path(dom)), inc_bytes);
    EXPECT_EQ(stamps(), stamps_before) << "the pair in place was rewritten";
    EXPECT_TRUE(fs::is_empty(tmp.path()));
    EXPECT_EQ(entries(), entries_before) << "no work file is left beside the output";
}

TEST_P(IncrementalScenarioTest, EachEditGivesWhatAFullBuildGives)
{
    std::string a = first_a;
    std::string b = first_b;
    std::string c = first_c;
    auto const edit = [&](std::string& text, std::string const& from, std::string const& to) {
        auto const at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    auto const step = [&](char const* what) {
        SCOPED_TRACE(what);
        auto const answer = compile();
        ASSERT_EQ(answer["return"], true) << answer.dump();
        expect_like_a_full_build();
        settle();
    };

    // A rule of the second source: its rows keep the source's prefix and the
    // old rule goes; the first source's rows stay.
    edit(b, R"(<"mrs"> <"jones">)", R"(<"mrs"> <"brown">)");
    write("b.qel", b);
    step("rule edit");
    {
        auto const db = ser::open_file(dom);
        std::size_t of_b = 0;
        for (auto const& key : velmor_test::row_keys(db)) {
            if (key.find("$MCF:") != std::string::npos && key.find("_b.qel__l") != std::string::npos) {
                EXPECT_NE(key.find("$MCF:1_b.qel__l"), std::string::npos) << key;
                ++of_b;
            }
        }
        EXPECT_EQ(of_b, 6U);
    }

    // One entry.
    edit(c, "milan", "turin");
    write("c.qel", c);
    step("entry edit");

    // An entry moved between two lexicons of one type.
    edit(c, "  rome,\n", "");
    edit(c, "  italy\n", "  italy,\n  rome\n");
    write("c.qel", c);
    step("entry moved");

    // A source sorting between two others, and one after them.
    write("ab.qel", R"(on Person :{ scope="sentence", attributes=@(kind="human") };
rule:{ <"dr"> <"who"> } = Person;
lexicon:(input="lemma"){
  go
} = Verb;
)");
    write("d.qel", R"(on Place :{ scope="paragraph" };
)");
    auto const answer = compile();
    // The definitions conflict now: the build fails and changes nothing.
    EXPECT_EQ(answer["return"], false);
    EXPECT_THAT(answer.dump(), HasSubstr("multiple different scope definitions"));
    fs::remove(dir.path() / "d.qel");
    step("source added");

    // A source removed: its rules, its stem lexicon and its hash row go.
    fs::remove(dir.path() / "b.qel");
    step("source removed");
    EXPECT_EQ(view_of(dom).lexicons.count("entities_stem"), 0U);
    EXPECT_EQ(hash_row("a.qel").empty(), false);
    for (auto const& key : velmor_test::row_keys(ser::open_file(companion_path(dom)))) {
        EXPECT_EQ(key.find("/b.qel"), std::string::npos) << key;
    }

    // An "on" statement changed.
    edit(a, R"(on Person :{ scope="sentence" };)",
         R"(on Person, Company :{ scope="sentence", attributes=@(rank="1") };)");
    write("a.qel", a);
    step("definition changed");

    // A type emptied: the lemma lexicon of ab.qel removed.
    write("ab.qel", R"(on Person :{ scope="sentence", attributes=@(kind="human") };
rule:{ <"dr"> <"who"> } = Person;
)");
    step("type emptied");
    EXPECT_EQ(view_of(dom).lexicons.count("entities_lemma"), 0U);
    EXPECT_EQ(json::parse(view_of(dom).lexicon_info).count("lemma"), 0U);

    // Every lexicon gone: no lexicon row and no "lexicon_info".
    write("a.qel", R"(rule:{ <"john"> <"smith"> } = Person;)");
    write("c.qel", R"(rule:{ <"new"> <"york"> } = City;)");
    step("lexicons gone");
    EXPECT_TRUE(view_of(dom).lexicons.empty());
    EXPECT_EQ(view_of(dom).lexicon_info, "");
}

// Sources added and removed between two builds: the rules run in the order
// of a full build of the same sources, whether the added source sorts after
// the others, before them or among seventeen (whose indexes take one and two
// hexadecimal digits). Where that order is the earlier one, the other
// sources' rule rows stay as they were.
TEST_P(IncrementalScenarioTest, AddedSourcesRunInTheOrderOfAFullBuild)
{
    auto const name = [](int i) { return std::string(i < 10 ? "s0" : "s") + std::to_string(i) + ".qel"; };
    auto const dog = [](std::string const& concept_name) { return "rule:{ <\"dog\"> } = " + concept_name + ";\n"; };
    struct Case {
        char const* what;
        int sources; // name(0) ... holding dog("P0") ...
        std::vector<std::string> removed;
        std::vector<std::pair<std::string, std::string>> added;
        bool rows_stay;
    };
    Case const cases[] = {
        {"one removed, one added after the rest",
         6,
         {"s01.qel"},
         {{"s09.qel", "rule:{ <\"dog\"> } = qel::delete@(concept=\"P3\");\n"}},
         true},
        {"one added after the rest", 3, {}, {{"s03.qel", dog("P3")}}, true},
        {"one added before the rest", 3, {}, {{"a.qel", dog("Pa")}}, false},
        {"one added among seventeen", 17, {}, {{"s05a.qel", dog("P5a")}}, false},
        {"one removed from seventeen, one added after them", 17, {"s03.qel"}, {{"s17.qel", dog("P17")}}, true},
    };
    auto const rule_keys = [&] {
        std::set<std::string> keys;
        for (auto const& key : velmor_test::row_keys(ser::open_file(dom))) {
            if (key.rfind("rule_", 0) == 0) {
                keys.insert(key);
            }
        }
        return keys;
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto const& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().extension() == ".qel") {
                fs::remove(entry.path());
            }
        }
        for (int i = 0; i < c.sources; ++i) {
            write(name(i), dog("P" + std::to_string(i)));
        }
        auto const answer = compile({{"force", "true"}});
        ASSERT_EQ(answer["return"], true) << answer.dump();
        settle();
        auto const earlier = rule_keys();
        for (auto const& removed : c.removed) {
            fs::remove(dir.path() / removed);
        }
        for (auto const& [file, text] : c.added) {
            write(file, text);
        }
        step("edited");
        auto const now = rule_keys();
        std::size_t stayed = 0;
        for (auto const& key : earlier) {
            stayed += now.count(key);
        }
        if (c.rows_stay) {
            EXPECT_EQ(stayed, earlier.size() - c.removed.size());
        }
    }
}

TEST_P(IncrementalScenarioTest, FailingBuildLeavesBothFilesAsTheyWere)
{
    auto const dom_bytes = bytes_of(dom);
    auto const inc_bytes = bytes_of(companion_path(dom));
    write("b.qel", "rule:{ <\"a\" };\n");
    auto const answer = compile();
    EXPECT_EQ(answer["return"], false);
    EXPECT_EQ(bytes_of(dom), dom_bytes);
    EXPECT_EQ(bytes_of(companion_path(dom)), inc_bytes);
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST_P(IncrementalScenarioTest, UnreadableEarlierRowsFailOrRebuildInFullWithRetry)
{
    struct Case {
        char const* what;
        bool companion;
        char const* key;
        std::string data;
    };
    int n = 0;
    for (auto const& test : std::vector<Case>{{"bad JSON", false, "uniq_token_map", "{bad"},
                                              {"damaged network", false, "token_encoder", "no network"},
                                              {"bad hash row", true, "uniq_lexicon_hash", "[1]"},
                                              {"bad lexicon_info", false, "lexicon_info", "[]"}}) {
        SCOPED_TRACE(test.what);
        std::string key = test.key;
        if (test.companion) {
            key += fs::canonical(dir.path() / "a.qel").string();
        }
        {
            auto const db = ser::open_file(test.companion ? companion_path(dom) : dom);
            ser::store_binary_data(db.get(), key, "", test.data.data(), test.data.size());
        }
        // A lexicon changes, so every row is read.
        write("a.qel", std::string(first_a) + "lexicon:{ oslo" + std::to_string(++n) + " } = City;\n");
        auto const dom_bytes = bytes_of(dom);
        EXPECT_ANY_THROW(compile());
        EXPECT_EQ(bytes_of(dom), dom_bytes);
        EXPECT_TRUE(fs::is_empty(tmp.path()));
        auto const answer = compile({{"retry", "true"}});
        ASSERT_EQ(answer["return"], true) << answer.dump();
        before = DomainView{};
        expect_like_a_full_build();
        settle();
    }
}

TEST_P(IncrementalScenarioTest, CompanionWithoutItsDomainIsBuiltInFull)
{
    fs::remove(dom);
    auto const answer = compile();
    ASSERT_EQ(answer["return"], true) << answer.dump();
    before = DomainView{};
    expect_like_a_full_build();
}

TEST_P(IncrementalScenarioTest, DomainWithoutItsCompanionIsBuiltInFull)
{
    // The companion holds the sources' rule prefixes: without it, an
    // incremental build could not find the changed source's old rules.
    fs::remove(companion_path(dom));
    write("b.qel", std::string(first_b) + "rule:{ <\"dr\"> <\"no\"> } = Person;\n");
    auto const answer = compile();
    ASSERT_EQ(answer["return"], true) << answer.dump();
    before = DomainView{};
    expect_like_a_full_build();
}

// Whatever damage the pair met, the build that starts afresh from the sources
// (by itself, or forced as a load forces it when the domain file it left
// still holds no domain) writes a companion the next incremental build can
// rely on: a source removed, or a lexicon statement dropped from one, then
// gives what a full build gives.
TEST_P(IncrementalScenarioTest, AnEditAfterAnyDamageGivesWhatAFullBuildGives)
{
    auto const companion = companion_path(dom);
    struct Damage {
        char const* what;
        std::function<void()> make;
    };
    Damage const damages[] = {
        {"domain file emptied", [&] { fs::resize_file(dom, 0); }},
        {"domain file cut to one byte", [&] { fs::resize_file(dom, 1); }},
        {"domain file cut at half", [&] { fs::resize_file(dom, fs::file_size(dom) / 2); }},
        {"a database without the domain's tables",
         [&] {
             fs::remove(dom);
             auto const db = ser::open_file(dom);
             ASSERT_EQ(sqlite3_exec(db.get(), "CREATE TABLE t (x);", nullptr, nullptr, nullptr), SQLITE_OK);
         }},
        {"domain file removed", [&] { fs::remove(dom); }},
        {"companion damaged", [&] { std::ofstream(companion, std::ios::trunc) << "no database\n"; }},
        {"companion removed", [&] { fs::remove(companion); }},
        {"a companion written by an earlier forced build (no lexicon rows)", [&] { drop_lexicon_rows(); }},
    };
    std::string without_stem = first_b;
    without_stem.erase(without_stem.find("lexicon:(input=\"stem\")"));
    struct Edit {
        char const* what;
        std::function<void()> make;
    };
    // b.qel holds the only lexicon of its input type.
    Edit const edits[] = {
        {"a source removed", [&] { fs::remove(dir.path() / "b.qel"); }},
        {"a lexicon statement dropped", [&] { write("b.qel", without_stem); }},
    };
    for (Damage const& damage : damages) {
        for (Edit const& edit : edits) {
            SCOPED_TRACE(std::string(damage.what) + ", then " + edit.what);
            write("b.qel", first_b);
            ASSERT_EQ(compile({{"force", "true"}})["return"], true);
            settle();
            damage.make();
            // As a load: a build that may build in full ("retry"), then a
            // forced one when the domain file is not the one its companion
            // names.
            ASSERT_EQ(compile({{"retry", "true"}})["return"], true);
            auto const id = read_domain_id(dom.string());
            auto const record = read_build_record(companion.string());
            if (!id || !record || *id != record->domain) {
                ASSERT_EQ(compile({{"retry", "true"}, {"force", "true"}})["return"], true);
            }
            settle();
            edit.make();
            step(edit.what);
            // An untouched source's lexicons are known to the next build.
            EXPECT_NE(hash_row("c.qel"), "");
        }
    }
}

// A domain without lexicons rightly stores no lexicon numbers: its builds stay
// incremental and build no lexicon.
TEST_P(IncrementalScenarioTest, ADomainWithoutLexiconsNeedsNoLexiconNumbers)
{
    auto const rules_of = [](std::string text) { return text.erase(text.find("lexicon:")); };
    write("a.qel", rules_of(first_a));
    write("b.qel", rules_of(first_b));
    write("c.qel", rules_of(first_c));
    step("every lexicon removed");
    drop_lexicon_rows();
    settle();
    write("a.qel", rules_of(first_a) + "rule:{ <\"dr\"> <\"no\"> } = Person;\n");
    velmor_test::LogCapture log(nox::wlog::compiler_logger_id, nox::wlog::debug);
    step("a rule added");
    EXPECT_THAT(log.texts(nox::wlog::debug), Contains(HasSubstr("Incremental build:")));
    EXPECT_THAT(log.texts(nox::wlog::debug), Not(Contains(HasSubstr("No lexicon numbers stored"))));
}

TEST_P(IncrementalScenarioTest, SourcesWithOldTimesAreBuiltWhenNewOrChanged)
{
    write_back_dated("d.qel", "rule:{ <\"old\"> <\"town\"> } = City;\nlexicon:{ oslo } = City;\n");
    step("new source with an old time");

    // Its syntax errors are reported, not skipped.
    write_back_dated("e.qel", "rule:{ <\"a\" };\n");
    auto const answer = compile();
    EXPECT_EQ(answer["return"], false);
    EXPECT_TRUE(answer["sink"].contains(fs::canonical(dir.path() / "e.qel").string())) << answer.dump();
    fs::remove(dir.path() / "e.qel");

    // An edit back-dated to before the output.
    write_back_dated("c.qel", std::string(first_c) + "rule:{ <\"la\"> <\"spezia\"> } = City;\n");
    step("changed source with an old time");

    // A source moved out and back in with its old time.
    fs::rename(dir.path() / "d.qel", oracle_dir.path() / "d.qel");
    step("source moved out");
    fs::rename(oracle_dir.path() / "d.qel", dir.path() / "d.qel");
    fs::last_write_time(dir.path() / "d.qel", fs::file_time_type::clock::now() - std::chrono::hours(24));
    step("source moved back");
}

TEST_P(IncrementalScenarioTest, ChangedVariableRebuildsTheSourcesUsingIt)
{
    write("v.qel", "define: WHO = <\"john\">;\n");
    write("w.qel", "rule:{ ${WHO} <\"jones\"> } = Person;\nlexicon:{ ${WHERE} } = City;\n");
    write("x.qel", "define: WHERE = bergen;\n");
    step("variables defined");
    write("v.qel", "define: WHO = <\"jim\">;\n");
    step("rule variable changed");
    write("x.qel", "define: WHERE = tromso;\n");
    step("lexicon variable changed");
}

TEST_P(IncrementalScenarioTest, RetryRebuildsADomainWithVariablesInFull)
{
    write("v.qel", "define: WHO = <\"john\">;\nrule:{ ${WHO} <\"doe\"> } = Person;\n");
    step("variable defined");
    {
        auto const db = ser::open_file(dom);
        std::string const bad = "{bad";
        ser::store_binary_data(db.get(), "uniq_token_map", "", bad.data(), bad.size());
    }
    write("a.qel", std::string(first_a) + "lexicon:{ oslo } = City;\n");
    EXPECT_ANY_THROW(compile());
    before = DomainView{};
    step("retried", {{"retry", "true"}});
}

TEST_P(IncrementalScenarioTest, ChangedOptionsBuildInFull)
{
    write("d.qel", "on Place :{ scope=\"sentence\", attributes=@(camelCase=\"1\") };\n");
    step("key accepted");
    // Nothing changed but the option, which makes the key an error.
    auto const strict = compile({{"strict", "true"}});
    EXPECT_EQ(strict["return"], false) << strict.dump();
    EXPECT_EQ(strict, compile({{"strict", "true"}, {"force", "true"}}));
}

INSTANTIATE_TEST_SUITE_P(Threads, IncrementalScenarioTest, ::testing::Values("1", "3"));

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
