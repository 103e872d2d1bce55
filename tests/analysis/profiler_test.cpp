#include "analysis/profiler.hpp"
#include "compiler/builder/json_tables.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/object_rows.hpp"
#include "document/blackboard.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/domain_interface.hpp"
#include "runtime/domain_loader.hpp"
#include "runtime/rule_interface.hpp"
#include "support/compiled_domain.hpp"
#include "support/document_fixture.hpp"
#include "support/domain_sources.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
namespace ser = nox::afst::serialization;

namespace {

// Gives the profiler a file name of the test's choice; no domain is loaded, and the file need not
// exist.
class FakeDomain : public nox::DomainInterface {
public:
    explicit FakeDomain(std::string file) : file_(std::move(file)) {}
    std::string const& get_sqlite_filename() const override { return file_; }
    std::string const& name() const override { return name_; }

private:
    std::string file_;
    std::string name_ = "dom";
};

// The profiler reads only the ids of the rules.
class FakeRule : public nox::RuleInterface {
public:
    explicit FakeRule(std::string id) : id_(std::move(id)) {}
    std::string const& id() const override { return id_; }
    // The interface returns references, so the empty answer has to be a member that lives as long
    // as the rule.
    std::string const& attribute(std::string const&) const override { return none_; }
    bool is_candidate(nox::Sentence const*) const override { return false; }
    std::shared_ptr<nox::matcher::MatcherInterface> get_matcher() const override { return nullptr; }
    std::shared_ptr<nox::afst::AFst> bitset_fsm() const override { return nullptr; }
    nox::StartLabels const& start_labels() const override { return start_; }

private:
    std::string id_;
    std::string none_;
    nox::StartLabels start_;
};

// Wraps plain ids as a rule collection, the form in which init takes them.
nox::RuleCollectionBase collection(std::vector<std::string> const& ids)
{
    nox::RuleCollectionBase rules("grammar", "", nox::rule_collection_plain);
    for (auto const& id : ids) {
        rules.rules.push_back(std::make_shared<FakeRule>(id));
    }
    return rules;
}

// A sentence holding one concept per location over the token "abc".
struct Covered {
    nox::Sentence sentence{0, 3};
    // The same pointers as in the sentence, kept apart so that a test can hand a single concept to
    // hit.
    std::vector<nox::Concept*> concepts;

    Covered(std::string const& uri, std::vector<std::string> const& locations)
    {
        for (auto const& location : locations) {
            // The trailing underscore is needed because "concept" is a keyword since C++20.
            auto* const concept_ = new nox::Concept(uri, 0, 3);
            // An empty location makes a concept without the "_rule" attribute, that is, one that
            // names no rule.
            if (!location.empty()) {
                concept_->add("_rule", location, nox::ConceptAttributeStoreType::own);
            }
            sentence.annotations.push_back(concept_);
            concepts.push_back(concept_);
        }
        sentence.annotations.push_back(new nox::Token("abc", 0, 3));
        auto* const end = new nox::EndAnnotation(3);
        sentence.annotations.push_back(end);
        // Links both ways: each concept knows its end marker, and the marker lists the concepts
        // that end there. The marker is created last, so the links can only be set after it
        // exists.
        for (auto* concept_ : concepts) {
            concept_->end_marker = end;
            end->add(concept_);
        }
    }
};

// What a profiler that recorded nothing writes: both sections keep their descriptions, with empty
// objects beside them. The last test compares against it as well.
std::string const empty_report =
    R"({"profile":{"matches":{"concept":{},"description":"results of rules that matches the same data."},)"
    R"("rules":{"description":"timing/counts of the different rules,lexicons,api calls,anaphora and )"
    R"(conjecture.","files":{}}}})";

TEST(Profiler, EmptyReport)
{
    nox::profiler::Profiler profiler;
    EXPECT_EQ(profiler.report(), empty_report);
}

TEST(Profiler, Report)
{
    velmor_test::TempDir dir;
    {
        // Writes the companion by hand with a single entry, index "7". The block releases the
        // database before init reads the file.
        auto const db = nox::afst::serialization::open_file((dir.path() / "d.dom_inc").string());
        nox::afst::serialization::create_cbf_table(db.get());
        nox::compiler::StringStringMap files;
        files["7"] = "rules/a.qel";
        nox::afst::serialization::store_object(db, "uniq_id_2_filename_map", files, "");
    }
    // Names "d.dom", which is never created; only "d.dom_inc" beside it exists.
    FakeDomain domain((dir.path() / "d.dom").string());
    // After "MCF:" an id holds the source index, then "__l", the line, '_' and the rest. The ids
    // cover a known index, an index missing from the map, an index with "__l" inside its own text,
    // and a second line of the known file.
    std::string const rule1 = "rule_main_$MCF:7__l12_abc";
    std::string const rule2 = "rule_main_$MCF:9__l3_x";
    std::string const rule3 = "rule_main_$MCF:my__list__l5_y";
    std::string const rule4 = "rule_main_$MCF:7__l2_z";
    nox::profiler::Profiler profiler;
    profiler.init(&domain, collection({rule1, rule2, rule3, rule4}));
    for (int run = 0; run < 3; ++run) {
        profiler.start(rule1);
        profiler.stop(rule1);
    }
    for (int run = 0; run < 2; ++run) {
        profiler.start("lexicon:dom");
        profiler.stop("lexicon:dom");
    }
    // A stop without a start is ignored and must not leave a record, as the count below confirms.
    profiler.stop("never started");
    Covered same("C", {"7:12", "9:3"});
    // Both concepts come from one location, so there is no second rule to report, though the hits
    // still count.
    Covered alone("D", {"7:12", "7:12"});
    // A concept name that starts with '$' appears neither among the matches nor among the hits.
    Covered internal("$x", {"7:12", "9:3"});
    profiler.hit(rule1, same.concepts[0]);
    profiler.hit(rule1, same.concepts[1]);
    profiler.hit(rule1, alone.concepts[0]);
    profiler.hit(rule1, alone.concepts[1]);
    profiler.hit(rule1, internal.concepts[0]);
    profiler.hit(rule1, internal.concepts[1]);
    // Measured times vary from run to run, so the totals are overwritten with fixed numbers. 20.5
    // shows that fractions are kept.
    profiler.records[rule1].total = 30;
    profiler.records[rule2].total = 10;
    profiler.records[rule3].total = 20.5;
    profiler.records[rule4].total = 25;
    profiler.records["lexicon:dom"].total = 40;
    // Looks the key up with count, since operator[] would insert the record whose absence is
    // checked.
    EXPECT_EQ(profiler.records.count("never started"), 0u);

    std::string const expected =
        R"({"profile":{"matches":{"concept":{"C":{"abc":{"rules":[{"file":"rules/a.qel","line":12},)"
        R"({"file":"9:3","line":0}]}}},"description":"results of rules that matches the same data."},)"
        R"("rules":{"description":"timing/counts of the different rules,lexicons,api calls,anaphora and )"
        R"(conjecture.","files":{"9":{"locations":[{"hits":{},"line":3,"nanosec":10.0,"triggered":0}]},)"
        R"("lexicon:dom":{"locations":[{"hits":{},"line":0,"nanosec":40.0,"triggered":2}]},)"
        R"("my__list":{"locations":[{"hits":{},"line":5,"nanosec":20.5,"triggered":0}]},)"
        R"("rules/a.qel":{"locations":[{"hits":{},"line":2,"nanosec":25.0,"triggered":0},)"
        R"({"hits":{"C":{"cnt":2},"D":{"cnt":2}},"line":12,"nanosec":30.0,"triggered":3}]}}}}})";
    EXPECT_EQ(profiler.report(), expected);

    // Clearing drops the records but keeps the file names, so the same domain can be profiled
    // again without another init for the names.
    profiler.clear();
    EXPECT_TRUE(profiler.records.empty());
    EXPECT_EQ(profiler.file_names.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(profiler.report())["profile"]["rules"]["files"], nlohmann::json::object());
}

TEST(Profiler, MissingCompanionIsNotCreated)
{
    velmor_test::TempDir dir;
    FakeDomain domain((dir.path() / "d.dom").string());
    nox::profiler::Profiler profiler;
    // Opening an SQLite database creates a missing file by default, so looking for the names must
    // not leave an empty companion behind. The rule still gets its record.
    profiler.init(&domain, collection({"r"}));
    EXPECT_FALSE(fs::exists(dir.path() / "d.dom_inc"));
    EXPECT_EQ(profiler.records.count("r"), 1u);
    // A domain without a file name has no companion to look for, and init must cope with that.
    FakeDomain unloaded("");
    profiler.init(&unloaded, collection({}));
    EXPECT_TRUE(profiler.file_names.empty());
}

TEST(Profiler, DecodesNames)
{
    nox::profiler::Profiler profiler;
    // Filled by hand in place of init. A key is a bare index, or an index, '_' and the name of the
    // source without its folder.
    profiler.file_names["7"] = "a.qel";
    profiler.file_names["9_x__l1_rule:A{y.qel"] = "d/x__l1_rule:A{y.qel";
    profiler.file_names["a_p;q.qel"] = "d/p;q.qel";
    profiler.file_names["b_q%3A:r.qel"] = "d/q%3A:r.qel";
    // Two domains' sources of one index, whose names the build that left
    // '%' as it is spelt alike.
    profiler.file_names["c_a:b"] = "d1/a:b";
    profiler.file_names["c_a%3Ab"] = "d2/a%3Ab";
    profiler.file_names["d_50%.qel"] = "d/50%.qel";
    struct Case {
        std::string text;
        std::string file;
        std::int64_t line;
        std::string rest;
        // The rule row's "debug_info", as init records it.
        char const* debug_info = "";
    };
    // Decoding goes over the text once. In "b_q%253A%3Ar.qel" the "%25" becomes '%' and the "%3A"
    // becomes ':', which gives the key "b_q%3A:r.qel"; the "%3A" that arises this way is not
    // decoded again. Line digits are read as decimal, so "012" is 12.
    Case const cases[] = {
        {"rule_m_$MCF:7__l12_abc", "a.qel", 12, "abc"},
        {"rule_m_$MCF:8__l12_abc", "8", 12, "abc"},
        {"rule_m_$MCF:my__list__l5_y", "my__list", 5, "y"},
        {"rule_m_$MCF:7__l99999999999999999999999_z", "rule_m_$MCF:7__l99999999999999999999999_z", 0, ""},
        {"lexicon:dom", "lexicon:dom", 0, ""},
        // A source named like an id's line and rule text, its ':' spelt
        // "%3A"; an earlier build's id spelt it as it is.
        {"rule_m_$MCF:9_x__l1_rule%3AA{y.qel__l012_rule:B{x}", "d/x__l1_rule:A{y.qel", 12, "rule:B{x}"},
        {"rule_m_$MCF:9_x__l1_rule%3AA{y.qel__l012_rule:B{<l__l1_rule:l>}", "d/x__l1_rule:A{y.qel", 12,
         "rule:B{<l__l1_rule:l>}"},
        {"rule_m_$MCF:9_x__l1_rule:A{y.qel__l012_rule:B{x}", "d/x__l1_rule:A{y.qel", 12, "rule:B{x}",
         "d/x__l1_rule:A{y.qel:12"},
        {"rule_m_$MCF:9_x__l1_rule:A{y.qel__l012_rule:B{<l__l1_rule:l>}", "d/x__l1_rule:A{y.qel", 12,
         "rule:B{<l__l1_rule:l>}", "d/x__l1_rule:A{y.qel:12"},
        // A ';' of the name cuts the row's "debug_info" there.
        {"rule_m_$MCF:a_p;q.qel__l001_rule:qel::delete{<la_l1_rule:Zedl>}", "d/p;q.qel", 1,
         "rule:qel::delete{<la_l1_rule:Zedl>}", "d/p"},
        // A '%' of the name is spelt "%25"; the build before left it as it
        // is, earlier builds a ':' too.
        {"rule_m_$MCF:b_q%253A%3Ar.qel__l003_rule:C{x}", "d/q%3A:r.qel", 3, "rule:C{x}"},
        {"rule_n_$MCF:b_q%3A%3Ar.qel__l003_rule:C{x}", "d/q%3A:r.qel", 3, "rule:C{x}"},
        {"rule_o_$MCF:b_q%3A%3Ar.qel__l003_rule:C{x}", "d/q%3A:r.qel", 3, "rule:C{x}", "d/q%3A:r.qel:3"},
        {"rule_p_$MCF:b_q%3A:r.qel__l003_rule:C{x}", "d/q%3A:r.qel", 3, "rule:C{x}", "d/q%3A:r.qel:3"},
        {"rule_m_$MCF:d_50%25.qel__l001_rule:E{x}", "d/50%.qel", 1, "rule:E{x}"},
        {"rule_n_$MCF:d_50%.qel__l001_rule:E{x}", "d/50%.qel", 1, "rule:E{x}"},
        {"rule_m_$MCF:c_a%253Ab__l004_rule:D{x}", "d2/a%3Ab", 4, "rule:D{x}"},
        // "a%3Ab" is this build's "a:b", or the build before's "a%3Ab": the
        // row's "debug_info" tells which.
        {"rule_m_$MCF:c_a%3Ab__l004_rule:D{x}", "d1/a:b", 4, "rule:D{x}"},
        {"rule_n_$MCF:c_a%3Ab__l004_rule:D{x}", "d1/a:b", 4, "rule:D{x}", "x/a:b:4"},
        {"rule_o_$MCF:c_a%3Ab__l004_rule:D{x}", "d2/a%3Ab", 4, "rule:D{x}", "x/a%3Ab:4"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        // Only cases with a "debug_info" get a record; the others are decoded from the id alone.
        // The prefixes rule_m, rule_n and rule_o keep otherwise equal ids apart, so the record of
        // one case cannot affect another. In "x/a:b:4" the folder fits neither source, so the name
        // alone decides.
        if (*c.debug_info != '\0') {
            profiler.records[c.text].debug_info = c.debug_info;
        }
        auto const decoded = profiler.parse_rule_id(c.text);
        EXPECT_EQ(decoded.file, c.file);
        EXPECT_EQ(decoded.line, c.line);
        EXPECT_EQ(decoded.rest, c.rest);
    }
    struct Location {
        std::string text;
        std::string file;
        std::int64_t line;
    };
    Location const locations[] = {
        {"7:12", "a.qel", 12},
        {"8:12", "8:12", 0},
        {"x:7:3", "x:7:3", 0},
        {"no colon", "no colon", 0},
    };
    for (auto const& c : locations) {
        SCOPED_TRACE(c.text);
        auto const decoded = profiler.resolve_filename(c.text);
        EXPECT_EQ(decoded.file, c.file);
        EXPECT_EQ(decoded.line, c.line);
    }
}

// `name` with its ':' spelt "%3A" and its '%' "%25", each when asked.
std::string spelt(std::string const& name, bool colon, bool percent)
{
    std::string out;
    for (char const c : name) {
        // Goes by single characters, so the '%' of an inserted "%3A" is not spelt again:
        // "q%3A:r.qel" with both flags becomes "q%253A%3Ar.qel". The last branch builds a
        // std::string to give the branches a common type.
        out += c == ':' && colon ? "%3A" : c == '%' && percent ? "%25" : std::string(1, c);
    }
    return out;
}

// The rules of a compiled domain name the paths of their sources, whatever
// the names hold; so do rows an earlier build wrote, whose ids spell the
// names otherwise.
TEST(Profiler, NamesTheSourcesOfCompiledRules)
{
    // One name with both special characters, one with each alone, and one with neither.
    std::vector<std::string> const names = {"q%3A:r.qel", "50%.qel", "a:b.qel", "plain.qel"};
    velmor_test::DomainSources sources;
    std::set<std::string> paths;
    for (auto const& name : names) {
        sources.add(name, "rule:{ <\"dog\"> } = Dog;\n");
        paths.insert(fs::canonical(sources.folder() / name).string());
    }
    fs::path const& dom = sources.compile();
    struct Build {
        char const* name;
        bool colon;
        bool percent;
    };
    Build const builds[] = {
        {"this build", true, true}, {"the build before", true, false}, {"earlier builds", false, false}};
    // The rounds rewrite the same database one after the other, so each has to know how the round
    // before left the names. It starts with the spelling the compiler has just written.
    std::map<std::string, std::string> spelling; // of each name in the rows
    for (auto const& name : names) {
        spelling[name] = spelt(name, true, true);
    }
    for (Build const& build : builds) {
        SCOPED_TRACE(build.name);
        auto const db = sources.open();
        for (auto const& name : names) {
            // The '_' before and the "__l" after hold the name between index and line, so a match
            // covers the whole name.
            std::string const from = "_" + spelling[name] + "__l";
            spelling[name] = spelt(name, build.colon, build.percent);
            for (std::string key : velmor_test::row_keys(db)) {
                auto const at = key.find(from);
                if (at == std::string::npos) {
                    continue;
                }
                // Renames a row by reading, deleting and storing it. The order matters: in the
                // first round old and new key are equal, and a delete after the store would remove
                // the row just written.
                auto const row = ser::get_binary_data(db.get(), key);
                ASSERT_TRUE(ser::delete_binary_data(db.get(), key));
                key.replace(at, from.size(), "_" + spelling[name] + "__l");
                ser::store_binary_data(db.get(), key, row.first, row.second.data(), row.second.size());
            }
        }
        nox::DomainFacade facade(dom.string());
        ASSERT_TRUE(nox::load_domain(facade, {}, dom.string()));
        // Passes the real path, so init finds the companion that the compiler wrote.
        FakeDomain domain(dom.string());
        nox::profiler::Profiler profiler;
        std::set<std::string> files;
        // All collections go into one profiler, and decoding starts only after the last init.
        for (auto const& [cluster, collection] : facade.collections) {
            profiler.init(&domain, collection);
        }
        for (auto const& [cluster, collection] : facade.collections) {
            for (auto const& rule : collection.rules) {
                files.insert(profiler.parse_rule_id(rule->id()).file);
            }
        }
        // Comparing whole sets shows both that each source was found and that no id was left
        // undecoded.
        EXPECT_EQ(files, paths);
    }
}

TEST(Profiler, ReportErrorNamesItsCause)
{
    nox::profiler::Profiler profiler;
    profiler.file_names["7"] = "a.qel";
    // Index 7 is known, but "x" and "y" are not numbers, so reading the line fails. The two
    // locations must differ, because a single one is not listed as a match and would not be
    // decoded.
    Covered same("C", {"7:x", "7:y"});
    profiler.hit("r", same.concepts[0]);
    profiler.hit("r", same.concepts[1]);
    try {
        profiler.report();
        // FAIL returns from the test and does not throw, so the handler below cannot swallow it.
        FAIL() << "no error";
    } catch (std::runtime_error const& error) {
        // The text after "report" is the message of the std::stol exception, passed on as the
        // cause.
        EXPECT_EQ(std::string(error.what()), "Exception: profiler: report stol");
    }
}

TEST(Profiler, DocumentsGetOneWithTheOption)
{
    static velmor_test::LanguageEngine engine;
    auto const plain = engine.analyzer();
    // Without the option the pointer stays null, so profiling has to be asked for.
    EXPECT_EQ(velmor_test::LanguageEngine::document(*plain)->profiler, nullptr);
    EXPECT_NE(velmor_test::LanguageEngine::document(*plain, {{"profiler", "true"}})->profiler, nullptr);
    // Set on the analyzer, the option reaches its documents without being repeated, and "yes"
    // works as well as "true".
    auto const profiling = engine.analyzer({{"profiler", "yes"}});
    auto const document = velmor_test::LanguageEngine::document(*profiling);
    ASSERT_NE(document->profiler, nullptr);
    EXPECT_EQ(document->profiler->report(), empty_report);
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
