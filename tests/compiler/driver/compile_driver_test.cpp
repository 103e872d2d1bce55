/*
 * Runs the whole compile driver, from option text to JSON answer, with a fake parser that maps a
 * source's text to a prepared tree and records which sources it was given. A test writes sources,
 * starts a build and compares the answer, the record of parsed sources and the files left on disk.
 * Faults found before parsing must leave the record empty, and a failed forced build must not
 * change an earlier output. Because the fake parser chooses by text, short words such as LEX or
 * SCOPES stand for whole rule files.
 */
#include "compiler/driver/compile_driver_fixture.hpp"

#include "compiler/builder/json_tables.hpp"
#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/file_guard.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/object_rows.hpp"
#include "foundation/base64.hpp"
#include "foundation/exception.hpp"
#include "foundation/options.hpp"
#include "foundation/path.hpp"

#include "compiler/builder/lexicon_fixture.hpp"
#include "compiler/driver/fake_parser.hpp"
#include "support/compiled_domain.hpp"
#include "support/rule_tree.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
namespace ser = nox::afst::serialization;
namespace node = nox::compiler::ast::node;
using namespace nox::compiler;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using velmor_test::FakeParser;
using velmor_test::ScopedEnv;
using velmor_test::TempDir;
using velmor_test::tree::root_of;

using namespace velmor_test::compile_driver;

namespace {

TEST_F(CompileDriverTest, EmptyOptionTextAnswersThatNothingWasGiven)
{
    // Compared as raw text, so the order of the keys is checked too.
    EXPECT_STREQ(build_domain(""), R"({"return":false,"sink":{"app":[{"msg":"No domain/input directory or )"
                                   R"(input-files given.","type":"error"}]}})");
}

TEST_F(CompileDriverTest, FolderWithoutRulesGivesTheEmptyDomainAndItsCompanion)
{
    // b is written before a, so creation order differs from name order.
    dir.write("b.qel", "// b\n");
    dir.write("a.qel", "// a\n");
    dir.write("notes.txt", "not a source\n");
    dir.write("c.QEL", "wrong extension\n");
    fs::create_directory(dir.path() / "sub");
    dir.write("sub/d.qel", "not searched\n");
    // The tree holds a variable and a test decorator; neither adds a row, so the domain keeps the
    // bare set of keys checked below.
    parser.add("// a\n", root_of({node::Variable{"x", "y"}, node::StatementDecorator{"test", "z", {}}}));

    EXPECT_EQ(compile({{"domains", dir.path().string()}}), (json{{"return", true}, {"sink", json::object()}}));

    // Name order, whatever order the folder lists them in.
    // Parsed once: a full build has every source parsed already when the
    // lexicon change detection asks for all of them.
    EXPECT_THAT(FakeParser::parsed(), ElementsAre(canonical("a.qel"), canonical("b.qel")));
    EXPECT_EQ(keys_of(dom), (std::set<std::string>{"build_id", "sdk_version", "uniq_capture_map",
                                                   "uniq_concept_definitions", "uniq_concept_map", "uniq_token_map"}));
    auto const names = ser::get_object<StringStringMap>(ser::open_file(companion_path(dom)), "uniq_id_2_filename_map");
    // The number in front is the source's position in name order, starting at 0. The same path is
    // also found under the name chop_filename returns.
    EXPECT_EQ(names.at("0_a.qel"), canonical("a.qel"));
    EXPECT_EQ(names.at("1_b.qel"), canonical("b.qel"));
    EXPECT_EQ(names.at(std::filesystem::chop_filename(canonical("a.qel"), 3)), canonical("a.qel"));
    EXPECT_TRUE(temporary_folder_is_empty());
}

TEST_F(CompileDriverTest, SourceFilesComeInNameOrderWithTheirExactExtension)
{
    std::vector<std::string> expected;
    // Files are made from p down to a and expected names go in at the front, so the list ends up
    // ascending while creation ran the other way.
    for (char name = 'p'; name >= 'a'; --name) {
        dir.write(std::string(1, name) + ".qel", "");
        expected.insert(expected.begin(), dir.path().string() + "/" + std::string(1, name) + ".qel");
    }
    dir.write("x.qel.bak", "");
    dir.write("y.Qel", "");
    dir.write("qel", "");
    // A folder with the right extension must not be taken for a source.
    fs::create_directory(dir.path() / "z.qel");
    Blackboard blackboard;
    add_source_files(dir.path().string(), ".qel", blackboard, false);
    std::vector<std::string> ids;
    for (auto const& provider : blackboard.pool.pending()) {
        ids.push_back(provider->get_id());
    }
    // The ids are the folder path as given plus the name, not the canonical path.
    EXPECT_EQ(ids, expected);

    Blackboard any;
    add_source_files(dir.path().string(), "", any, true);
    // An empty extension takes all regular files: the 16 sources plus x.qel.bak, y.Qel and qel
    // make 19. The folder z.qel stays out.
    EXPECT_EQ(any.pool.pending().size(), expected.size() + 3);
}

TEST_F(CompileDriverTest, InputFaultsAreApplicationErrorsAndTouchNothing)
{
    dir.write("a.qel", "// a\n");
    auto const missing = (dir.path() / "missing.qel").string();
    fs::create_directory(dir.path() / "folder");
    // Opening a pipe for reading blocks until a writer comes, so a build that tried to read it
    // would hang here instead of failing.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    struct Case {
        json options;
        std::string message;
    };
    Case const cases[] = {
        {{{"domains", missing}}, "Domain directory or config file [" + missing + "] does not exists"},
        {{{"input_files", canonical("a.qel") + "," + missing}}, "Could not find input qel file:[" + missing + "]"},
        {{{"input_files", (dir.path() / "folder").string()}},
         "Could not find input qel file:[" + (dir.path() / "folder").string() + "]"},
        {{{"input_files", (dir.path() / "pipe").string()}},
         "Could not find input qel file:[" + (dir.path() / "pipe").string() + "]"},
        // An existing path that is no folder adds no source.
        {{{"domains", (dir.path() / "pipe").string()}, {"output_file", dom.string()}},
         "No qel files to compile or data to compile."},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.options.dump());
        EXPECT_EQ(compile(test.options), app_error(test.message));
        // Together these checks show that the fault is found before anything is parsed or created.
        EXPECT_FALSE(fs::exists(dom));
        EXPECT_TRUE(FakeParser::parsed().empty());
        EXPECT_TRUE(temporary_folder_is_empty());
    }
}

TEST_F(CompileDriverTest, BadBase64IsAnApplicationErrorWithoutTemporarySource)
{
    auto const answer = compile({{"qel_base64", "not base64!"}, {"output_file", dom.string()}});
    EXPECT_FALSE(answer["return"]);
    // Only the option's name is required, since the rest of the wording is not fixed here.
    EXPECT_THAT(answer["sink"]["app"][0]["msg"].get<std::string>(), HasSubstr("qel_base64"));
    EXPECT_TRUE(temporary_folder_is_empty());
    EXPECT_FALSE(fs::exists(dom));
}

TEST_F(CompileDriverTest, Base64SourceIsCompiledAndRemoved)
{
    auto const answer =
        compile({{"qel_base64", nox::string::base64::encode("// inline\n")}, {"output_file", dom.string()}});
    EXPECT_EQ(answer, (json{{"return", true}, {"sink", json::object()}}));
    // ASSERT, because front() on an empty list is undefined.
    ASSERT_FALSE(FakeParser::parsed().empty());
    EXPECT_THAT(FakeParser::parsed().front(), HasSubstr("tmp-qel-"));
    EXPECT_TRUE(keys_of(dom).count("uniq_token_map"));
    EXPECT_TRUE(temporary_folder_is_empty());
}

TEST_F(CompileDriverTest, SourceCutInsideUtf8SequenceStopsTheBuild)
{
    dir.write("a.qel", "// a\n");
    // 0xC3 opens a two-byte UTF-8 sequence that the end of the file cuts off. c.qel is invalid as
    // well but is not reported, because the check stops at the first bad source.
    dir.write("b.qel", "// caf\xC3");
    dir.write("c.qel", "// also \xFF bad\n");
    auto const answer = compile({{"domains", dir.path().string()}});
    auto const id = dir.path().string() + "/b.qel";
    EXPECT_EQ(answer, (json{{"return", false},
                            {"sink", {{id, {{{"msg", "Invalid utf8 character in qel file, "}, {"type", "error"}}}}}}}));
    // a.qel is valid and comes first, yet was not parsed: the encoding of the sources is checked
    // before any parsing.
    EXPECT_TRUE(FakeParser::parsed().empty());
    EXPECT_FALSE(fs::exists(dom));
    EXPECT_TRUE(temporary_folder_is_empty());
}

TEST_F(CompileDriverTest, SyntaxErrorStopsAtItsSourceAndRemovesTheOutput)
{
    dir.write("a.qel", "ERROR here\n");
    dir.write("b.qel", "// b\n");
    auto const answer = compile({{"domains", dir.path().string()}});
    EXPECT_FALSE(answer["return"]);
    EXPECT_EQ(answer["sink"][canonical("a.qel")][0]["msg"], "bad statement");
    // b.qel is absent from the record, so parsing ended with the first faulty source.
    EXPECT_THAT(FakeParser::parsed(), ElementsAre(canonical("a.qel")));
    EXPECT_FALSE(fs::exists(dom));
}

TEST_F(CompileDriverTest, RuleThatCannotBeBuiltFailsAFullBuild)
{
    using namespace velmor_test::tree;
    // A repetition beyond the builder's limit, alone and inside a namespace.
    node::Statement const statements[] = {
        rule("Person", {token().literal("john").closure("20000")}),
        node::Namespace{"outer", {rule("Person", {token().literal("john").closure("20000")})}},
    };
    // The text is just the key under which the fake parser finds the tree added in the loop.
    dir.write("a.qel", "STATEMENT\n");
    for (auto const& statement : statements) {
        parser.add("STATEMENT\n", root_of({statement}));
        auto const answer = compile({{"domains", dir.path().string()}});
        EXPECT_FALSE(answer["return"]);
        EXPECT_EQ(answer["sink"][canonical("a.qel")][0]["msg"], "ERROR: Invalid iterator type or range");
        EXPECT_FALSE(fs::exists(dom));
        EXPECT_TRUE(temporary_folder_is_empty());
    }
}

TEST_F(CompileDriverTest, ConceptDefinitionsReachTheDomainAndAScopeConflictFailsIt)
{
    // Makes an "on" definition with a scope at a given line, the line an error will name.
    auto const on = [](char const* names, char const* scope, int line) {
        return node::AnnotationDefinition{names, {{"scope", node::AttributeValue(std::string(scope))}}, line};
    };
    dir.write("a.qel", "ON\n");
    parser.add("ON\n", root_of({on("Person, Place", "Sentence", 1), on("Person", "Sentence", 2)}));
    EXPECT_EQ(compile({{"domains", dir.path().string()}}), (json{{"return", true}, {"sink", json::object()}}));
    auto const db = ser::open_file(dom.string());
    // The list "Person, Place" is split into two definitions, and the second one for Person adds
    // none because its scope agrees.
    EXPECT_EQ(ser::get_object<AttributeCollectionMap>(db, "uniq_concept_definitions").size(), 2U);
    // The scope's name gets an id here, while Person and Place do not.
    EXPECT_EQ(ser::get_object<Id2Info>(db, "uniq_concept_map"), (Id2Info{{"Sentence", {1}}}));
    EXPECT_EQ(ser::get_object<Id2Info>(db, "uniq_capture_map"), (Id2Info{{"Sentence", {1}}}));

    auto const earlier = bytes_of(dom);
    dir.write("a.qel", "SCOPES\n");
    parser.add("SCOPES\n", root_of({on("Person", "Sentence", 1), on("Person", "Paragraph", 2)}));
    // With force the domain is built in full, though one exists already.
    auto const answer = compile({{"domains", dir.path().string()}, {"force", "true"}});
    EXPECT_FALSE(answer["return"]);
    EXPECT_EQ(
        answer["sink"][canonical("a.qel")],
        json::parse(R"([{"column":0,"line":2,"type":"error",)"
                    R"("msg":"The  'on Person {scope= ...} statement has multiple different scope definitions."}])"));
    // The failed build leaves the earlier output as it was.
    EXPECT_EQ(bytes_of(dom), earlier);
}

TEST_F(CompileDriverTest, OutputThatIsASourceIsRefusedUntouched)
{
    auto const a = dir.write("a.qel", "// a\n");
    // This source has the name that the companion file of x.dom would get, which the last case
    // relies on.
    auto const b = dir.write("x.dom_inc", "// b\n");
    fs::create_symlink(a, dir.path() / "link.dom");
    struct Case {
        json options;
        fs::path output;
        fs::path source;
    };
    // Four ways to hit a source: the same path, another spelling of it, a symbolic link to it, and
    // the companion file instead of the domain itself.
    Case const cases[] = {
        {{{"domains", dir.path().string()}, {"output_file", a.string()}}, a, a},
        {{{"input_files", a.string()}, {"output_file", (dir.path() / "." / "a.qel").string()}},
         dir.path() / "." / "a.qel",
         a},
        {{{"input_files", a.string()}, {"output_file", (dir.path() / "link.dom").string()}},
         dir.path() / "link.dom",
         a},
        {{{"input_files", a.string() + "," + b.string()}, {"output_file", (dir.path() / "x.dom").string()}},
         dir.path() / "x.dom_inc",
         b},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.options.dump());
        auto const answer = compile(test.options);
        EXPECT_EQ(answer["return"], false);
        auto const message = answer["sink"]["app"][0]["msg"].get<std::string>();
        EXPECT_THAT(message, HasSubstr(test.output.string()));
        EXPECT_THAT(message, HasSubstr(test.source.string()));
        EXPECT_EQ(bytes_of(a), "// a\n");
        EXPECT_EQ(bytes_of(b), "// b\n");
        // Writing through the link would change a.qel, and replacing the link would lose it;
        // neither may happen.
        EXPECT_TRUE(fs::is_symlink(dir.path() / "link.dom"));
        // Three entries, a.qel, x.dom_inc and link.dom: no partial output was left beside them.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
        EXPECT_TRUE(FakeParser::parsed().empty());
    }
}

TEST_F(CompileDriverTest, FullBuildRebuildsEveryLexiconWhateverTheCallerSaid)
{
    using velmor_test::lexicons::lexicon;
    dir.write("a.qel", "LEX\n");
    parser.add("LEX\n", root_of({lexicon({"walk"}, "Verb", {{"input", "stem"}})}));
    // Forced, and full because there is no output yet.
    for (bool const force : {true, false}) {
        SCOPED_TRACE(force);
        // Removes the output of the forced pass, since the second pass is full only when none
        // exists.
        fs::remove(dom);
        // The options object goes in directly, not as text, so the test can read what the build
        // wrote back into it.
        auto options = std::make_shared<nox::Options>();
        options->add("domains", dir.path().string());
        options->add("update_lexicons", "none");
        if (force) {
            options->add("force", "true");
        }
        auto const answer = json::parse(build_domain_(options));
        EXPECT_EQ(answer["return"], true) << answer.dump();
        // The caller's "none" was overwritten in the options object itself, so the caller sees the
        // value that the build used.
        EXPECT_EQ(options->get("update_lexicons"), "all");
        EXPECT_EQ(options->get("output_file"), dom.string());
        EXPECT_TRUE(keys_of(dom).count("entities_stem"));
        EXPECT_TRUE(keys_of(dom).count("lexicon_info"));
    }
}

TEST_F(CompileDriverTest, OutputThatIsNoRegularFileIsRefusedUntouched)
{
    dir.write("a.qel", "// a\n");
    auto const folder = dir.path() / "folder.dom";
    auto const pipe = dir.path() / "pipe.dom";
    fs::create_directory(folder);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    dir.write("plain.dom", "");
    // Here the domain path is a regular file and its companion path is a folder, so both paths
    // need the check.
    fs::create_directory(dir.path() / "plain.dom_inc");
    auto const source = nox::string::base64::encode("// a\n");
    struct Case {
        json options;
        fs::path refused;
    };
    Case const cases[] = {
        {{{"domains", dir.path().string()}, {"output_file", folder.string()}}, folder},
        {{{"domains", dir.path().string()}, {"output_file", folder.string()}, {"force", "true"}}, folder},
        {{{"qel_base64", source}, {"output_file", folder.string()}, {"unit_test", "true"}}, folder},
        {{{"domains", dir.path().string()}, {"output_file", pipe.string()}}, pipe},
        {{{"qel_base64", source}, {"output_file", pipe.string()}}, pipe},
        {{{"domains", dir.path().string()}, {"output_file", (dir.path() / "plain.dom").string()}},
         dir.path() / "plain.dom_inc"},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.options.dump());
        // The message names the refused path, which for the last case is the companion's.
        EXPECT_EQ(compile(test.options),
                  app_error("Output file [" + test.refused.string() + "] is not a regular file"));
        EXPECT_TRUE(FakeParser::parsed().empty());
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
        EXPECT_TRUE(fs::is_directory(dir.path() / "plain.dom_inc"));
        EXPECT_TRUE(temporary_folder_is_empty());
    }

    // A folder that does not exist: the domain database cannot be made there.
    auto const answer = compile({{"domains", dir.path().string()}, {"output_file", (folder / "no/x.dom").string()}});
    EXPECT_FALSE(answer["return"]);
    // A single message: the failure to create the database must not be followed by further ones.
    ASSERT_EQ(answer["sink"].size(), 1U) << answer.dump();
    EXPECT_EQ(answer["sink"]["app"].size(), 1U) << answer.dump();
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(temporary_folder_is_empty());
}

TEST_F(CompileDriverTest, DefineScanWarningsAreDroppedAndItsErrorsStopTheBuild)
{
    dir.write("a.qel", "WARN\n");
    EXPECT_EQ(compile({{"domains", dir.path().string()}}), (json{{"return", true}, {"sink", json::object()}}));
    EXPECT_TRUE(fs::exists(dom));

    // Forgets the first build's parsing, so the record can show that the second parsed nothing.
    FakeParser::parsed().clear();
    auto const earlier = bytes_of(dom);
    dir.write("b.qel", "BADDEFINE\n");
    auto const answer = compile({{"domains", dir.path().string()}, {"force", "true"}});
    EXPECT_FALSE(answer["return"]);
    EXPECT_EQ(answer["sink"][dir.path().string() + "/b.qel"][0]["msg"], "bad define");
    // a.qel is not parsed either, so the define scan of b.qel comes before the parsing of a.qel.
    EXPECT_TRUE(FakeParser::parsed().empty());
    EXPECT_EQ(bytes_of(dom), earlier);
}

TEST_F(CompileDriverTest, InputFilesLeaveEmptyPiecesOutAndDefaultNoOutput)
{
    dir.write("a.qel", "// a\n");
    dir.write("b.qel", "// b\n");
    auto options = std::make_shared<nox::Options>();
    options->add("input_files", canonical("a.qel") + ",," + canonical("b.qel"));
    // Nowhere to write: said so, nothing parsed, nothing written.
    EXPECT_EQ(json::parse(build_domain_(options)), app_error("No output file: \"output_file\" is missing or empty."));
    // The fallback text tells a missing option from an empty one: the build has stored an empty
    // value.
    EXPECT_EQ(options->get("output_file", "absent"), "");
    EXPECT_TRUE(FakeParser::parsed().empty());
    EXPECT_TRUE(temporary_folder_is_empty());

    FakeParser::parsed().clear();
    // "domains" names a plain file here, which adds no source, so a.qel is parsed once although
    // two options name it.
    auto const answer = compile({{"input_files", canonical("a.qel") + ",," + canonical("b.qel")},
                                 {"domains", canonical("a.qel")},
                                 {"output_file", dom.string()}});
    EXPECT_EQ(answer, (json{{"return", true}, {"sink", json::object()}}));
    // Parsed once: a full build has every source parsed already when the
    // lexicon change detection asks for all of them.
    EXPECT_THAT(FakeParser::parsed(), ElementsAre(canonical("a.qel"), canonical("b.qel")));
}

TEST_F(CompileDriverTest, RuleTestsThatCannotStartAreAnErrorThatKeepsTheOutput)
{
    // Without a language the tests have no analyzer.
    dir.write("a.qel", "// a\n");
    auto const answer = compile({{"domains", dir.path().string()}, {"unit_test", "true"}});
    EXPECT_EQ(answer, (json{{"return", false},
                            {"sink", {{"app", {{{"msg", "Language has not been set."}, {"type", "error"}}}}}}}));
    // The rule tests start after the domain is written, so their failure leaves it in place.
    EXPECT_TRUE(fs::exists(dom));
}

TEST_F(CompileDriverTest, ParseOnlyWritesNoOutput)
{
    dir.write("a.qel", "// a\n");
    for (auto const* force : {"false", "true"}) {
        SCOPED_TRACE(force);
        EXPECT_EQ(compile({{"domains", dir.path().string()}, {"parse_only", "true"}, {"force", force}}),
                  (json{{"return", true}, {"sink", json::object()}}));
        EXPECT_FALSE(fs::exists(dom));
        // a.qel alone remains in the folder, so no companion file was written either.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
    // An earlier output stays as it was.
    ASSERT_EQ(compile({{"domains", dir.path().string()}})["return"], true);
    auto const earlier = bytes_of(dom);
    // The source now differs from the built domain, so bytes that stay equal show that nothing was
    // rebuilt.
    dir.write("a.qel", "// a changed\n");
    for (auto const* force : {"false", "true"}) {
        SCOPED_TRACE(force);
        EXPECT_EQ(compile({{"domains", dir.path().string()}, {"parse_only", "true"}, {"force", force}}),
                  (json{{"return", true}, {"sink", json::object()}}));
        EXPECT_EQ(bytes_of(dom), earlier);
    }
}

TEST_F(CompileDriverTest, OptionFaultsLeaveAsExceptions)
{
    dir.write("a.qel", "// a\n");
    EXPECT_THROW(build_domain("{not json"), json::parse_error);
    EXPECT_THROW(compile({{"qel_base64", json::array({12})}}), json::type_error);
    EXPECT_THROW(compile({{"domains", dir.path().string()}, {"ignore_codes", "99999999999999999999"}}),
                 std::out_of_range);
    // Flags read late (the test step's, the failed test's printing) are
    // refused with the others, naming the option.
    for (char const* flag : {"force", "unit_test", "tag_output"}) {
        // A try block rather than EXPECT_THROW, because the message must name the flag. An
        // exception of another type leaves the test body and fails it.
        try {
            compile({{"domains", dir.path().string()}, {flag, "TRUE"}});
            ADD_FAILURE() << flag << " accepted";
        } catch (std::invalid_argument const& refused) {
            EXPECT_NE(std::string(refused.what()).find(std::string("\"") + flag + "\""), std::string::npos)
                << refused.what();
        }
    }
    EXPECT_TRUE(temporary_folder_is_empty());
}

TEST_F(CompileDriverTest, CompilationsOnTwoThreadsKeepTheirOwnAnswers)
{
    TempDir other;
    dir.write("a.qel", "// a\n");
    other.write("b.qel", "ERROR\n");
    std::string clean;
    std::string faulty;
    std::thread first([&] {
        // Each thread sets up a fake parser of its own beside the fixture's.
        FakeParser fake;
        // The answer is copied into a string, so it can be read after the thread has ended.
        clean = build_domain(json{{"domains", dir.path().string()}}.dump());
    });
    std::thread second([&] {
        FakeParser fake;
        faulty = build_domain(json{{"domains", other.path().string()}}.dump());
    });
    first.join();
    second.join();
    // The faulty build on the other thread must add nothing to this answer, and the clean one must
    // add no second source to the other.
    EXPECT_EQ(clean, R"({"return":true,"sink":{}})");
    auto const answer = json::parse(faulty);
    EXPECT_EQ(answer["sink"].size(), 1U);
    EXPECT_EQ(answer["sink"][fs::canonical(other.path() / "b.qel").string()][0]["msg"], "bad statement");
    EXPECT_TRUE(fs::exists(dom));
    EXPECT_FALSE(fs::exists(other.path() / "domain.dom"));
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
