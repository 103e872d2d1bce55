// Builds of what changed: the pair they start from, what they keep and
// when they build in full or give way.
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
#include "support/special_files.hpp"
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
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using velmor_test::FakeParser;
using velmor_test::tree::root_of;

using namespace velmor_test::compile_driver;

namespace {

TEST_F(IncrementalBuildTest, SavedDomainCarriesNoBusyMarker)
{
    change_source("// a changed\n");
    EXPECT_EQ(compile({{"domains", dir.path().string()}}), (json{{"return", true}, {"sink", json::object()}}));
    // Parsed once: no lexicon changed, and no other source to read.
    EXPECT_THAT(FakeParser::parsed(), ElementsAre(canonical("a.qel")));
    EXPECT_EQ(keys_of(dom), (std::set<std::string>{"build_id", "sdk_version", "uniq_capture_map",
                                                   "uniq_concept_definitions", "uniq_concept_map", "uniq_token_map"}));
    EXPECT_GT(mtime_of(dom), 1000000000);
    EXPECT_TRUE(temporary_folder_is_empty());
}

TEST_F(IncrementalBuildTest, FailureLeavesBothFilesByteForByte)
{
    using namespace velmor_test::tree;
    parser.add("RULE\n", root_of({rule("Person", {token().literal("john").closure("20000")})}));
    change_source("RULE\n");
    EXPECT_FALSE(compile({{"domains", dir.path().string()}})["return"]);
    expect_outputs_unchanged();
}

TEST_F(IncrementalBuildTest, SyntaxErrorLeavesBothFilesByteForByte)
{
    change_source("ERROR\n");
    auto const answer = compile({{"domains", dir.path().string()}});
    EXPECT_FALSE(answer["return"]);
    expect_outputs_unchanged();
}

TEST_F(IncrementalBuildTest, RetryRebuildsInFull)
{
    using namespace velmor_test::tree;
    parser.add("RULE\n", root_of({rule("Person", {token().literal("john").closure("20000")})}));
    change_source("RULE\n");
    // An error in a source is the answer, not a failure of the build: no
    // full rebuild, the outputs stay as they were.
    auto const answer = compile({{"domains", dir.path().string()}, {"retry", "true"}});
    EXPECT_FALSE(answer["return"]);
    EXPECT_THAT(answer.dump(), HasSubstr("ERROR: Invalid iterator type or range"));
    expect_outputs_unchanged();

    // A work copy that is no database: the incremental build cannot open
    // it; without "retry" the error leaves, with it a full build succeeds.
    change_source("// a\n");
    dir.write("domain.dom", "not a database");
    EXPECT_THROW(compile({{"domains", dir.path().string()}}), ser::FileFormatException);
    // The error names the output, not its work copy, which is gone.
    try {
        compile({{"domains", dir.path().string()}});
    } catch (ser::FileFormatException const& error) {
        EXPECT_THAT(error.what(), HasSubstr("Can't open database " + dom.string() + ":"));
    }
    EXPECT_EQ(bytes_of(dom), "not a database");
    EXPECT_TRUE(temporary_folder_is_empty());
    EXPECT_EQ(compile({{"domains", dir.path().string()}, {"retry", "true"}}),
              (json{{"return", true}, {"sink", json::object()}}));
    EXPECT_TRUE(keys_of(dom).count("uniq_token_map"));
    EXPECT_TRUE(temporary_folder_is_empty());
}

TEST_F(IncrementalBuildTest, ChangedSourceIsBuiltWhateverItsTime)
{
    struct Case {
        char const* text;
        long seconds;
        long nanoseconds;
        bool built;
    };
    // The output's time is 1000000000 s exactly. What a source holds
    // decides, not its time: a source copied or moved in keeps an old time.
    for (auto const& test : std::vector<Case>{{"// a changed\n", 1000000000, 500000000, true},
                                              {"// a changed again\n", 999999999, 999999999, true},
                                              {"// b changed\n", 900000000, 0, true},
                                              {"// b changed\n", 1000000100, 0, false}}) {
        SCOPED_TRACE(test.text);
        dir.write("a.qel", test.text);
        set_mtime(dir.path() / "a.qel", test.seconds, test.nanoseconds);
        set_mtime(dom, 1000000000);
        FakeParser::parsed().clear();
        EXPECT_EQ(compile({{"domains", dir.path().string()}})["return"], true);
        EXPECT_EQ(FakeParser::parsed().size(), test.built ? 1U : 0U);
        EXPECT_EQ(mtime_of(dom) != 1000000000, test.built);
    }
}

TEST_F(IncrementalBuildTest, OptionsThatChangeResultsBuildInFull)
{
    struct Case {
        json options;
        bool built;
    };
    auto const with = [&](json options) {
        options["domains"] = dir.path().string();
        return options;
    };
    for (auto const& test : std::vector<Case>{{with({{"strict", "true"}}), true},
                                              {with({{"strict", "true"}}), false},
                                              {with({}), true},
                                              {with({{"ignore_codes", "0x4"}}), true},
                                              {with({{"ignore_codes", "0x4"}}), false},
                                              {with({{"zorvik", "/nowhere"}}), true},
                                              // Without a language only warnings read the data folder.
                                              {with({{"zorvik", "/elsewhere"}}), false},
                                              {with({}), false},
                                              {with({{"raw_lexicon_entries", "true"}}), true},
                                              {with({{"force", "false"}}), true},
                                              {with({}), false}}) {
        SCOPED_TRACE(test.options.dump());
        FakeParser::parsed().clear();
        EXPECT_EQ(compile(test.options)["return"], true);
        EXPECT_EQ(FakeParser::parsed().size(), test.built ? 1U : 0U);
    }
}

// A companion that does not say what the domain file beside it was built
// from: the folder is built in full, once.
TEST_F(IncrementalBuildTest, CompanionWithoutBuildRecordBuildsInFull)
{
    auto const edit_record = [&](auto&& edit) {
        auto const db = ser::open_file(companion_path(dom));
        auto const row = ser::get_binary_data(db.get(), "uniq_build_record");
        auto record = json::parse(row.second.begin(), row.second.end());
        edit(record);
        auto const text = record.dump();
        ser::store_binary_data(db.get(), "uniq_build_record", "", text.data(), text.size());
    };
    struct Case {
        char const* title;
        std::function<void()> make;
    };
    Case const cases[] = {
        {"no record",
         [&] { ASSERT_TRUE(ser::delete_binary_data(ser::open_file(companion_path(dom)).get(), "uniq_build_record")); }},
        // As the builds before wrote it: it names no domain file.
        {"a record of an earlier build",
         [&] {
             edit_record([](json& record) {
                 record.erase("domain");
                 record.erase("sources_read");
             });
         }},
        {"another domain file's record", [&] { edit_record([](json& record) { record["domain"] = "other"; }); }},
        // The domain file alone put back by an earlier compile of the folder
        // (cp -p), the companion of the later one kept.
        {"an earlier compile's domain file",
         [&] {
             fs::path const earlier = dir.path() / "earlier.dom.saved";
             fs::copy_file(dom, earlier);
             change_source("// a changed\n");
             ASSERT_EQ(compile({{"domains", dir.path().string()}})["return"], true);
             fs::rename(earlier, dom);
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        c.make();
        FakeParser::parsed().clear();
        EXPECT_EQ(compile({{"domains", dir.path().string()}})["return"], true);
        EXPECT_THAT(FakeParser::parsed(), ElementsAre(canonical("a.qel")));
        FakeParser::parsed().clear();
        EXPECT_EQ(compile({{"domains", dir.path().string()}})["return"], true);
        EXPECT_TRUE(FakeParser::parsed().empty());
    }
}

TEST_F(IncrementalBuildTest, FailingTestStepKeepsTheOutput)
{
    // Incremental: the build saves, then the test step's parse throws.
    change_source("// a changed\n");
    parser.throw_from_parse(2);
    EXPECT_EQ(compile({{"domains", dir.path().string()}, {"unit_test", "true"}}), app_error("runtime in parser"));
    EXPECT_TRUE(fs::exists(dom));
    EXPECT_NE(mtime_of(dom), 1000000000);
    EXPECT_TRUE(temporary_folder_is_empty());

    // Full: the output is put in place before the test step and stays.
    FakeParser::parsed().clear();
    EXPECT_EQ(compile({{"domains", dir.path().string()}, {"unit_test", "true"}, {"force", "true"}}),
              app_error("runtime in parser"));
    EXPECT_THAT(FakeParser::parsed(), ElementsAre(canonical("a.qel"), canonical("a.qel")));
    EXPECT_TRUE(keys_of(dom).count("uniq_token_map"));
}

TEST_F(IncrementalBuildTest, FatalErrorLeavesIncrementalButNotFullBuilds)
{
    change_source("FATAL\n");
    try {
        compile({{"domains", dir.path().string()}});
        ADD_FAILURE() << "the fatal error did not leave the compilation";
    } catch (nox::FatalException const& error) {
        EXPECT_STREQ(error.what(), "fatal in parser");
    }
    expect_outputs_unchanged();

    EXPECT_EQ(compile({{"domains", dir.path().string()}, {"force", "true"}}), app_error("fatal in parser"));
    expect_outputs_unchanged();
}

// Makes the named step of putting work files in place raise `Error`.
template <typename Error>
class FailingStep {
public:
    explicit FailingStep(std::string step)
    {
        failing() = std::move(step);
        set_file_step_hook([](std::string const& step) {
            if (step == failing()) {
                throw Error();
            }
        });
    }
    ~FailingStep() { set_file_step_hook(nullptr); }
    FailingStep(FailingStep const&) = delete;
    FailingStep& operator=(FailingStep const&) = delete;

private:
    static std::string& failing()
    {
        static std::string step;
        return step;
    }
};

struct DiskFull : fs::filesystem_error {
    DiskFull() : fs::filesystem_error("cannot write", std::make_error_code(std::errc::no_space_on_device)) {}
};

TEST_F(IncrementalBuildTest, FailureToPutTheOutputInPlaceIsAnErrorAndChangesNothing)
{
    for (auto const* step : {"copy", "lock", "link", "rename companion", "rename domain"}) {
        SCOPED_TRACE(step);
        change_source(std::string("// a changed at ") + step + "\n");
        {
            FailingStep<DiskFull> failing(step);
            auto const answer = compile({{"domains", dir.path().string()}});
            EXPECT_EQ(answer["return"], false);
            EXPECT_THAT(answer["sink"]["app"][0]["msg"].get<std::string>(), HasSubstr("No space left on device"));
        }
        expect_outputs_unchanged();
        // Only the sources and the two outputs: no work file stays beside them.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
    }
}

TEST_F(IncrementalBuildTest, FullBuildEndingInAnyExceptionLeavesTheEarlierOutput)
{
    change_source("// a changed\n");
    for (auto const* step : {"rename companion", "rename domain"}) {
        SCOPED_TRACE(step);
        {
            FailingStep<std::bad_alloc> failing(step);
            EXPECT_EQ(compile({{"domains", dir.path().string()}, {"force", "true"}}), app_error("std::bad_alloc"));
        }
        expect_outputs_unchanged();
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
    }
    // Without an earlier output none is left either.
    fs::remove(dom);
    fs::remove(companion_path(dom));
    {
        FailingStep<std::bad_alloc> failing("rename domain");
        EXPECT_EQ(compile({{"domains", dir.path().string()}}), app_error("std::bad_alloc"));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// What others make of the source while a build reads it.
enum class Outside {
    gone,          // removed once the folder was listed
    gone_and_back, // removed then, and back as soon as its open failed
    cut,           // cut short while it is read
    folder,        // a folder in its place: there, but unreadable
    link_loop,     // a link to itself in its place: there, but unreadable
    fifo,          // a FIFO in its place, which nobody writes: there, but no file to read
    socket,        // a socket in its place: there, but no file to read
    device,        // a link to a device in its place: there, but no file to read
    short_file,    // a link to a file whose reads end before its size (file_shorter_than_its_size)
};

struct AtSourceSteps {
    static fs::path& source()
    {
        static fs::path path;
        return path;
    }
    static Outside& outside()
    {
        static Outside what = Outside::gone;
        return what;
    }
    AtSourceSteps(fs::path const& path, Outside what)
    {
        source() = path;
        outside() = what;
        set_file_step_hook([](std::string const& step) {
            static std::string kept;
            std::error_code ignored;
            // Once: a build that falls back to a full one reads them again.
            if (step == "read sources" && outside() != Outside::cut &&
                fs::is_regular_file(fs::symlink_status(source(), ignored))) {
                kept = bytes_of(source());
                fs::remove(source());
                if (outside() == Outside::folder) {
                    fs::create_directory(source());
                } else if (outside() == Outside::link_loop) {
                    fs::create_symlink(source().filename(), source());
                } else if (outside() == Outside::fifo) {
                    velmor_test::make_fifo(source());
                } else if (outside() == Outside::socket) {
                    velmor_test::make_socket(source());
                } else if (outside() == Outside::device) {
                    fs::create_symlink("/dev/null", source());
                } else if (outside() == Outside::short_file) {
                    fs::create_symlink(velmor_test::file_shorter_than_its_size()->path, source());
                }
            } else if (step == "read source failed" && outside() == Outside::gone_and_back && !fs::exists(source())) {
                std::ofstream(source(), std::ios::binary) << kept;
            } else if (step == "read source rest" && outside() == Outside::cut && fs::file_size(source()) > 1) {
                fs::resize_file(source(), 1);
            }
        });
    }
    ~AtSourceSteps() { set_file_step_hook(nullptr); }
    AtSourceSteps(AtSourceSteps const&) = delete;
    AtSourceSteps& operator=(AtSourceSteps const&) = delete;
};

// A source gone when the build opens it (whether or not it is back by the
// time anything could look again), or cut short while the build reads it,
// changed the sources during the build: a build whose caller compiles again
// (a load) gives way, making nothing and answering no id, instead of
// building in full (with "retry") or failing; the next compilation lists the
// folder again. Without that caller the failure to open or read it stays
// the answer, and so it does for a source that is there but cannot be read,
// saying why: also one that is no regular file, refused without waiting
// for a writer, and one whose reads end before its size while its status
// holds, which is no source being cut.
TEST_F(IncrementalBuildTest, SourceChangedWhileReadGivesWayToACallerThatCompilesAgain)
{
    enum class Answer { gives_way, throws, app_error };
    struct Case {
        char const* title;
        Outside outside;
        bool force;
        bool compiles_again;
        bool retry;
        Answer answer;
        // "%" stands for the source's path.
        char const* failure = "";
    };
    char const* const missing = "Cannot open file [%]: No such file or directory";
    char const* const cut = "Cannot read file [%]: it was cut short while it was read";
    char const* const fifo = "Cannot open file [%]: it is not a regular file (a FIFO)";
    std::vector<Case> cases = {
        {"gone, incremental, by a load", Outside::gone, false, true, true, Answer::gives_way},
        {"gone, incremental, compiling again without retry", Outside::gone, false, true, false, Answer::gives_way},
        {"gone, full, by a load", Outside::gone, true, true, true, Answer::gives_way},
        {"gone, incremental, by hand", Outside::gone, false, false, false, Answer::throws, missing},
        {"gone, incremental, by hand with retry", Outside::gone, false, false, true, Answer::app_error, missing},
        {"gone, full, by hand", Outside::gone, true, false, false, Answer::app_error, missing},
        {"gone and back, incremental, by a load", Outside::gone_and_back, false, true, true, Answer::gives_way},
        {"gone and back, full, by a load", Outside::gone_and_back, true, true, true, Answer::gives_way},
        {"gone and back, incremental, by hand", Outside::gone_and_back, false, false, false, Answer::throws, missing},
        {"gone and back, full, by hand", Outside::gone_and_back, true, false, false, Answer::app_error, missing},
        {"cut, incremental, by a load", Outside::cut, false, true, true, Answer::gives_way},
        {"cut, full, by a load", Outside::cut, true, true, true, Answer::gives_way},
        {"cut, incremental, by hand", Outside::cut, false, false, false, Answer::throws, cut},
        {"cut, full, by hand", Outside::cut, true, false, false, Answer::app_error, cut},
        {"a folder, incremental, by a load", Outside::folder, false, true, true, Answer::app_error,
         "Cannot open file [%]: Is a directory"},
        {"a folder, full, by a load", Outside::folder, true, true, true, Answer::app_error,
         "Cannot open file [%]: Is a directory"},
        {"a link to itself, incremental, by a load", Outside::link_loop, false, true, true, Answer::app_error,
         "Cannot open file [%]: Too many levels of symbolic links"},
        {"a link to itself, full, by a load", Outside::link_loop, true, true, true, Answer::app_error,
         "Cannot open file [%]: Too many levels of symbolic links"},
        {"a FIFO, incremental, by a load", Outside::fifo, false, true, true, Answer::app_error, fifo},
        {"a FIFO, full, by a load", Outside::fifo, true, true, true, Answer::app_error, fifo},
        {"a FIFO, incremental, by hand", Outside::fifo, false, false, false, Answer::throws, fifo},
        {"a socket, incremental, by a load", Outside::socket, false, true, true, Answer::app_error,
         "Cannot open file [%]: it is not a regular file (a socket)"},
        {"a device, full, by a load", Outside::device, true, true, true, Answer::app_error,
         "Cannot open file [%]: it is not a regular file (a character device)"},
    };
    std::string short_read;
    if (auto const short_file = velmor_test::file_shorter_than_its_size()) {
        short_read = "Cannot read file [%]: " + short_file->ended();
        cases.push_back({"ends before its size, incremental, by a load", Outside::short_file, false, true, true,
                         Answer::app_error, short_read.c_str()});
        cases.push_back({"ends before its size, full, by a load", Outside::short_file, true, true, true,
                         Answer::app_error, short_read.c_str()});
        cases.push_back({"ends before its size, incremental, by hand", Outside::short_file, false, false, false,
                         Answer::throws, short_read.c_str()});
    } else {
        std::cout << "no file under /sys reads shorter than its size here: those rows are left out\n";
    }
    fs::path const source = dir.path() / "a.qel";
    // Should an open of the FIFO wait for a writer, one comes a while later.
    velmor_test::LateFifoWriter const late_writer(source);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        change_source("// a changed\n");
        before_dom = bytes_of(dom);
        before_inc = bytes_of(companion_path(dom));
        auto const options = std::make_shared<nox::Options>();
        options->add("domains", dir.path().string());
        for (auto const& [key, on] : {std::pair{"force", c.force}, std::pair{compiles_again_option, c.compiles_again},
                                      std::pair{"retry", c.retry}}) {
            if (on) {
                options->add(key, "true");
            }
        }
        std::string error;
        json answer;
        {
            AtSourceSteps const at(source, c.outside);
            try {
                answer = json::parse(build_domain_(options));
            } catch (nox::Exception const& failure) {
                error = failure.what();
            }
        }
        EXPECT_EQ(options->get(output_build_id_option, ""), "");
        expect_outputs_unchanged();
        std::string failure = c.failure;
        if (auto const at = failure.find('%'); at != std::string::npos) {
            failure.replace(at, 1, source.string());
        }
        if (c.answer == Answer::gives_way) {
            EXPECT_EQ(answer, (json{{"return", true}, {"sink", json::object()}}));
            EXPECT_EQ(error, "");
        } else if (c.answer == Answer::throws) {
            EXPECT_EQ(error, failure);
        } else {
            EXPECT_EQ(answer["return"], false);
            EXPECT_THAT(answer.dump(), HasSubstr(failure));
        }
        fs::remove(source);
    }
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
