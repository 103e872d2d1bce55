/*
 * Checks how a requested name becomes a file path and how word list files become regular
 * expression alternations. The filename tests lay real files out in an ordered pair of temporary
 * folders and compare the returned paths, where an empty path means that nothing was found. The
 * generator tests go one step further and take the name from a section of a JSON configuration.
 * Tests that change the working folder, the environment or the standard error stream do so in a
 * child process, because that state belongs to the whole process and would leak into later tests.
 */
#include "engine/language_config.hpp"

#include "foundation/exception.hpp"
#include "foundation/string_utils.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
using velmor_test::TempDir;

namespace {

// The member order matters: `dir` creates the folder, `fs::canonical` needs it to exist, and the
// later paths are built from `root`. `both` is also the search order, so `first` wins over
// `second` on a tie.
struct Folders {
    TempDir dir;
    fs::path root = fs::canonical(dir.path());
    fs::path first = root / "first";
    fs::path second = root / "second@9.9"; // an '@' in a folder name is no version
    std::vector<fs::path> both = {first, second};

    Folders()
    {
        fs::create_directories(first);
        fs::create_directories(second);
    }
    fs::path touch(fs::path const& folder, std::string const& name) const
    {
        // The unnamed stream is closed at the end of the statement, so the file is complete on
        // disk before its path is returned.
        std::ofstream(folder / name) << "x";
        return folder / name;
    }
};

} // namespace

TEST(GenerateFilename, LatestVersion)
{
    struct Case {
        std::vector<std::string> first;
        std::vector<std::string> second;
        std::string name;
        std::string expected; // "first/..." or "second/...", "" for none
    };
    std::vector<Case> const cases = {
        {{"x@1.2.language", "x@1.10.language"}, {}, "x@latest.language", "first/x@1.10.language"},
        {{"x@1.2.language"}, {"x@1.10.language"}, "x@latest.language", "second/x@1.10.language"},
        {{"x@1.2.language"}, {"x@1.2.language"}, "x@latest.language", "first/x@1.2.language"},
        {{}, {"x@01.2.language"}, "x@latest.language", ""}, // rebuilt as x@1.2.language
        {{"x@2.0.other", "x@1.0.language"}, {}, "x@latest.language", "first/x@1.0.language"},
        {{"old-x@5.0.language", "x@1.2.language"}, {}, "x@latest.language", "first/x@1.2.language"},
        {{"x@1.2.language"}, {}, "sub/x@latest.language", "first/x@1.2.language"},
        {{"x@1.2"}, {}, "x@latest", "first/x@1.2"}, // no wanted extension: any file name
        {{"y@1.2.language"}, {}, "x@latest.language", ""},
    };
    // Fresh folders for each case, otherwise the files of one case would be candidates in the
    // next.
    for (Case const& c : cases) {
        Folders folders;
        for (std::string const& name : c.first) {
            folders.touch(folders.first, name);
        }
        for (std::string const& name : c.second) {
            folders.touch(folders.second, name);
        }
        // Version 9.0 is above the x versions in the table, so a search that accepted folders
        // would return it and fail the comparison.
        fs::create_directories(folders.first / "x@9.0.language"); // folders are not candidates
        std::string expected;
        if (!c.expected.empty()) {
            fs::path const relative(c.expected);
            fs::path const folder = *relative.begin() == "first" ? folders.first : folders.second;
            expected = (folder / relative.filename()).string();
        }
        EXPECT_EQ(nox::core::generate_filename(c.name, folders.both).string(), expected) << c.name;
    }
}

TEST(GenerateFilename, PlainNames)
{
    Folders folders;
    fs::path const in_second = folders.touch(folders.second, "a.fst");
    folders.touch(folders.first, "b.fst");
    fs::path const b_first = folders.first / "b.fst";
    folders.touch(folders.second, "b.fst");

    EXPECT_EQ(nox::core::generate_filename("a.fst", folders.both), in_second);
    EXPECT_EQ(nox::core::generate_filename("b.fst", folders.both), b_first);
    EXPECT_EQ(nox::core::generate_filename("c.fst", folders.both), fs::path());
    // With no folders to search, only the name itself can lead to the file.
    EXPECT_EQ(nox::core::generate_filename(in_second.string(), {}), in_second) << "an existing name as it is";
    EXPECT_EQ(nox::core::generate_filename("", folders.both), folders.first / "")
        << "the first existing folder, with a trailing separator";
    // A folder that does not exist is skipped, so the second entry supplies the result.
    EXPECT_EQ(nox::core::generate_filename("", {folders.root / "missing", folders.second}).string(),
              folders.second.string() + "/");
}

TEST(GenerateFilename, NoVersionFoundLooksBesideTheWorkingFolder)
{
    Folders folders;
    std::string const root = folders.root.string();
    velmor_test::expect_in_child([&] {
        ASSERT_EQ(::chdir(root.c_str()), 0);
        EXPECT_EQ(nox::core::generate_filename("x@latest.language", {"first"}), fs::path());
        std::ofstream("x@0.0.0.language") << "x";
        // When no version is found, the name with version 0.0.0 is tried relative to the working
        // folder. The file is not in `first`, and the result carries no folder, which shows where
        // it was found.
        EXPECT_EQ(nox::core::generate_filename("x@latest.language", {"first"}), fs::path("x@0.0.0.language"));
    });
}

TEST(FilenameGenerator, Sections)
{
    Folders folders;
    fs::path const abbrev = folders.touch(folders.second, "en.abbrev");
    nlohmann::json const config = {{"abbreviations", "en.abbrev"},
                                   {"hmm", 3},
                                   {"measure", ""},
                                   {"absolute", abbrev.string()},
                                   {"missing", "no.file"}};
    std::string const language = "english";
    nox::core::filename_generator const generator(folders.first, folders.second, config, language);
    // The file exists only in the second folder, so a match proves that the search goes on past
    // the first one.
    EXPECT_EQ(generator(".abbrev", "abbreviations"), abbrev);
    EXPECT_EQ(generator(".x", "absolute"), abbrev);
    EXPECT_EQ(generator(".x", "missing"), fs::path());
    EXPECT_EQ(generator(".x", "measure"), folders.first / "");
    // A section that the configuration lacks gives an empty path, while a section of the wrong
    // type, such as the number under `hmm`, raises an error.
    EXPECT_EQ(generator(".x", "apostrophe"), fs::path());
    EXPECT_THROW(generator(".hmm", "hmm"), nlohmann::json::type_error);

    // A configuration that is an array has no sections; the lookup must treat it like a missing
    // section and not throw.
    nlohmann::json const not_an_object = nlohmann::json::array();
    nox::core::filename_generator const empty({folders.first}, not_an_object, language);
    EXPECT_EQ(empty(".x", "abbreviations"), fs::path());
}

namespace {

// What `run` writes to the standard error file (the child's own capture:
// the death test already captures the stream).
std::string standard_error_of(std::function<void()> const& run)
{
    // Text still buffered for the old stream has to leave before descriptor 2 is redirected, or it
    // would end up in the captured text.
    std::fflush(stderr);
    int const saved = ::dup(2);
    std::FILE* file = std::tmpfile();
    ::dup2(::fileno(file), 2);
    run();
    // Both the C++ and the C stream are flushed while descriptor 2 still points to the temporary
    // file; later their text would go to the restored stream.
    std::cerr.flush();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // Writing moved the file offset to the end, so reading needs to start over from the beginning.
    std::rewind(file);
    std::string text;
    // `c` is an int so that a byte of 0xff stays distinct from EOF.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text += static_cast<char>(c);
    }
    std::fclose(file);
    return text;
}

} // namespace

TEST(FilenameGenerator, StrictConfigNotice)
{
    Folders folders;
    velmor_test::expect_in_child([&] {
        nlohmann::json const config = nlohmann::json::object();
        std::string const language = "english";
        nox::core::filename_generator const generator({folders.first}, config, language);
        ::unsetenv("VELMOR_STRICT_CONFIG");
        EXPECT_EQ(standard_error_of([&] { generator(".abbrev", "abbreviations"); }), "");
        ::setenv("VELMOR_STRICT_CONFIG", "", 1);
        EXPECT_EQ(standard_error_of([&] { generator(".abbrev", "abbreviations"); }),
                  "-- [language.config] `abbreviations` section missing in config file.\"\"");
    });
}

TEST(WordLists, OneAlternationPerList)
{
    TempDir dir;
    // Lines are trimmed of blanks and control characters (\r, \x01, \x0b) before blank lines and #
    // lines are dropped.
    std::string const list = dir.write("en.abbrev", "etc\n\n# comment\n  Mr  \r\n\x01\tSt.\x0b\n#\nMr\n").string();
    EXPECT_EQ(nox::core::build_abbreviation_expression(list), "etc|Mr|St.|Mr") << "raw, not escaped or deduplicated";
    // The companion file, named by adding .user, is read after the main list. The second call sees
    // it, so the first result was not kept.
    dir.write("en.abbrev.user", "Dr\n");
    EXPECT_EQ(nox::core::build_abbreviation_expression(list), "etc|Mr|St.|Mr|Dr");

    std::string const other = dir.write("other", "a\nb").string();
    std::string const missing = (dir.path() / "missing").string();
    // A missing file is skipped and the lists keep their given order. Dr is absent although
    // en.abbrev.user exists by now: this function does not read the companion files.
    EXPECT_EQ(nox::core::generate_abbreviation_expression({missing, other, list}), "a|b|etc|Mr|St.|Mr");
    EXPECT_EQ(nox::core::build_abbreviation_expression(missing), "");
    std::string const comments = dir.write("comments", "# only\n\n").string();
    EXPECT_EQ(nox::core::build_abbreviation_expression(comments), "");
}

TEST(WordLists, InvalidAlternatives)
{
    TempDir dir;
    std::string const list = dir.write("bad.abbrev", "(\n").string();
    try {
        nox::core::build_abbreviation_expression(list);
        ADD_FAILURE() << "an unbalanced parenthesis was accepted";
    } catch (nox::Exception const& error) {
        std::string const text = error.what();
        // `rfind` with position 0 is a prefix test. Only the start and the end of the message are
        // compared, which leaves the regex library's own wording in between free.
        EXPECT_EQ(text.rfind("Could not load regex pattern invalid expression: ", 0), 0u) << text;
        EXPECT_TRUE(nox::string::ends_with(text, "'.in [" + list + ", ]")) << text;
    }
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
