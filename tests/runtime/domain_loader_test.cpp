/*
 * Compiles short rule texts, loads the result through nox::load_domain and compares what the
 * DomainFacade then holds with values worked out from the text: rule collections, lexicons,
 * concept tables, flags and the wording of refusals. Each test builds its own sources, with
 * CompiledSource for one text or DomainSources for a folder, and loads either the compiled .dom
 * file or the folder itself, which is compiled on the way. Several tests go on to change sources,
 * database rows or companion files on disk and load again, so they depend on the order of build,
 * change and reload. The helpers below flatten a loaded facade into plain values that the matchers
 * can compare in one step.
 */
#include "runtime/domain_loader.hpp"

#include "compiler/driver/lexicon_change_detector.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/network_rows.hpp"
#include "document/output_filter.hpp"
#include "foundation/exception.hpp"
#include "foundation/clock.hpp"
#include "lookup/lexicon_facade.hpp"
#include "runtime/domain.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/encoder_facade.hpp"
#include "runtime/rule_filing.hpp"
#include "support/compiled_domain.hpp"
#include "support/copy_in_progress.hpp"
#include "support/domain_document.hpp"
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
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

// (cluster key, group, kind, rule count, closes its cluster) per collection.
using LoadedCollection = std::tuple<std::string, std::string, int, std::size_t, bool>;

// Keeps the order in which the facade stores its collections, so an ElementsAre on the result
// checks the order as well as the contents. The expectation on the key runs for every caller, as a
// rule that a pair's key equals the name inside its collection.
std::vector<LoadedCollection> collections_of(nox::DomainFacade const& facade)
{
    std::vector<LoadedCollection> out;
    for (auto const& [key, collection] : facade.collections) {
        EXPECT_EQ(key, collection.name);
        out.emplace_back(key, collection.group, collection.kind, collection.rules.size(), collection.closes_namespace);
    }
    return out;
}

// The path serves both as the facade's name and as the file to load. The check is an EXPECT
// because an ASSERT needs a function that returns void; a load that returns false is thus recorded
// as a failure while the facade still goes back to the caller. An exception from the load passes
// through to the test.
std::shared_ptr<nox::DomainFacade> load_file(fs::path const& file)
{
    auto facade = std::make_shared<nox::DomainFacade>(file.string());
    EXPECT_TRUE(nox::load_domain(*facade, {}, file.string()));
    return facade;
}

// The line-number part of a rule id ("_l1000_").
std::string rule_line(std::string const& id)
{
    // The id must hold "__l" ahead of its line number. Skipping two characters drops the
    // underscores and keeps the "l", and the search from at + 3 finds the underscore that ends the
    // number: "rule_$MCF:1_rules.qel__l001_rule:Cat{lcatl}" gives "l001".
    auto const at = id.find("__l");
    return id.substr(at + 2, id.find('_', at + 3) - at - 2);
}

} // namespace

// Rules are filed by the cluster their outermost namespace is named after,
// exactly: "grammar2" and "Grammar" are no grammar rules.
TEST(DomainLoader, RulesFiledByCluster)
{
    // One rule for each way of being filed: two known clusters, a namespace nested in one of them,
    // the anaphora cluster, two names that merely resemble a cluster, and no namespace at all.
    CompiledSource const domain(
        "namespace grammar { rule:{ <\"a\"> } = AAx; }\n"
        "namespace entities { rule:{ <\"b\"> } = BBx; namespace x { rule:{ <\"c\"> } = CCx; } }\n"
        "namespace anaphora { rule:{ <\"d\"> } = DDx; }\n"
        "namespace grammar2 { rule:{ <\"e\"> } = EEx; }\n"
        "namespace Grammar { rule:{ <\"f\"> } = FFx; }\n"
        "rule:{ <\"g\"> } = GGx;\n");
    auto const facade = load_file(domain.dom());
    // The clusters come in a fixed order that is not the order of the source, and "instances" and
    // "unknown_things" are present even without rules. The closing mark sits on the last
    // collection of a cluster, so "entities" leaves it to "entities_x". The three unnamed groups
    // stand in byte order: the empty name, "Grammar", then "grammar2", since capitals sort before
    // small letters.
    EXPECT_THAT(
        collections_of(*facade),
        ::testing::ElementsAre(
            LoadedCollection{"grammar", "grammar", 0, 1, true}, LoadedCollection{"entities", "entities", 0, 1, false},
            LoadedCollection{"entities", "entities_x", 0, 1, true},
            LoadedCollection{"instances", "instances", 0, 0, true},
            LoadedCollection{"unknown_things", "unknown_things", 0, 0, true},
            LoadedCollection{"anaphora", "anaphora", 0, 1, true}, LoadedCollection{"unnamed", "", 0, 1, false},
            LoadedCollection{"unnamed", "Grammar", 0, 1, false}, LoadedCollection{"unnamed", "grammar2", 0, 1, true}));
    // Cluster ids are not positions in the list: the first collection, grammar, has 2, and the
    // last, which belongs to the unnamed cluster, has 0xFFFF.
    EXPECT_EQ(facade->collections[0].second.cluster_id, 2);
    EXPECT_EQ(facade->collections.back().second.cluster_id, 0xFFFF);
    EXPECT_EQ(facade->flags, nox::domain_flag_anaphora);
    // One rule each from grammar, entities, its inner x, anaphora, grammar2, Grammar and the bare
    // statement makes 7. The count in the domain information has to agree with the count over the
    // loaded collections.
    EXPECT_EQ(nox::count_rule(*facade), 7);
    EXPECT_EQ((*facade->domain_info)["dom"]["rules"], 7);
    EXPECT_EQ(facade->get_sqlite_filename(), domain.dom().string());
    EXPECT_FALSE((*facade->domain_info)["dom"]["sdk_version"].get<std::string>().empty());
    EXPECT_EQ(facade->build_stamp(), nox::file_time_seconds(domain.dom()));

    // Anaphora rules set the flag whatever the information file says.
    std::ofstream(fs::path(domain.dom()).replace_extension(".dom_info")) << R"({"anaphora": false})";
    EXPECT_EQ(load_file(domain.dom())->flags, nox::domain_flag_anaphora);
}

// A chain is a collection of its own, of kind 1, and may not be merged with the plain rules around
// it. The one namespace therefore gives three collections: rule a, the chain of b and c, and rule
// d. With the empty "instances" and "unknown_things" that makes the five expected.
TEST(DomainLoader, ChainsAmongPlainRules)
{
    CompiledSource const domain("namespace grammar {\n"
                                "rule:{ <\"a\"> } = AAx;\n"
                                "chain [\n"
                                "rule:{ <\"b\"> } = BBx;\n"
                                "rule:{ <\"c\"> } = CCx;\n"
                                "]\n"
                                "rule:{ <\"d\"> } = DDx;\n"
                                "}\n");
    auto const facade = load_file(domain.dom());
    auto const collections = collections_of(*facade);
    ASSERT_EQ(collections.size(), 5U);
    // The plain collection before the chain has the same cluster and group as the one after it.
    // What tells them apart is the closing mark, which belongs to the third collection alone
    // because it ends the cluster.
    EXPECT_EQ(collections[0], (LoadedCollection{"grammar", "grammar", 0, 1, false}));
    EXPECT_EQ(std::get<2>(collections[1]), 1);
    EXPECT_EQ(std::get<3>(collections[1]), 2U);
    EXPECT_THAT(std::get<1>(collections[1]), ::testing::StartsWith("grammar_grammar_"));
    EXPECT_EQ(collections[2], (LoadedCollection{"grammar", "grammar", 0, 1, true}));
    auto const& chain = facade->collections[1].second.rules;
    EXPECT_EQ(rule_line(chain[0]->id()), "l004");
    EXPECT_EQ(rule_line(chain[1]->id()), "l005");
}

// Lines 999 to 1001 hold one chain: read in source order, not by name
// (where "l1000" sorts before "l999"), it stays one group.

TEST(DomainLoader, ChainAcrossLineOneThousand)
{
    std::string text = "rule:{ <\"x\"> } = XXx;\n";
    while (std::count(text.begin(), text.end(), '\n') < 997) {
        text += "// filler\n";
    }
    text += "chain [\n"                 // 998
            "rule:{ <\"a\"> } = AAx;\n" // 999
            "rule:{ <\"b\"> } = BBx;\n" // 1000
            "rule:{ <\"c\"> } = CCx;\n" // 1001
            "]\n"
            "rule:{ <\"y\"> } = YYx;\n"; // 1003
    CompiledSource const domain(text);
    auto const facade = load_file(domain.dom());
    auto const collections = collections_of(*facade);
    // Indexes 0 and 1 are the empty "instances" and "unknown_things"; the unnamed cluster follows
    // with the plain rule x, the chain and the plain rule y at 2, 3 and 4.
    ASSERT_EQ(collections.size(), 5U);
    EXPECT_EQ(std::get<1>(collections[2]), "");
    EXPECT_EQ(std::get<3>(collections[2]), 1U);
    EXPECT_EQ(std::get<2>(collections[3]), 1);
    std::vector<std::string> lines;
    for (auto const& rule : facade->collections[3].second.rules) {
        lines.push_back(rule_line(rule->id()));
    }
    // All three rules must be in this one collection and in this order. Sorted by name they would
    // come as l1000, l1001, l999, with the chain's first rule at its end.
    EXPECT_THAT(lines, ::testing::ElementsAre("l999", "l1000", "l1001"));
    EXPECT_EQ(rule_line(facade->collections[2].second.rules[0]->id()), "l001");
    EXPECT_EQ(rule_line(facade->collections[4].second.rules[0]->id()), "l1003");
}

// The compiler numbers a folder's sources in hexadecimal: the 17th ("10")
// is read after the third ("2"), all in the order of their names.
TEST(DomainLoader, SeventeenSourcesInTheirOrder)
{
    DomainSources sources;
    std::vector<std::string> names;
    for (int i = 0; i < 17; ++i) {
        // The zero in front makes the order of the file names the order of the numbers: f02 sorts
        // before f10, while f2 would sort after it. The names collected in this loop can then
        // serve as the expected order.
        std::string const n = std::string(i < 10 ? "0" : "") + std::to_string(i);
        sources.add("f" + n + ".qel", "rule:{ <\"dog\"> } = Pet" + n + ";\n");
        names.push_back("Pet" + n);
    }
    auto const facade = load_file(sources.compile());
    std::vector<std::string> made;
    for (auto const& [cluster, collection] : facade->collections) {
        for (auto const& rule : collection.rules) {
            // The "captures" attribute holds the number of the concept as text, so it takes the id
            // table to get back to a name like "Pet16". Both stoul and at throw on a value they
            // cannot use, which fails the test rather than comparing a wrong name.
            made.push_back(facade->id_to_concept.at(std::stoul(rule->attribute("captures"))));
        }
    }
    EXPECT_EQ(made, names);
}

TEST(DomainLoader, LexiconsConceptTablesAndVersion)
{
    // Covers the three kinds of lexicon input and two definitions: one whose attribute is an
    // instruction to the loader, the scope, and one whose attribute is plain data, the kind.
    CompiledSource const domain("on Tmp :{ scope=\"entities\" };\n"
                                "on Person :{ attributes=@(kind=\"human\") };\n"
                                "lexicon:(input=\"stem\"){ walk } = Verb;\n"
                                "lexicon:(input=\"lemma\"){ run } = Motion;\n"
                                "lexicon:{ paris } = City;\n");
    auto const facade = load_file(domain.dom());
    std::vector<std::string> lexicons;
    // The stream type is the key of the multimap, and the lexicons come in key order. The lexicon
    // written for stems prints as "lemma:entities_stem": it is filed under the same stream as the
    // lemma one and differs from it by name alone.
    for (auto const& [type, lexicon] : facade->lexicons) {
        lexicons.push_back(nox::get_stream_name(type) + ":" + lexicon->name());
    }
    EXPECT_THAT(lexicons,
                ::testing::ElementsAre("literal:entities_literal", "lemma:entities_lemma", "lemma:entities_stem"));
    // Asking for the stem stream finds both lexicons, for the reason above. The first entry of the
    // range is the lemma lexicon, which knows "run", and the second is the stem lexicon, which
    // knows "walk"; the test relies on that order within the range.
    auto const stems = facade->lexicons.equal_range(nox::text_stream_type::stem);
    EXPECT_THAT(stems.first->second->up("run"), ::testing::ElementsAre("Motion"));
    EXPECT_THAT(std::next(stems.first)->second->up("walk"), ::testing::ElementsAre("Verb"));
    EXPECT_TRUE((*facade->domain_info)["dom"].contains("lexicons"));

    EXPECT_TRUE(facade->encoder);
    ASSERT_FALSE(facade->id_to_concept.empty());
    // The two tables have to be inverses of each other. A name stored under two numbers would fail
    // here, because looking it up can return just one of them.
    for (auto const& [id, name] : facade->id_to_concept) {
        EXPECT_EQ(facade->concept_to_id.at(name), id);
    }
    // The scope attribute turns Tmp into an action on leaving the "entities" namespace and is
    // taken out of its definition, so it does not show up as an attribute of the concept. Person's
    // kind stays where it was.
    EXPECT_EQ(facade->namespace_actions.at("entities"), nox::NamespaceAction{"Tmp"});
    EXPECT_FALSE(facade->concept_definitions.at("Tmp").attributes.has_attribute("scope"));
    EXPECT_EQ(facade->concept_definitions.at("Person").attributes.get_attribute("kind"), "human");
    auto const concepts = (*facade->domain_info)["dom"]["concepts"];
    EXPECT_TRUE(std::find(concepts.begin(), concepts.end(), "City") != concepts.end());
    // Names that start with '$' must be kept out of the published list. Calling front() also
    // requires that the list holds no empty name.
    for (auto const& name : concepts) {
        EXPECT_NE(name.get<std::string>().front(), '$');
    }
    // Without declared concepts the filter holds the database's.
    ASSERT_TRUE(facade->concept_filter);
    // The comparison ignores order, because what matters is that the filter and the published list
    // hold the same names.
    EXPECT_THAT(std::vector<std::string>(facade->concept_filter->begin(), facade->concept_filter->end()),
                ::testing::UnorderedElementsAreArray(concepts.get<std::vector<std::string>>()));
}

TEST(DomainLoader, DomainWithoutRules)
{
    // A source with nothing but a comment still compiles to a file that loads. The two clusters
    // that exist without rules are then all there is, and the concept filter stays unset instead
    // of being set to an empty one, which the test above would see as filled.
    CompiledSource const domain("// nothing here\n");
    auto const facade = load_file(domain.dom());
    EXPECT_THAT(collections_of(*facade),
                ::testing::ElementsAre(LoadedCollection{"instances", "instances", 0, 0, true},
                                       LoadedCollection{"unknown_things", "unknown_things", 0, 0, true}));
    EXPECT_EQ(nox::count_rule(*facade), 0);
    EXPECT_EQ((*facade->domain_info)["dom"]["rules"], 0);
    EXPECT_EQ(facade->flags, 0U);
    EXPECT_TRUE(facade->lexicons.empty());
    EXPECT_FALSE(facade->concept_filter);

    // An empty path is no error: the load returns true although there is no file to read. The
    // facade must still answer each question, with no rules, an empty file name, -1 as its last
    // access and no domain information.
    nox::DomainFacade never("x");
    EXPECT_TRUE(nox::load_domain(never, {}, ""));
    EXPECT_EQ(nox::count_rule(never), 0);
    EXPECT_EQ(never.get_sqlite_filename(), "");
    EXPECT_EQ(never.last_access(), -1);
    EXPECT_FALSE(never.domain_info);
}

// Whatever the compiler writes loads: domains without token ids, without
// rules or without captures, built at once or from a folder that changed.
TEST(DomainLoader, EveryCompiledShapeLoads)
{
    // The expected numbers hold for both ways of building, the fresh file and the folder that is
    // compiled again.
    struct Case {
        char const* title;
        char const* text;
        std::size_t lexicons;
        int rules;
    };
    // The order of the rows matters, since the changing folder passes through them one after
    // another and each row also tests the step from the row before it. The last row repeats the
    // text of "any token only", but now on a folder whose earlier rules named tokens. A capture
    // inside a rule does not count as a rule, so "a capture" expects 1.
    Case const cases[] = {
        {"empty source", "", 0, 0},
        {"only a comment", "// nothing\n", 0, 0},
        {"only a lexicon", "lexicon:{ paris } = City;\n", 1, 0},
        {"only a concept definition", "on Animal :{ attributes=@(kind=\"pet\") };\n", 0, 0},
        {"only a variable", "define: PET = <\"dog\">;\n", 0, 0},
        {"an empty namespace", "namespace n {\n}\n", 0, 0},
        {"concepts only, no token ids", "lexicon:{ paris } = City;\nrule:{ City City } = Cities;\n", 1, 1},
        {"any token only", "lexicon:{ paris } = City;\nrule:{ City <> } = After;\n", 1, 1},
        {"a token rule", "rule:{ <\"a\"> <\"b\"> } = AB;\n", 0, 1},
        {"a capture", "rule:{ <\"a\"> { <\"b\"> } = Bee } = AB;\n", 0, 1},
        {"a rule that calls a function", "rule:{ <\"a\"> } = qel::delete@(concept=\"City\");\n", 0, 1},
        {"a capture that calls a function", "rule:{ <\"a\"> { <\"b\"> } = qel::filter@(concept=\"B\") } = AB;\n", 0, 1},
        {"a concept in a rule", "lexicon:{ paris } = City;\nrule:{ City[<\"paris\">] <\"x\"> } = Cx;\n", 1, 1},
        // The folder's token ids outlive the rules that named them.
        {"tokens gone again", "lexicon:{ paris } = City;\nrule:{ City <> } = After;\n", 1, 1},
    };
    // One folder compiled again after each change, beside a fresh build.
    DomainSources changing;
    std::string const folder = changing.folder().string();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        CompiledSource const domain(c.text);
        nox::DomainFacade fresh("fresh");
        // Loads a file built from this text alone. If this passes and the load of the folder below
        // fails, the cause lies in building on the previous state, not in the text.
        ASSERT_NO_THROW(nox::load_domain(fresh, {}, domain.dom().string()));
        EXPECT_EQ(fresh.lexicons.size(), c.lexicons);
        EXPECT_EQ(nox::count_rule(fresh), c.rules);

        // The source keeps its name and gets a new text, so the load has to notice the change and
        // compile the folder before it reads the domain.
        changing.add("rules.qel", c.text);
        nox::DomainFacade changed(folder);
        ASSERT_NO_THROW(nox::load_domain(changed, {}, folder));
        EXPECT_EQ(changed.lexicons.size(), c.lexicons);
        EXPECT_EQ(nox::count_rule(changed), c.rules);
    }
}

TEST(DomainLoader, InformationFileFlagsAndLineBreakNames)
{
    CompiledSource const domain("lexicon:{ he } = He;\n");
    fs::path const info = fs::path(domain.dom()).replace_extension(".dom_info");
    struct Case {
        json dom_info;
        std::uint64_t flags;
        std::set<std::string> no_crlf;
    };
    // The source has no anaphora rules, so the flags come from the information file alone:
    // "instances" sets 1 and "anaphora" sets 2. For "no_crlf" a single text, a list and an object
    // are accepted; of an object the values are taken, so {"a": "Person"} gives Person and not a.
    // Null gives no names, and a file that holds an array instead of an object has no effect.
    Case const cases[] = {
        {{{"anaphora", false}, {"instances", true}, {"no_crlf", "Person"}}, 1, {"Person"}},
        {{{"anaphora", true}, {"instances", false}, {"no_crlf", {"Person", "City"}}}, 2, {"City", "Person"}},
        {{{"no_crlf", {{"a", "Person"}}}}, 0, {"Person"}},
        {{{"no_crlf", nullptr}}, 0, {}},
        {json::array(), 0, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.dom_info.dump());
        // The stream is a temporary, so it is closed and its text written out by the end of this
        // statement, before the load reads the file. Opening it again replaces the text of the
        // previous row.
        std::ofstream(info) << c.dom_info.dump();
        auto const facade = load_file(domain.dom());
        EXPECT_EQ(facade->flags, c.flags);
        EXPECT_EQ(facade->no_crlf, c.no_crlf);
    }
    struct Bad {
        json dom_info;
        std::string message;
    };
    // The key and the file are named.
    std::string const of = "\" of " + info.string() + ")";
    // Each message ends with the shared tail, for instance: type must be boolean, but is string
    // (key "anaphora" of <path>). Values are not converted: the number 1 is no boolean, and a list
    // for "no_crlf" is checked down to its elements.
    Bad const bad[] = {
        {{{"anaphora", "yes"}}, "type must be boolean, but is string (key \"anaphora" + of},
        {{{"instances", 1}}, "type must be boolean, but is number (key \"instances" + of},
        {{{"no_crlf", {1}}}, "type must be string, but is number (key \"no_crlf" + of},
    };
    for (Bad const& b : bad) {
        SCOPED_TRACE(b.dom_info.dump());
        std::ofstream(info) << b.dom_info.dump();
        nox::DomainFacade facade("x");
        // Caught by hand because the text of the error is compared too. The exception must still
        // be a json::type_error after the key and file have been added; any other type leaves the
        // test and fails it.
        try {
            nox::load_domain(facade, {}, domain.dom().string());
            ADD_FAILURE() << "no exception";
        } catch (json::type_error const& error) {
            EXPECT_THAT(error.what(), ::testing::HasSubstr(b.message));
        }
    }
}

TEST(DomainLoader, SourceFolderIsCompiledFirst)
{
    DomainSources sources;
    sources.add("rules.qel", "lexicon:{ a } = Aa;\n");
    std::string const folder = sources.folder().string();
    auto facade = std::make_shared<nox::DomainFacade>(folder);
    ASSERT_TRUE(nox::load_domain(*facade, {}, folder));
    // After loading a folder, the facade names the compiled file inside it, not the folder, and
    // its build stamp is that file's time.
    fs::path const dom = sources.folder() / "domain.dom";
    EXPECT_EQ(facade->get_sqlite_filename(), dom.string());
    EXPECT_EQ(facade->build_stamp(), nox::file_time_seconds(dom));
    EXPECT_EQ(facade->lexicons.size(), 1U);

    // A source the compilation cannot take refuses the load, naming it, after
    // one compilation: one broken, and one that is there but cannot be read
    // (no regular file, put in a source's place once the folder was listed;
    // reads that end before its size while its status holds), which is no
    // change of the sources to compile again for. Without it, the folder
    // loads as before. The folder's information file is read before any
    // compilation.
    fs::path const rules = sources.folder() / "rules.qel";
    // The rows share one folder and run in turn, so undo has to bring it back to the single source
    // rules.qel. The first two functions may be empty: a row changes the folder either ahead of
    // the load or in the middle of the compilation.
    struct Case {
        std::string title;
        std::function<void()> before;          // of the load
        std::function<void()> at_read_sources; // once the compilation listed the sources
        std::string message;                   // part of the refusal
        int compilations;
        std::function<void()> undo;
    };
    // Removes the source first, as neither a FIFO nor a link can be created under a name that is
    // taken. The returned function runs long after this call, so it holds its own copy of make,
    // while the reference to rules is good because that path outlives the table.
    auto const in_place_of_rules = [&](std::function<void()> const& make) {
        return [&rules, make] {
            fs::remove(rules);
            make();
        };
    };
    // The special file has to go before the source is added again, so that the text lands in a new
    // regular file and is not written into the FIFO or through the link.
    auto const rules_back = [&] {
        fs::remove(rules);
        sources.add("rules.qel", "lexicon:{ a } = Aa;\n");
    };
    // Left open after the bracket so that each row can add the kind of file it puts there. For the
    // link, the kind named is that of its target, a character device.
    std::string const no_regular_file = "Cannot open file [" + rules.string() + "]: it is not a regular file (";
    fs::path const info = sources.folder() / "domain.dom_info";
    std::vector<Case> cases = {
        {"a broken source", [&] { sources.add("broken.qel", "rule:{ <\"b\" };\n"); }, nullptr, "broken.qel", 1,
         [&] { fs::remove(sources.folder() / "broken.qel"); }},
        {"a FIFO in a source's place", nullptr, in_place_of_rules([&] { velmor_test::make_fifo(rules); }),
         no_regular_file + "a FIFO)", 1, rules_back},
        {"a socket in a source's place", nullptr, in_place_of_rules([&] { velmor_test::make_socket(rules); }),
         no_regular_file + "a socket)", 1, rules_back},
        {"a link to a device in a source's place", nullptr,
         in_place_of_rules([&] { fs::create_symlink("/dev/null", rules); }), no_regular_file + "a character device)", 1,
         rules_back},
        {"a FIFO as the information file", [&] { velmor_test::make_fifo(info); }, nullptr,
         "Cannot open file [" + info.string() + "]: it is not a regular file (a FIFO)", 0, [&] { fs::remove(info); }},
    };
    if (auto const short_file = velmor_test::file_shorter_than_its_size()) {
        fs::path const more = sources.folder() / "more.qel";
        // The functions hold copies of the path and of the short file because both variables end
        // with this block, while the row is run in the loop below. Here rules.qel stays in place
        // and the unreadable source is a second one beside it.
        cases.push_back({"a source that ends before its size",
                         [more, short_file] { fs::create_symlink(short_file->path, more); }, nullptr,
                         "Cannot read file [" + more.string() + "]: " + short_file->ended(), 1,
                         [more] { fs::remove(more); }});
    } else {
        std::cout << "no file under /sys reads shorter than its size here: that row is left out\n";
    }
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        // Calling an empty std::function throws, so a row without this step must be skipped here.
        if (c.before) {
            c.before();
        }
        {
            // Should an open wait for a writer of a FIFO, one comes a while later.
            velmor_test::LateFifoWriter const rules_writer(rules);
            velmor_test::LateFifoWriter const info_writer(info);
            // Runs the row's step once the compilation has listed the sources, and counts the
            // compilations. It ends with this block, as do the writers, so neither the undo nor
            // the load after it is affected by them.
            velmor_test::SourceSteps const steps(c.at_read_sources);
            nox::DomainFacade refused(folder);
            std::string const message = velmor_test::exception_text([&] { nox::load_domain(refused, {}, folder); });
            // The row with zero compilations is refused while the information file is read, before
            // any build, so it has no build message to begin with. For the others a count of
            // exactly 1 shows that the failure was not taken for a change of the sources and tried
            // again.
            if (c.compilations > 0) {
                EXPECT_THAT(message, ::testing::StartsWith("Cannot build domain:" + folder + ":\n"));
            }
            EXPECT_THAT(message, ::testing::HasSubstr(c.message));
            EXPECT_EQ(steps.compilations(), c.compilations);
        }
        c.undo();
        // Loads the restored folder with a new facade. A refusal must leave nothing behind in the
        // folder that would stop this load or change its single lexicon.
        nox::DomainFacade again(folder);
        ASSERT_TRUE(nox::load_domain(again, {}, folder));
        EXPECT_EQ(again.lexicons.size(), 1U);
    }
}

// A folder whose domain file or companion was damaged is compiled again in
// full; the pair that writes serves the next loads' builds of what changed:
// a source removed, or its lexicon statement dropped, then gives what a
// full build of the same sources gives.
TEST(DomainLoader, EditAfterADamagedPairGivesWhatAFullBuildGives)
{
    std::string const text = "The program works. They work.";
    std::string const a = "lexicon:(input=\"stem\"){ work } = Cc;\n";
    std::string const b = "rule:{ <\"They\"> } = Pron;\n";
    // Processes the text with a Domain opened on the folder, so each call also brings the folder's
    // compiled pair up to date. The calls below are therefore steps of the test and not just
    // queries: their order decides which pair the next build starts from.
    auto const annotated = [&](std::string const& folder) {
        nox::Domain domain(velmor_test::test_language().engine(), folder.c_str(), std::make_shared<nox::Options>());
        velmor_test::DomainDocument doc(text);
        domain.process(doc.document);
        return doc.concepts();
    };
    struct Change {
        char const* what;
        std::function<void(fs::path const&)> make;
    };
    Change const damages[] = {
        {"domain file emptied", [](fs::path const& folder) { fs::resize_file(folder / "domain.dom", 0); }},
        {"domain file cut to one byte", [](fs::path const& folder) { fs::resize_file(folder / "domain.dom", 1); }},
        {"companion removed", [](fs::path const& folder) { fs::remove(folder / "domain.dom_inc"); }},
        // What a forced build of earlier versions left: a current pair whose
        // companion holds no lexicon numbers.
        {"a companion written by an earlier forced build (no lexicon rows)",
         [](fs::path const& folder) {
             auto const inc = ser::open_file((folder / "domain.dom_inc").string());
             // The key is escaped so that characters with a meaning in a LIKE pattern stand for
             // themselves, and the added "%" then matches whatever follows it. ASSERT_TRUE returns
             // from this lambda only; a failure is recorded, but the test goes on.
             ASSERT_TRUE(ser::delete_binary_data_like(inc.get(),
                                                      ser::like_literal(nox::compiler::lexicon_hash_key) + "%", '\\'));
         }},
    };
    // Both edits take away the only lexicon, one along with its file and one with the file still
    // listed. That is why a folder with b.qel alone is the right reference for either.
    Change const edits[] = {
        {"a.qel removed", [](fs::path const& folder) { fs::remove(folder / "a.qel"); }},
        {"its lexicon statement dropped",
         [](fs::path const& folder) { std::ofstream(folder / "a.qel", std::ios::trunc) << "// no lexicon\n"; }},
    };
    for (Change const& damage : damages) {
        for (Change const& edit : edits) {
            SCOPED_TRACE(std::string(damage.what) + ", then " + edit.what);
            // A new folder for each pairing, so all 4 x 2 combinations start from an undamaged
            // state.
            DomainSources sources;
            sources.add("a.qel", a).add("b.qel", b);
            std::string const folder = sources.folder().string();
            // The first call builds the pair that is damaged next. That Cc is found now gives the
            // later checks their meaning: without it, its absence after the edit would prove
            // nothing.
            auto const first = annotated(folder);
            EXPECT_THAT(first, ::testing::Contains(::testing::StartsWith("Cc[")));
            damage.make(sources.folder());
            // The damage must not change the result. This call also writes the new pair that the
            // build after the edit starts from, so leaving it out would test an edit on a damaged
            // pair instead.
            EXPECT_EQ(annotated(folder), first);
            edit.make(sources.folder());
            DomainSources full;
            full.add("b.qel", b);
            // If the new pair did not record the lexicon properly, its entry for "work" would
            // survive the edit and the folder would still give Cc, which the full build of b.qel
            // does not.
            EXPECT_EQ(annotated(folder), annotated(full.folder().string()));
            // Equal annotations would not reveal a leftover lexicon that happens to match nothing
            // in this text, so the loaded lexicons are checked directly as well.
            nox::DomainFacade facade(folder);
            ASSERT_TRUE(nox::load_domain(facade, {}, folder));
            EXPECT_TRUE(facade.lexicons.empty());
        }
    }
}

// A source's file name may be in another encoding than UTF-8. Its rules'
// ids spell each byte that is not UTF-8 as "%E9" (UTF-8, as hosts take ids,
// and no two names alike) and every other name as before; a message naming
// it shows the byte as "\xE9". The folder loads, on a pair in place or none,
// and the next loads find the pair current and write nothing.
TEST(DomainLoader, SourceNamedInAnotherEncodingLoadsSpellingItsBytes)
{
    using Sources = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        char const* title;
        Sources sources;
        bool compiled_first;              // the first source's pair in place before the others came
        std::vector<std::string> ids;     // of the rules loaded, sorted
        bool pets;                        // the lexicon of Pet loaded
        std::vector<std::string> refused; // what the refusal names; none when it loads
    };
    std::string const dog = "rule:{ <\"dog\"> } = Dog;\n";
    std::string const cat = "rule:{ <\"cat\"> } = Cat;\n";
    std::string const pets = "lexicon:{ dog, cat } = Pet;\n";
    // The end of a rule id: the concept it makes, then its pattern in braces, where the literal
    // dog is written "ldogl".
    std::string const dog_id = "rule:Dog{ldogl}";
    std::string const cat_id = "rule:Cat{lcatl}";
    Case const cases[] = {
        {"lexicon entries only, alone", {{"caf\xE9.qel", pets}}, false, {}, true, {}},
        {"lexicon entries only, beside a rule source",
         {{"rules.qel", cat}, {"caf\xE9.qel", pets}},
         false,
         {"rule_$MCF:1_rules.qel__l001_" + cat_id},
         true,
         {}},
        {"lexicon entries only, a pair in place",
         {{"rules.qel", cat}, {"caf\xE9.qel", pets}},
         true,
         {"rule_$MCF:1_rules.qel__l001_" + cat_id},
         true,
         {}},
        {"rules, never compiled",
         {{"rules.qel", cat}, {"caf\xE9.qel", dog}},
         false,
         {"rule_$MCF:0_caf%E9.qel__l001_" + dog_id, "rule_$MCF:1_rules.qel__l001_" + cat_id},
         false,
         {}},
        {"rules, a pair in place",
         {{"rules.qel", cat}, {"caf\xE9.qel", dog}},
         true,
         {"rule_$MCF:0_caf%E9.qel__l001_" + dog_id, "rule_$MCF:1_rules.qel__l001_" + cat_id},
         false,
         {}},
        {"two names differing in that byte only",
         {{"caf\xE9.qel", dog}, {"caf\xE8.qel", cat}},
         false,
         {"rule_$MCF:0_caf%E8.qel__l001_" + cat_id, "rule_$MCF:1_caf%E9.qel__l001_" + dog_id},
         false,
         {}},
        {"two names differing in that byte only, refused",
         {{"caf\xE9.qel", "rule:{ <\"dog\" } = Dog;\n"}, {"caf\xE8.qel", "rule:{ <\"cat\" } = Cat;\n"}},
         false,
         {},
         false,
         {"/caf\\xE8.qel:1:"}},
        // The nearest valid names keep their ids as they were.
        {"a UTF-8 name, lexicon entries only", {{"caf\xC3\xA9.qel", pets}}, false, {}, true, {}},
        {"UTF-8 names with ':' and '%'",
         {{"a:1%.qel", dog}, {"caf\xC3\xA9.qel", cat}},
         false,
         {"rule_$MCF:0_a%3A1%25.qel__l001_" + dog_id, "rule_$MCF:1_caf\xC3\xA9.qel__l001_" + cat_id},
         false,
         {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        DomainSources sources;
        std::string const folder = sources.folder().string();
        for (auto const& [name, text] : c.sources) {
            // With this flag set, the folder is loaded, and so compiled, once the first source is
            // there and before the next is added. The loads below then start from an existing pair
            // that lacks the later source.
            if (c.compiled_first && name != c.sources.front().first) {
                nox::DomainFacade first(folder);
                ASSERT_TRUE(nox::load_domain(first, {}, folder));
            }
            sources.add(name, text);
        }
        // Empty until a load has succeeded, so the first of the three loads has nothing to be
        // compared with. The second and third must find the file stamps left by the load before
        // them.
        std::optional<std::vector<std::optional<nox::FileStamp>>> built;
        for (int load = 1; load <= 3; ++load) {
            SCOPED_TRACE("load " + std::to_string(load));
            nox::DomainFacade facade(folder);
            // All three loads must be refused alike, so a failed build may not leave a pair that a
            // later load accepts. The remaining checks need a loaded domain and are skipped.
            if (!c.refused.empty()) {
                std::string const message = velmor_test::exception_text([&] { nox::load_domain(facade, {}, folder); });
                EXPECT_THAT(message, ::testing::StartsWith("Cannot build domain:" + folder + ":\n"));
                for (auto const& named : c.refused) {
                    EXPECT_THAT(message, ::testing::HasSubstr(folder + named));
                }
                // These three bytes are the UTF-8 form of the replacement character U+FFFD. The
                // odd byte has to be spelled out; replaced by this character, the two names of the
                // row would read the same.
                EXPECT_THAT(message, ::testing::Not(::testing::HasSubstr("\xEF\xBF\xBD")));
                continue;
            }
            ASSERT_TRUE(nox::load_domain(facade, {}, folder));
            std::vector<std::string> ids;
            for (auto const& [cluster, collection] : facade.collections) {
                for (auto const& rule : collection.rules) {
                    ids.push_back(rule->id());
                }
            }
            // Collections are ordered by cluster and group, while the table lists the ids sorted,
            // so both sides are brought into the same order.
            std::sort(ids.begin(), ids.end());
            EXPECT_EQ(ids, c.ids);
            EXPECT_EQ(facade.lexicons.size(), c.pets ? 1U : 0U);
            EXPECT_EQ(facade.concept_to_id.count("Pet"), c.pets ? 1U : 0U);
            if (built) {
                EXPECT_TRUE(velmor_test::pair_stamps(sources.folder()) == *built) << "the pair was written again";
            }
            built = velmor_test::pair_stamps(sources.folder());
        }
    }
}

// A compiled file loads whatever its folder and file names hold, and its
// rules whatever the names of their sources hold: a rule's id spells its
// source's name, which may hold the id's own markers.
TEST(DomainLoader, FilePathsWithOperatorsLoad)
{
    CompiledSource const domain("rule:{ <\"a\"> <\"b\"> } = AB;\n");
    velmor_test::TempDir dir;
    // The names use characters that have a meaning in patterns, such as brackets, '*', '?' and
    // '$'. The path must be taken literally, both in the file name and in the folder above it, and
    // also when it is given as the facade's name.
    for (std::string const name : {"d (1)/domain.dom", "x(1).dom", "a[b]/c.d+e*f?g$h^i|j.dom"}) {
        SCOPED_TRACE(name);
        fs::path const file = dir.path() / name;
        fs::create_directories(file.parent_path());
        fs::copy_file(domain.dom(), file);
        nox::DomainFacade facade(name);
        ASSERT_TRUE(nox::load_domain(facade, {}, file.string()));
        EXPECT_EQ(nox::count_rule(facade), 1);
    }

    // A rule text may hold the id's markers too (in a literal).
    for (std::string const source :
         {"g_l2_$GRUUID:z-1_rule:Q.qel", "x_l1_rule:Zed{y.qel", "x__l001_rule:Zed{y.qel", "a b ü_rule.qel",
          "c{1}:2.qel", "n_l5_.qel", "p;q.qel", "{k0}; }.qel", "x_l1_rule:Zed;y.qel", "a:1;b.qel",
          "0_a.qel__l001_rule:Zed{x}.qel", "q%3A:r_l1_rule:Zed.qel", "50%.qel"}) {
        SCOPED_TRACE(source);
        DomainSources sources;
        // An id holds the source's name before its real line marker and the pattern after it. With
        // markers in the names and in these optional literals, false ones can stand on both sides
        // of the real one, so neither the first nor the last match is sure to be right. Two plain
        // rules and a chain of two show whether lines and order are still read correctly.
        sources.add(source, "rule:{ <\"big\"> (<\"a_l1_rule:Zed\">)? } = BigRed;\n"
                            "rule:{ <\"red\"> } = Zed;\n"
                            "chain [\n"
                            "rule:{ <\"a\"> (<\"_l3_\\$GRUUID:x-1_rule:\">)? } = Aa;\n"
                            "rule:{ <\"b\"> } = Bb;\n"
                            "]\n");
        fs::path const& dom = sources.compile();
        // The rows as this build names them, then as the build before did
        // (with a '%' of the source's name as it is), then as earlier builds
        // did (with a ':' as it is too).
        auto const spelt = [&source](bool colon, bool percent) {
            // For "q%3A:r_l1_rule:Zed.qel", escaping both characters gives
            // "q%253A%3Ar_l1_rule%3AZed.qel", escaping the colon alone gives
            // "q%3A%3Ar_l1_rule%3AZed.qel", and escaping neither gives the name itself.
            std::string out;
            for (char const c : source) {
                out += c == ':' && colon ? "%3A" : c == '%' && percent ? "%25" : std::string(1, c);
            }
            return out;
        };
        std::string spelling; // of the name in the rows; none before the first
        for (auto const& [build, respelt] : {std::pair<char const*, std::string>{"this build", spelt(true, true)},
                                             {"the build before", spelt(true, false)},
                                             {"earlier builds", spelt(false, false)}}) {
            SCOPED_TRACE(build);
            // A name without ':' or '%' is spelled the same by all three builds, and one load is
            // enough. "50%.qel" gives "50%25.qel" first and "50%.qel" for both others, so its
            // third round is skipped.
            if (respelt == spelling) {
                continue;
            }
            if (!spelling.empty()) {
                // Opened inside this block so that the connection is closed again before the file
                // is loaded below.
                auto const db = sources.open();
                std::size_t rows = 0;
                for (std::string key : velmor_test::row_keys(db)) {
                    // The name is searched for with the underscore before it and the line marker
                    // after it, so that the same text elsewhere in a key is not taken for it. The
                    // position found is that of the underscore, which is why the replacement
                    // starts one further on.
                    auto const at = key.find("_" + spelling + "__l");
                    if (key.find("rule:") == std::string::npos || at == std::string::npos) {
                        continue;
                    }
                    // A row is renamed by reading it, deleting it and storing it under the new
                    // key, with its attribute text and data unchanged. Reading has to come first,
                    // as nothing is left to read after the deletion.
                    auto const row = ser::get_binary_data(db.get(), key);
                    ASSERT_TRUE(ser::delete_binary_data(db.get(), key));
                    key.replace(at + 1, spelling.size(), respelt);
                    ser::store_binary_data(db.get(), key, row.first, row.second.data(), row.second.size());
                    ++rows;
                }
                // A lower count would mean that some rows kept the former spelling, and the load
                // below would then test a mixture of two builds.
                EXPECT_EQ(rows, 8U); // "rule_" and "bitset_" of four rules
            }
            spelling = respelt;
            auto const facade = load_file(dom);
            // The two plain rules in source order, then the chain.
            ASSERT_THAT(collections_of(*facade),
                        ::testing::ElementsAre(LoadedCollection{"instances", "instances", 0, 0, true},
                                               LoadedCollection{"unknown_things", "unknown_things", 0, 0, true},
                                               LoadedCollection{"unnamed", "", 0, 2, false},
                                               ::testing::FieldsAre("unnamed", ::testing::_, 1, 2U, true)));
            // The counts above would also be right if rules had been swapped or cut at a false
            // marker. The concepts they make show that each rule kept its own data and its place,
            // including the order within the chain.
            std::vector<std::string> made;
            for (auto const& [cluster, collection] : facade->collections) {
                for (auto const& rule : collection.rules) {
                    made.push_back(facade->id_to_concept.at(std::stoul(rule->attribute("captures"))));
                }
            }
            EXPECT_THAT(made, ::testing::ElementsAre("BigRed", "Zed", "Aa", "Bb"));
        }
    }
}

// Concept names, attribute texts, labels and the version reach result JSON
// and concept lists as stored: a domain whose stored text is no UTF-8 is
// refused, naming the row. Names in other scripts load.
TEST(DomainLoader, TextThatIsNoUtf8IsRefused)
{
    // Each statement puts text in a different place: a lexicon concept, a lexicon label and
    // attribute, a rule attribute, and a literal that is not ASCII. The unchanged file has to load
    // first, so that the refusals below can be put down to the bytes changed.
    CompiledSource const domain("lexicon:{ paris } = City;\n"
                                "lexicon:{ köln } = Stadt@(land=\"Nordrhein\");\n"
                                "rule:{ <\"a\"> <\"b\"> } = Person@(kind=\"human\");\n"
                                "rule:{ <\"ça\"> } = Ca@(genre=\"männlich\");\n");
    auto const loaded = load_file(domain.dom());
    EXPECT_THAT((*loaded->domain_info)["dom"]["concepts"], ::testing::Contains("Ca"));
    std::string rule_row;
    // Looks up the key of the Person rule in the database so that the table need not spell it out.
    // The underscore is escaped because in a LIKE pattern a bare one stands for any single
    // character.
    ser::foreach_rule(
        domain.sources.open(),
        [&](ser::RuleRow const& row) {
            if (std::get<0>(row).find("Person") != std::string::npos) { // its concept is a number
                rule_row = std::get<0>(row);
            }
            return true;
        },
        "rule\\_%", '\\');
    ASSERT_FALSE(rule_row.empty());

    // Keeping the length matters because the data is binary: lengths and positions stored around
    // the text stay right, and the refusal is then about the text and not about a row that no
    // longer parses.
    struct Case {
        std::string row;
        std::string from; // replaced in the row's data (or attribute text) by
        std::string to;   // bytes of the same length
        bool attribute_text = false;
    };
    // The ways of not being UTF-8 differ: B7 is a continuation byte with no lead byte before it,
    // C3 and E0 are lead bytes whose continuation is absent, in one case with a bracket in its
    // place, and FF occurs in no UTF-8 text. The row marked true changes the attribute text, which
    // is stored apart from the data.
    Case const cases[] = {
        {"entities_literal", "City", "\xB7ity"},   {"entities_literal", "Nordrhein", "Nordrhei\xC3"},
        {"entities_literal", "\xC3\xB6", "\xC3("}, // the label of "ö"
        {rule_row, "human", "huma\xE0"},           {rule_row, "rules.qel", "rules.qe\xFF", true},
        {"sdk_version", std::string(), "\xFF"},    {"uniq_concept_map", "City", "\xB7ity"},
        {"uniq_capture_map", "City", "\xB7ity"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.row + ": " + c.from);
        // A new copy for each row, so that a single text is damaged at a time and the compiled
        // original stays as it was.
        velmor_test::TempDir dir;
        fs::path const copy = dir.path() / "copy.dom";
        fs::copy_file(domain.dom(), copy);
        {
            // The database is closed at the end of this block, before the load opens the same
            // file.
            auto const db = ser::open_file(copy);
            auto const row = ser::get_binary_data(db.get(), c.row);
            std::string attributes = row.first;
            std::string data(row.second.begin(), row.second.end());
            std::string& patched = c.attribute_text ? attributes : data;
            // The version's text is not known here, so there is nothing to search for and replace;
            // the byte is put in front of it instead.
            if (c.from.empty()) {
                patched.insert(0, c.to);
            } else {
                auto const at = patched.find(c.from);
                ASSERT_NE(at, std::string::npos);
                patched.replace(at, c.from.size(), c.to);
            }
            // Written back under the same key with both parts, of which one is patched and the
            // other is as it was read.
            ser::store_binary_data(db.get(), c.row, attributes, data.data(), data.size());
        }
        nox::DomainFacade facade("copy");
        std::string const message = velmor_test::exception_text([&] { nox::load_domain(facade, {}, copy.string()); });
        // The refusal has to name the file and the exact row, so that whoever gets it can find the
        // stored text. For a rule that is the whole key, with the source and line it came from.
        EXPECT_THAT(message, ::testing::StartsWith("Cannot load domain file \"" + copy.string() + "\""));
        EXPECT_THAT(message, ::testing::HasSubstr("row \"" + c.row + "\""));
    }
}
