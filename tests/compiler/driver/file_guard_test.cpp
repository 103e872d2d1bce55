/*
 * Exercises the two guards that let a build work away from its output and then put a domain file
 * and its companion in place together. OriginalFileGuard hands out new names beside the output,
 * while TempFileGuard starts from copies in the system's temporary folder. With both, the build
 * writes to the work paths, save decides whether the pair in place is replaced, and the destructor
 * removes what is left. The tests compare contents, modes and folder listings after each of these
 * steps, also when a step fails. The last two cover QelCachFiles, which turns source texts into
 * temporary files.
 */
#include "compiler/driver/file_guard.hpp"

#include "compiler/driver/build_record.hpp"
#include "core-afst/src/files_store.hpp"

#include "foundation/base64.hpp"
#include "foundation/file.hpp"

#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
using namespace nox::compiler;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using velmor_test::LogCapture;
using velmor_test::ScopedEnv;
using velmor_test::TempDir;

namespace {

// The form of a random UUID: the third group starts with the version digit 4 and the fourth with
// one of the variant digits 8, 9, a or b.
constexpr char uuid_pattern[] = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";

std::string content(fs::path const& p)
{
    return nox::file::load(p.c_str());
}

unsigned mode_of(fs::path const& p)
{
    // Zeroed first, because EXPECT goes on after a failure and the mode is read all the same;
    // ASSERT cannot be used in a function that returns a value.
    struct stat status {};
    EXPECT_EQ(::stat(p.c_str(), &status), 0) << p;
    // Keeps the permission bits with the set-id and sticky bits and drops the file type.
    return status.st_mode & 07777;
}

// The order of a directory listing is unspecified, so callers compare only the number of names.
std::vector<std::string> names_in(fs::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Every test gets its own temporary folder as the system one, so that what the
// guards leave behind can be listed.
class FileGuards : public ::testing::Test {
protected:
    TempDir out;
    TempDir tmp;
    // Declared after tmp, as its initializer reads the path of that folder.
    ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
};

TEST_F(FileGuards, OriginalGuardBuildsBesideTheOutputAndRenamesIntoPlace)
{
    auto const dom = out.write("x.dom", "domain");
    out.write("x.dom_inc", "companion");
    // Each stream is a temporary that closes at the end of its statement, so the content is
    // written out before save looks at the files.
    auto const write_work = [](FileGuard const& guard) {
        std::ofstream(guard.copy_to_work_on()) << "built";
        std::ofstream(guard.copy_inc_to_work_on()) << "built companion";
    };
    {
        OriginalFileGuard guard(dom);
        auto const work = guard.copy_to_work_on();
        EXPECT_EQ(guard.dom(), dom);
        EXPECT_EQ(work.parent_path(), out.path());
        EXPECT_THAT(work.filename().string(), MatchesRegex(std::string("\\.x\\.dom-") + uuid_pattern + "\\.work"));
        EXPECT_EQ(guard.copy_inc_to_work_on(), fs::path(work.string() + "_inc"));
        // The guard only picks a name; making the file is left to the build.
        EXPECT_FALSE(fs::exists(work));
        // Not saved: the output stays, the work files go.
        write_work(guard);
    }
    EXPECT_EQ(content(dom), "domain");
    EXPECT_EQ(content(out.path() / "x.dom_inc"), "companion");
    // Counting the names finds leftovers whatever their random part is: only the output and its
    // companion may remain.
    EXPECT_EQ(names_in(out.path()).size(), 2U);
    {
        OriginalFileGuard guard(dom);
        write_work(guard);
        guard.save();
    }
    EXPECT_EQ(content(dom), "built");
    EXPECT_EQ(content(out.path() / "x.dom_inc"), "built companion");
    EXPECT_EQ(names_in(out.path()).size(), 2U);
    EXPECT_TRUE(names_in(tmp.path()).empty());

    // Nothing needs to exist; "_inc" goes after the whole path text.
    OriginalFileGuard missing(out.path() / "no.such.dom");
    EXPECT_EQ(missing.copy_inc_to_work_on(), fs::path(missing.copy_to_work_on().string() + "_inc"));
    // The suffix is added to the text of the path, so after a trailing slash it becomes a name of
    // its own.
    EXPECT_EQ(companion_path("a/b.dom/"), fs::path("a/b.dom/_inc"));
    EXPECT_FALSE(fs::exists(out.path() / "no.such.dom"));
}

TEST_F(FileGuards, FailingStepPutsTheEarlierFilesBack)
{
    auto const dom = out.write("x.dom", "domain");
    auto const inc = out.write("x.dom_inc", "companion");
    // The steps in the order they run. A failure at "rename domain" comes after the companion's
    // turn, so the old companion has to be put back as well.
    for (auto const* step : {"link", "rename companion", "rename domain"}) {
        SCOPED_TRACE(step);
        // Static, so that the lambda below can read it without a capture. It is assigned
        // separately because a static is initialized only once, not in each round.
        static std::string failing;
        failing = step;
        set_file_step_hook([](std::string const& name) {
            if (name == failing) {
                throw std::runtime_error("step failed");
            }
        });
        {
            OriginalFileGuard guard(dom);
            std::ofstream(guard.copy_to_work_on()) << "built";
            std::ofstream(guard.copy_inc_to_work_on()) << "built companion";
            EXPECT_THROW(guard.save(), std::runtime_error);
        }
        // Taken out again at once, as the hook would otherwise stay installed for later saves.
        set_file_step_hook(nullptr);
        EXPECT_EQ(content(dom), "domain");
        EXPECT_EQ(content(inc), "companion");
        EXPECT_EQ(names_in(out.path()).size(), 2U);
    }
}

TEST_F(FileGuards, OutputThatIsALinkIsReplacedAtItsTarget)
{
    TempDir elsewhere;
    auto const target = elsewhere.write("real.dom", "domain");
    auto const dom = out.path() / "x.dom";
    fs::create_symlink(target, dom);
    {
        OriginalFileGuard guard(dom);
        // The work files go beside the file the link points to, so the renaming replaces that file
        // and leaves the link itself alone.
        EXPECT_EQ(guard.copy_to_work_on().parent_path(), elsewhere.path());
        std::ofstream(guard.copy_to_work_on()) << "built";
        std::ofstream(guard.copy_inc_to_work_on()) << "built companion";
        guard.save();
    }
    EXPECT_TRUE(fs::is_symlink(dom));
    EXPECT_EQ(content(target), "built");
    // The companion is named after the link, not after its target: it appears in the output
    // folder, and nothing but the domain file remains in the other one.
    EXPECT_EQ(content(out.path() / "x.dom_inc"), "built companion");
    EXPECT_EQ(names_in(elsewhere.path()).size(), 1U);
}

// Two builds of one output that overlap: the one that read the sources
// earlier and finishes last leaves the other's output in place (with the same
// options; the companion in place says when its build read them).
TEST_F(FileGuards, OutputOfSourcesReadLaterStaysInPlace)
{
    auto const write_record = [](fs::path const& file, std::string const& options, std::int64_t read) {
        auto const db = nox::afst::serialization::open_file(file);
        ASSERT_TRUE(nox::afst::serialization::create_cbf_table(db.get()));
        BuildRecord record;
        record.options = options;
        record.sources_read = read;
        write_build_record(db.get(), record);
    };
    struct Case {
        char const* title;
        std::int64_t in_place; // when the build in place read its sources; -1: none recorded
        std::string in_place_options;
        std::int64_t own;
        bool replaced;
    };
    // Only a strictly later read with the same options holds the place: 200 against 100 stays,
    // while 100 against 100 is replaced. With other options the times are not compared, and a
    // record without a time does not hold back a new build.
    Case const cases[] = {
        {"read later", 200, "{}", 100, false},
        {"read earlier", 100, "{}", 200, true},
        {"read at the same time", 100, "{}", 100, true},
        {"built with other options", 200, "{\"strict\":\"true\"}", 100, true},
        {"an earlier build's record", -1, "{}", 100, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        fs::path const folder = out.path() / c.title;
        fs::create_directories(folder);
        auto const dom = folder / "x.dom";
        std::ofstream(dom) << "domain";
        auto const inc = folder / "x.dom_inc";
        write_record(inc, c.in_place_options, c.in_place);
        auto const in_place = content(inc);
        for (bool const temporary : {false, true}) {
            std::unique_ptr<FileGuard> guard;
            if (temporary) {
                guard = std::make_unique<TempFileGuard>(dom);
            } else {
                guard = std::make_unique<OriginalFileGuard>(dom);
            }
            std::ofstream(guard->copy_to_work_on(), std::ios::trunc) << "built";
            // TempFileGuard has already copied the companion in place to this path, and the record
            // must go into a new database. For the other guard there is nothing to remove, which
            // fs::remove accepts.
            fs::remove(guard->copy_inc_to_work_on());
            write_record(guard->copy_inc_to_work_on(), "{}", c.own);
            // Read before save, as the work file may be gone afterwards.
            auto const built = content(guard->copy_inc_to_work_on());
            EXPECT_EQ(guard->save(), c.replaced);
            // Ends the guard, so that its clean-up is done before the folders are listed.
            guard.reset();
            EXPECT_EQ(content(dom), c.replaced ? "built" : "domain");
            EXPECT_EQ(content(inc), c.replaced ? built : in_place);
            // The work files of a build that stood back are gone too.
            EXPECT_EQ(names_in(folder).size(), 2U);
            EXPECT_TRUE(names_in(tmp.path()).empty());
            // Sets the first state up again for the second guard. The companion is made anew but
            // still compared with the bytes read before the loop, so writing the same record twice
            // has to give the same file.
            std::ofstream(dom, std::ios::trunc) << "domain";
            fs::remove(inc);
            write_record(inc, c.in_place_options, c.in_place);
        }
    }
}

// A build that comes to put its output in place keeps the pair in place when
// that pair is the same domain (built from the same source texts with the same
// options, its domain file carrying the id its companion names), and gives way
// when the sources changed since it read them.
TEST_F(FileGuards, SaveKeepsTheSameDomainAndGivesWayToChangedSources)
{
    namespace ser = nox::afst::serialization;
    // Writes the same id into the domain file and into the companion's record, which is what makes
    // the two a pair. The source is given as text and stamped directly, so "/r.qel" need not
    // exist.
    auto const write_pair = [](fs::path const& dom, fs::path const& inc, std::string const& domain,
                               std::string const& options, std::string const& source, std::int64_t read) {
        {
            auto const db = ser::open_file(dom);
            ASSERT_TRUE(ser::create_cbf_table(db.get()));
            write_domain_id(db.get(), domain);
        }
        auto const db = ser::open_file(inc);
        ASSERT_TRUE(ser::create_cbf_table(db.get()));
        BuildRecord record;
        record.options = options;
        record.sources["/r.qel"] = stamp_of(source);
        record.domain = domain;
        record.sources_read = read;
        write_build_record(db.get(), record);
    };
    struct Case {
        char const* title;
        std::string options;     // of the pair in place
        std::string source;      // the text its record names
        std::string domain_file; // the id its domain file carries
        std::int64_t read;       // when its build read the sources (this build: 200)
        bool sources_unchanged;  // what this build's source check answers
        bool checked;            // whether the build comes to ask it
        // Both "own" and "in place" make save return true, since a valid domain is there
        // afterwards; only giving way returns false.
        char const* answer;      // "own", "in place", or "" (gave way)
        bool keep = true;        // keep_same_domain (false: forced, or rebuilding an unreadable output)
    };
    // The same domain is looked for first, so a pair read at 300 is kept although this build read
    // at 200, and the source check is not asked. For other sources the read times come next: 300
    // is later than 200, so the build gives way unasked. Only a build about to replace the pair
    // asks whether its sources are unchanged, and a "no" makes it give way too.
    Case const cases[] = {
        {"the same domain", "{}", "a", "placed", 100, true, false, "in place"},
        {"the same domain, built from a later read", "{}", "a", "placed", 300, true, false, "in place"},
        {"the same domain, while the sources changed since", "{}", "a", "placed", 100, false, false, "in place"},
        {"the same domain, asked to replace it", "{}", "a", "placed", 100, true, true, "own", false},
        {"the same sources, its domain file put back alone", "{}", "a", "other", 100, true, true, "own"},
        {"the same sources with other options", "{\"strict\":\"true\"}", "a", "placed", 100, true, true, "own"},
        {"other sources", "{}", "b", "placed", 100, true, true, "own"},
        {"other sources, read later", "{}", "b", "placed", 300, true, false, ""},
        {"other sources, while the sources changed since", "{}", "b", "placed", 100, false, true, ""},
    };
    // Written once (each database write waits for the disk), copied per case.
    TempDir made;
    auto const own_dom = made.path() / "own.dom";
    write_pair(own_dom, companion_path(own_dom), "own", "{}", "a", 200);
    for (Case const& c : cases) {
        auto const placed = made.path() / (c.title + std::string(".dom"));
        write_pair(placed, companion_path(placed), "placed", c.options, c.source, c.read);
        if (c.domain_file != "placed") {
            auto const db = ser::open_file(placed);
            // Changes the id in the domain file alone, so that it no longer agrees with the one
            // its companion names.
            write_domain_id(db.get(), c.domain_file);
        }
        for (bool const temporary : {false, true}) {
            SCOPED_TRACE(std::string(c.title) + (temporary ? ", incremental" : ", full"));
            // A folder for each case and guard, so that the number of names at the end counts the
            // leftovers of one build only.
            fs::path const folder = out.path() / (c.title + std::string(temporary ? "-t" : "-o"));
            fs::create_directories(folder);
            auto const dom = folder / "x.dom";
            auto const inc = folder / "x.dom_inc";
            fs::copy_file(placed, dom);
            fs::copy_file(companion_path(placed), inc);
            auto const dom_before = content(dom);
            auto const inc_before = content(inc);
            // The inode tells a replaced file from an untouched one even where the contents would
            // be equal.
            struct stat before {};
            ASSERT_EQ(::stat(inc.c_str(), &before), 0);
            std::unique_ptr<FileGuard> guard;
            if (temporary) {
                guard = std::make_unique<TempFileGuard>(dom);
            } else {
                guard = std::make_unique<OriginalFileGuard>(dom);
            }
            // TempFileGuard has already put its copies at these paths, and copy_file raises on an
            // existing target unless told to overwrite it.
            fs::copy_file(own_dom, guard->copy_to_work_on(), fs::copy_options::overwrite_existing);
            fs::copy_file(companion_path(own_dom), guard->copy_inc_to_work_on(), fs::copy_options::overwrite_existing);
            guard->keep_same_domain(c.keep);
            // Counts the calls, as the test also checks that the source check is not run when its
            // answer would not matter.
            int checks = 0;
            guard->check_sources_with([&] {
                ++checks;
                return c.sources_unchanged;
            });

            std::string const answer = c.answer;
            EXPECT_EQ(guard->save(), !answer.empty());
            // Names the domain that is now in place: this build's id, the id of the pair that was
            // kept, or nothing when the build gave way.
            EXPECT_EQ(guard->domain_in_place(), answer == "own" ? "own" : answer.empty() ? "" : "placed");
            guard.reset();
            struct stat after {};
            ASSERT_EQ(::stat(inc.c_str(), &after), 0);
            EXPECT_EQ(content(dom), answer == "own" ? content(own_dom) : dom_before);
            // Holds for both guards, so saving the temporary copies must also put a new companion
            // file in place, not write into the old one.
            EXPECT_EQ(after.st_ino == before.st_ino, answer != "own") << "the pair is replaced only by its own";
            if (answer != "own") {
                EXPECT_EQ(content(inc), inc_before);
            }
            EXPECT_EQ(checks, c.checked ? 1 : 0) << "asked only before replacing the pair";
            EXPECT_EQ(names_in(folder).size(), 2U) << "no work file is left beside the output";
        }
    }
}

TEST_F(FileGuards, TempGuardWorksOnPrivateCopiesAndRemovesThem)
{
    auto const dom = out.write("x.dom", "domain");
    auto const inc = out.write("x.dom_inc", "companion");
    fs::path work_on;
    fs::path work_inc;
    {
        TempFileGuard guard(dom);
        work_on = guard.copy_to_work_on();
        work_inc = guard.copy_inc_to_work_on();
        EXPECT_EQ(guard.dom(), dom);
        EXPECT_EQ(work_on.parent_path(), tmp.path());
        EXPECT_THAT(work_on.filename().string(), MatchesRegex(std::string("mdc-") + uuid_pattern + "\\.dom"));
        EXPECT_EQ(work_inc, fs::path(work_on.string() + "_inc"));
        EXPECT_EQ(content(work_on), "domain");
        EXPECT_EQ(content(work_inc), "companion");
        // The copies are private to their owner whatever mode the output has.
        EXPECT_EQ(mode_of(work_on), 0600u);
        EXPECT_EQ(mode_of(work_inc), 0600u);
    }
    // Not saved: the output stays as it was and the copies are gone.
    EXPECT_FALSE(fs::exists(work_on));
    EXPECT_FALSE(fs::exists(work_inc));
    EXPECT_EQ(content(dom), "domain");
    EXPECT_EQ(content(inc), "companion");
    EXPECT_TRUE(names_in(tmp.path()).empty());
}

TEST_F(FileGuards, SaveCopiesBothWorkFilesBackKeepingTheOutputsMode)
{
    // Longer than "built", so that a tail of the old text would show if the file were overwritten
    // without being cut.
    auto const dom = out.write("x.dom", "domain, longer than what replaces it");
    auto const inc = out.write("x.dom_inc", "companion");
    // Differs from the 0600 of the work copies, so the check at the end shows that their mode is
    // not carried over to the output.
    fs::permissions(dom, fs::perms(0644));
    {
        TempFileGuard guard(dom);
        std::ofstream(guard.copy_to_work_on(), std::ios::trunc) << "built";
        std::ofstream(guard.copy_inc_to_work_on(), std::ios::trunc) << "built companion";
        guard.save();
        EXPECT_EQ(content(dom), "built");
        EXPECT_EQ(content(inc), "built companion");
    }
    EXPECT_EQ(mode_of(dom), 0644u);
    EXPECT_EQ(names_in(out.path()).size(), 2U);
    EXPECT_TRUE(names_in(tmp.path()).empty());
}

// A build that failed writing beside its output says the folder cannot be
// written only when it cannot: the folder the work files go to, that of a
// linked output's target.
TEST_F(FileGuards, WriteFailureNamesTheFolderOnlyWhenItCannotBeWritten)
{
    fs::create_directories(out.path() / "closed");
    fs::create_directories(out.path() / "open");
    auto const closed = out.write("closed/x.dom", "domain");
    fs::create_symlink(closed, out.path() / "open" / "linked.dom");
    auto const open = out.write("open/x.dom", "domain");
    // Root may write whatever the permission bits say, so the closed folder has an effect only for
    // an ordinary user.
    velmor_test::run_unprivileged(out.path(), [&] {
        auto const writes = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        fs::permissions(out.path() / "closed", writes, fs::perm_options::remove);
        // As a database's message, ending in a line feed.
        std::string const failure = "Can't open database x.dom: unable to open database file\n";
        // The original message is kept in brackets without its final line feed, so that the
        // sentence stays on one line.
        std::string const said = "the domain needs compiling, but its folder \"" + (out.path() / "closed").string() +
                                 "\" cannot be written: Permission denied (Can't open database x.dom: unable to "
                                 "open database file)";
        struct Case {
            char const* title;
            fs::path output;
            std::string message;
        };
        // The folder that counts is the one the work files would go to: the link lies in the open
        // folder but is judged by its target in the closed one. Without an output there is no
        // folder to judge, and the message comes back unchanged, line feed included.
        Case const cases[] = {
            {"a folder that can be written", open, failure},
            {"no output", fs::path(), failure},
            {"a folder that cannot be written", closed, said},
            {"a link to a file there", out.path() / "open" / "linked.dom", said},
            {"a file not there yet", out.path() / "closed" / "new.dom", said},
        };
        for (Case const& c : cases) {
            SCOPED_TRACE(c.title);
            EXPECT_EQ(write_failure(c.output, failure), c.message);
        }
        // Gives the right back, as without it an ordinary user cannot delete the files in the
        // folder when the temporary tree is cleared.
        fs::permissions(out.path() / "closed", fs::perms::owner_write, fs::perm_options::add);
    });
}

TEST_F(FileGuards, MissingCompanionIsNotCopiedButSavedOnceTheBuildMadeIt)
{
    auto const dom = out.write("x.dom", "domain");
    auto const inc = out.path() / "x.dom_inc";
    {
        TempFileGuard guard(dom);
        // With no companion beside the output there is nothing to copy, and that alone is no
        // error; the path is still handed out for the build to fill.
        EXPECT_FALSE(fs::exists(guard.copy_inc_to_work_on()));
        std::ofstream(guard.copy_inc_to_work_on()) << "new companion";
        guard.save();
    }
    EXPECT_EQ(content(inc), "new companion");
    EXPECT_TRUE(names_in(tmp.path()).empty());
}

TEST_F(FileGuards, SaveWithoutWorkCompanionRaisesAndReplacesNothing)
{
    auto const dom = out.write("x.dom", "domain");
    {
        TempFileGuard guard(dom);
        std::ofstream(guard.copy_to_work_on(), std::ios::trunc) << "built";
        // The new domain file is ready but its companion was not made. The error has to come
        // before the domain file is replaced, or the output would be left as half of a pair.
        EXPECT_THROW(guard.save(), fs::filesystem_error);
    }
    EXPECT_EQ(content(dom), "domain");
    EXPECT_FALSE(fs::exists(out.path() / "x.dom_inc"));
    EXPECT_EQ(names_in(out.path()).size(), 1U);
    EXPECT_TRUE(names_in(tmp.path()).empty());
}

TEST_F(FileGuards, FailedCopiesRaiseAndLeaveNoWorkFiles)
{
    // A missing domain file.
    EXPECT_THROW(TempFileGuard(out.path() / "missing.dom"), fs::filesystem_error);
    // A domain file below a regular file.
    auto const plain = out.write("plain", "x");
    EXPECT_THROW(TempFileGuard(plain / "x.dom"), fs::filesystem_error);
    // A companion that cannot be copied: the domain copy made before goes too.
    auto const dom = out.write("y.dom", "domain");
    // A folder under the companion's name makes the second copy fail after the first has
    // succeeded.
    fs::create_directory(out.path() / "y.dom_inc");
    // Braces are needed: with round brackets the statement would declare a variable named dom. As
    // the constructor throws, the guard's destructor does not run, so the domain copy has to be
    // removed on the way out of the constructor.
    EXPECT_THROW(TempFileGuard{dom}, fs::filesystem_error);
    EXPECT_TRUE(names_in(tmp.path()).empty());
    EXPECT_EQ(content(dom), "domain");
    EXPECT_TRUE(fs::is_directory(out.path() / "y.dom_inc"));
}

TEST_F(FileGuards, PipesAreRefusedWithoutWaitingForTheirOtherEnd)
{
    // Opening a pipe blocks until its other end is opened: none will be.
    auto const dom = out.write("p.dom", "domain");
    // Here the pipe takes the companion's place, so the domain copy is already made when the
    // constructor raises.
    ASSERT_EQ(::mkfifo((out.path() / "p.dom_inc").c_str(), 0600), 0);
    EXPECT_THROW(TempFileGuard{dom}, fs::filesystem_error);
    EXPECT_TRUE(names_in(tmp.path()).empty());

    ASSERT_EQ(::mkfifo((out.path() / "q.dom").c_str(), 0600), 0);
    EXPECT_THROW(TempFileGuard(out.path() / "q.dom"), fs::filesystem_error);

    // Saving over a pipe: the work copies stay unsaved, the pipe a pipe.
    auto const r = out.write("r.dom", "domain");
    out.write("r.dom_inc", "companion");
    {
        TempFileGuard guard(r);
        // The output was a regular file when it was copied and becomes a pipe only before the
        // save, so save has to look at the file type again.
        fs::remove(r);
        ASSERT_EQ(::mkfifo(r.c_str(), 0600), 0);
        EXPECT_THROW(guard.save(), fs::filesystem_error);
    }
    EXPECT_EQ(fs::status(r).type(), fs::file_type::fifo);
    // The pair is replaced as a whole or not at all, so the companion must be unchanged as well.
    EXPECT_EQ(content(out.path() / "r.dom_inc"), "companion");
    EXPECT_TRUE(names_in(tmp.path()).empty());
}

TEST_F(FileGuards, DestructorSurvivesWorkFilesThatCannotBeRemoved)
{
    auto const dom = out.write("x.dom", "domain");
    fs::path work_inc;
    {
        TempFileGuard guard(dom);
        work_inc = guard.copy_inc_to_work_on();
        // A non-empty folder where the work companion should be.
        fs::create_directories(work_inc / "inner");
    }
    // The guard could not remove the folder because it is not empty. An exception leaving the
    // destructor would end the program, so reaching this line shows that it was swallowed.
    EXPECT_TRUE(fs::is_directory(work_inc));
    fs::remove_all(work_inc);
    // With the obstacle gone nothing else is left: the failure on the companion did not keep the
    // guard from removing the domain copy.
    EXPECT_TRUE(names_in(tmp.path()).empty());
}

TEST_F(FileGuards, SourcesFromTextArePrivateAndRemovedWithTheirHolder)
{
    std::vector<std::string> paths;
    {
        QelCachFiles sources;
        paths.push_back(sources.add_qel("rule text"));
        paths.push_back(sources.add_base64(nox::string::base64::encode("decoded text")));
        paths.push_back(sources.add_qel(""));
        for (auto const& path : paths) {
            EXPECT_EQ(fs::path(path).parent_path(), tmp.path());
            EXPECT_THAT(fs::path(path).filename().string(),
                        MatchesRegex(std::string("tmp-qel-") + uuid_pattern + "\\.qel"));
            EXPECT_EQ(mode_of(path), 0600u);
        }
        // A line feed is added to every text, also to an empty one, which becomes a file of one
        // byte.
        EXPECT_EQ(content(paths[0]), "rule text\n");
        EXPECT_EQ(content(paths[1]), "decoded text\n");
        EXPECT_EQ(content(paths[2]), "\n");
        EXPECT_NE(paths[0], paths[2]);
        // Padding may be left out.
        EXPECT_EQ(content(sources.add_base64("YWI")), "ab\n");
        // Outside the alphabet: the decoder's error, no file.
        auto const before = names_in(tmp.path()).size();
        // Decoding has to come before the file is made; otherwise a bad text would leave an empty
        // file, which the count below would show.
        EXPECT_ANY_THROW(sources.add_base64("not base64!"));
        EXPECT_EQ(names_in(tmp.path()).size(), before);
        // A file removed meanwhile is no problem at the end.
        fs::remove(paths[2]);
    }
    // The holder removed its remaining files and passed over the one already deleted above.
    EXPECT_TRUE(names_in(tmp.path()).empty());
}

TEST(QelCachFilesUnwritable, SourceThatCannotBeWrittenIsLoggedAndStillReturned)
{
    // No regular file can be created in /proc, not even by root.
    ScopedEnv tmpdir("TMPDIR", "/proc");
    LogCapture log(nox::wlog::compiler_logger_id, nox::wlog::error);
    std::string path;
    {
        QelCachFiles sources;
        // The caller gets a path although no file stands behind it, so the failure shows up here
        // only in the log.
        path = sources.add_qel("rule text");
    }
    EXPECT_THAT(path, MatchesRegex(std::string("/proc/tmp-qel-") + uuid_pattern + "\\.qel"));
    EXPECT_FALSE(fs::exists(path));
    auto const errors = log.texts(nox::wlog::error);
    // Counted after the holder is gone, so its clean-up of the file that was not made logs no
    // second error.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr(path));
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
