/*
 * Checks how the "root_path" and "zorvik" options are completed and validated, how folders are
 * normalized and names shortened against them, and how a program finds its library and
 * installation folders. Tests that change VELMOR_ROOT or VELMOR_ZORVIK create their folders first
 * and then run the calls inside velmor_test::expect_in_child, so the changes stay out of the test
 * process. The SystemPath tests start a separate probe program and read its "key=value" lines from
 * a pipe, because this test program does not load libvelmor.so and its own location is fixed.
 */
#include "engine/paths.hpp"

#include "foundation/exception.hpp"
#include "foundation/options.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
using velmor_test::TempDir;

namespace {

// Builds a new Options object on each call, so a case does not inherit paths that
// fill_in_sdk_paths wrote for the case before it.
std::shared_ptr<nox::Options> options_of(nlohmann::json const& value)
{
    return std::make_shared<nox::Options>(value);
}

// The message of the nox::Exception that `run` raises, or "" for none.
template <typename Run>
std::string exception_text(Run&& run)
{
    // Only nox::Exception becomes a text. Other types, such as the JSON library's type_error, pass
    // through to the caller.
    try {
        run();
    } catch (nox::Exception const& error) {
        return error.what();
    }
    return "";
}

// Sets or clears the two path variables; only ever called in a child.
void set_path_environment(char const* root, char const* zorvik)
{
    // A null pointer removes the variable while "" sets it to an empty value. The tests depend on
    // this difference, since an empty VELMOR_ROOT is handled unlike an absent one.
    root ? ::setenv("VELMOR_ROOT", root, 1) : ::unsetenv("VELMOR_ROOT");
    zorvik ? ::setenv("VELMOR_ZORVIK", zorvik, 1) : ::unsetenv("VELMOR_ZORVIK");
}

} // namespace

// Completion with an explicit root: where "zorvik" is found, and what is left
// alone.
TEST(FillInSdkPaths, DataFoldersFromTheRoot)
{
    // Three layouts: "with" holds zorvik inside the root, "beside/root" has it as a sibling, and
    // "none/root" has it in neither place.
    TempDir dir;
    fs::create_directories(dir.path() / "with/zorvik");
    fs::create_directories(dir.path() / "beside/root");
    fs::create_directories(dir.path() / "beside/zorvik");
    fs::create_directories(dir.path() / "none/root");
    std::string const with = (dir.path() / "with").string();
    std::string const beside = (dir.path() / "beside/root").string();
    std::string const none = (dir.path() / "none/root").string();

    velmor_test::expect_in_child([&] {
        set_path_environment(nullptr, nullptr);
        auto options = options_of({{"root_path", with}});
        nox::fill_in_sdk_paths(options);
        EXPECT_EQ(options->get("root_path"), with);
        EXPECT_EQ(options->get("zorvik"), with + "/zorvik");

        // This root has no zorvik of its own, so the sibling is taken. The result is the root's
        // text plus "/../zorvik" and is not shortened to "beside/zorvik".
        options = options_of({{"root_path", beside}});
        nox::fill_in_sdk_paths(options);
        EXPECT_EQ(options->get("zorvik"), beside + "/../zorvik") << "kept in the form it was found";

        options = options_of({{"root_path", none}});
        nox::fill_in_sdk_paths(options);
        EXPECT_FALSE(options->has("zorvik")) << "no default folder: the option stays absent";

        // The root is "with", where a lookup would succeed, so the value staying "" shows that
        // none took place.
        options = options_of({{"root_path", with}, {"zorvik", ""}});
        nox::fill_in_sdk_paths(options);
        EXPECT_TRUE(options->has("zorvik"));
        EXPECT_EQ(options->get("zorvik"), "") << "an empty value is a setting: no default is looked for";

        ::setenv("VELMOR_ZORVIK", beside.c_str(), 1);
        // "with" contains a zorvik folder, yet the variable's folder is the result: the
        // environment comes before the default below the root.
        options = options_of({{"root_path", with}});
        nox::fill_in_sdk_paths(options);
        EXPECT_EQ(options->get("zorvik"), beside);
    });
}

TEST(FillInSdkPaths, RootFromTheEnvironmentOrTheProgram)
{
    TempDir dir;
    fs::create_directories(dir.path() / "zorvik");
    std::string const root = dir.path().string();

    velmor_test::expect_in_child([&] {
        set_path_environment(root.c_str(), nullptr);
        // An empty root is replaced, unlike an empty zorvik, which the test above shows to be
        // kept.
        auto options = options_of({{"root_path", ""}});
        nox::fill_in_sdk_paths(options);
        EXPECT_EQ(options->get("root_path"), root) << "an empty root counts as absent";
        EXPECT_EQ(options->get("zorvik"), root + "/zorvik");

        // An empty VELMOR_ROOT skips the library's folder; the program's
        // location decides.
        set_path_environment("", root.c_str());
        options = options_of(nlohmann::json::object());
        nox::fill_in_sdk_paths(options);
        // The expected value is computed with the same function because the folder of this test
        // program depends on the build.
        EXPECT_EQ(options->get("root_path"), nox::system::path::sdk("./qel").string());
        EXPECT_EQ(options->get("zorvik"), root);

        // This test program is not libvelmor.so and does not load it.
        set_path_environment(nullptr, root.c_str());
        // With VELMOR_ROOT unset the library's folder would be the next source. It is empty here,
        // so the root again comes from the program's location.
        EXPECT_TRUE(nox::system::path::this_function().empty());
        options = options_of(nlohmann::json::object());
        nox::fill_in_sdk_paths(options);
        EXPECT_EQ(options->get("root_path"), nox::system::path::sdk("./qel").string());
        EXPECT_EQ(nox::get_default_zorvik(), root);
    });
}

TEST(FillInSdkPaths, FoldersThatDoNotExist)
{
    TempDir dir;
    fs::create_directories(dir.path() / "a");
    fs::create_directories(dir.path() / "b");
    std::string const root = dir.path().string();
    std::string const a = (dir.path() / "a").string();
    std::string const b = (dir.path() / "b").string();
    std::string const file = dir.write("plain-file", "x").string();
    std::string const missing = (dir.path() / "missing").string();
    // Entries whose status cannot be read count as missing.
    std::string const loop = (dir.path() / "loop").string();
    // A link to itself never resolves, so reading its status fails with an error instead of
    // answering "not found".
    fs::create_symlink(loop, loop);
    // A name of 300 characters is over the 255 byte limit of the usual Linux file systems, so its
    // status cannot be read either.
    std::string const too_long = root + "/" + std::string(300, 'x');

    // An empty error means that the call must succeed. Without a zorvik value the key is left out
    // of the options altogether.
    struct Case {
        std::string root;
        std::optional<std::string> zorvik;
        std::string error;
    };
    // The zorvik value is a list separated by colons. A doubled colon between two folders passes,
    // but a leading or trailing one leaves an empty entry, reported as []. The first bad entry is
    // the one named: with a, missing and other in the list, the message has missing. A plain file
    // passes here as it does for the root.
    std::vector<Case> const cases = {
        {missing, a, "ulm root path option is not valid path [" + missing + "]"},
        {file, a, ""}, // any kind of entry passes as the root
        {root, a + "::" + b, ""},
        {root, a + ":" + b + ":", "zorvik data path is not valid []"},
        {root, ":" + a, "zorvik data path is not valid []"},
        {root, a + ":" + missing + ":" + (root + "/other"), "zorvik data path is not valid [" + missing + "]"},
        {root, file, ""},
        {loop, a, "ulm root path option is not valid path [" + loop + "]"},
        {root, a + ":" + too_long, "zorvik data path is not valid [" + too_long + "]"},
    };
    velmor_test::expect_in_child([&] {
        set_path_environment(nullptr, nullptr);
        for (Case const& c : cases) {
            nlohmann::json value = {{"root_path", c.root}};
            if (c.zorvik) {
                value["zorvik"] = *c.zorvik;
            }
            auto options = options_of(value);
            EXPECT_EQ(exception_text([&] { nox::fill_in_sdk_paths(options); }), c.error) << value.dump();
            EXPECT_EQ(options->get("root_path"), c.root) << "the root stays set, also when it fails";
        }
    });
}

TEST(FillInSdkPaths, OptionValuesThatAreNotTexts)
{
    TempDir dir;
    // The inner braces make a JSON array holding 5. The root exists, so the error comes from the
    // zorvik value, and it arrives as the JSON library's own type, not as nox::Exception.
    auto options = options_of({{"root_path", dir.path().string()}, {"zorvik", {5}}});
    EXPECT_THROW(nox::fill_in_sdk_paths(options), nlohmann::json::type_error);
}

TEST(NormalizePaths, CanonicalAbsoluteFolders)
{
    TempDir dir;
    fs::create_directories(dir.path() / "real/inner");
    fs::create_symlink(dir.path() / "real", dir.path() / "link");
    // The temporary folder may itself lie behind a link, so the expected paths start from its
    // resolved form.
    fs::path const canonical = fs::canonical(dir.path());
    std::vector<std::string> folders = {(dir.path() / "link").string(), (dir.path() / "real/inner/..").string(),
                                        (dir.path() / "real/./inner").string()};
    // The list is rewritten in place. "link" and "real/inner/.." both become "real", and both
    // entries stay: duplicates are not merged.
    nox::normalize_paths(folders);
    EXPECT_EQ(folders, (std::vector<std::string>{(canonical / "real").string(), (canonical / "real").string(),
                                                 (canonical / "real/inner").string()}));

    std::vector<std::string> missing = {(dir.path() / "missing").string()};
    EXPECT_THROW(nox::normalize_paths(missing), fs::filesystem_error);
}

TEST(RelativeToPaths, NameBelowItsFolder)
{
    // "/other" matches none of the names, so the results also show that the search goes on to
    // later folders.
    std::vector<fs::path> const folders = {"/other", "/data/zorvik"};
    // A matching name loses the folder text, one more character and the ".language" ending.
    // "/data/zorvik" has 12 characters, so 13 are dropped: "/data/zorvik/x/english.language"
    // becomes "x/english", and in the "zorvikB" case the B is the dropped character, which leaves
    // "/german". A name with another ending, no matching folder or nothing before the ending comes
    // back unchanged.
    std::map<std::string, std::string> const cases = {
        {"/data/zorvik/english.language", "english"},
        {"/data/zorvik/x/english.language", "x/english"},
        {"/data/zorvik/.language", "/data/zorvik/.language"},
        {"/data/zorvik/a.language", "a"},
        {"/data/zorvikB/german.language", "/german"}, // a test on the text: any one character is skipped
        {"/data/zorvik/english.lang", "/data/zorvik/english.lang"},
        {"/elsewhere/english.language", "/elsewhere/english.language"},
        {"english", "english"},
    };
    for (auto const& [name, expected] : cases) {
        EXPECT_EQ(nox::relative_to_paths(name, folders), expected) << name;
    }
    // Without folders the ending is kept too; it is only cut together with a folder.
    EXPECT_EQ(nox::relative_to_paths("/data/zorvik/english.language", {}), "/data/zorvik/english.language");
}

namespace {

// The "key=value" lines the probe program prints.
std::map<std::string, std::string> run_probe(fs::path const& program, char const* argument = "")
{
    // The quotes keep a path with spaces in one piece. The argument stays outside them, so the
    // default "" passes no argument at all.
    std::string const command = "'" + program.string() + "' " + argument;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::map<std::string, std::string> values;
    if (pipe == nullptr) {
        // The empty map makes the callers' count checks fail before they read a value.
        return values;
    }
    std::array<char, 4096> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), pipe) != nullptr) {
        std::string text(line.data());
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        // Splitting at the first equals sign leaves later ones in the value, where a path may
        // contain them.
        auto const equals = text.find('=');
        if (equals != std::string::npos) {
            values[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    // pclose waits for the program to end and returns its status. A fatal assertion is not
    // possible here because the function returns a value.
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return values;
}

} // namespace

TEST(SystemPath, LibraryFolderFromTheLoadersList)
{
    auto const values = run_probe(VELMOR_PATH_PROBE);
    ASSERT_EQ(values.count("library"), 1u);
    // The folder is reported with a trailing slash, unlike the "sdk" value in the next test.
    EXPECT_EQ(values.at("library"), std::string(VELMOR_LIBRARY_DIR) + "/");
}

TEST(SystemPath, InstallationFolderAboveTheProgram)
{
    TempDir dir;
    fs::path const x = fs::canonical(dir.path()) / "x";
    // The search starts at the parent of the program's folder and goes one level further up when
    // that parent is a build folder. "x/release/bin" gives "x/release" and then "x", while "rel"
    // is an ordinary name and stays.
    std::vector<std::pair<fs::path, fs::path>> const cases = {
        {x / "release/bin", x},     {x / "debug-build/bin", x}, {x / "bin", x},
        {x / "debug", x}, // the program's own folder is not looked at
        {x / "rel/bin", x / "rel"},
    };
    for (auto const& [folder, expected] : cases) {
        fs::create_directories(folder);
        // The probe is copied and run from each folder because the answer depends on where the
        // running file lies.
        fs::copy_file(VELMOR_PATH_PROBE, folder / "probe");
        auto const values = run_probe(folder / "probe");
        ASSERT_EQ(values.count("sdk"), 1u) << folder;
        EXPECT_EQ(values.at("sdk"), expected.string()) << folder;
    }
}

TEST(SystemPath, RelativeFallbackWhenTheProgramIsGone)
{
    TempDir dir;
    fs::path const folder = fs::canonical(dir.path()) / "x/release/bin";
    fs::create_directories(folder);
    fs::copy_file(VELMOR_PATH_PROBE, folder / "probe");
    // "./qel" stands for the program: the parent of the working folder.
    std::string const command = "cd '" + folder.string() + "' && ./probe --delete-self";
    // run_probe cannot be used, since the working folder has to be changed in the same shell
    // command. If cd fails, the probe does not run and the status is not 0.
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::array<char, 4096> line{};
    std::string output;
    while (std::fgets(line.data(), static_cast<int>(line.size()), pipe) != nullptr) {
        output += line.data();
    }
    EXPECT_EQ(::pclose(pipe), 0);
    // The result is "x/release", where the test above gets "x" from the same layout: the fallback
    // does not step over the build folder. The line break in the searched text rules out a longer
    // path such as "x/release/bin".
    EXPECT_NE(output.find("sdk=" + folder.parent_path().string() + "\n"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(folder / "probe"));
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
