/*
 * Runs build_domain on sources in a temporary folder and gives access to what it leaves behind:
 * row keys, file bytes and modification times. A second folder serves as TMPDIR, so a test can
 * check that a build cleaned up after itself. The incremental fixture first makes a full build,
 * then sets fixed file times so that later builds depend on them and not on the clock.
 */
#pragma once
// What the compile driver's tests share: a folder to compile with the fake
// parser, its answers parsed, and an incremental build's starting pair.

#include "compiler/driver/compile_driver.hpp"
#include "compiler/driver/file_guard.hpp"
#include "core-afst/src/files_store.hpp"

#include "compiler/driver/fake_parser.hpp"
#include "support/compiled_domain.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace velmor_test::compile_driver {

namespace fs = std::filesystem;
namespace ser = nox::afst::serialization;
using namespace nox::compiler;
using nlohmann::json;

inline std::set<std::string> keys_of(fs::path const& file)
{
    return velmor_test::row_keys(ser::open_file(file));
}

inline std::string bytes_of(fs::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A failed ASSERT leaves this function only; the caller goes on with the old time.
inline void set_mtime(fs::path const& file, long seconds, long nanoseconds = 0)
{
    struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

inline long mtime_of(fs::path const& file)
{
    // Checked with EXPECT, because gtest's ASSERT needs a function returning void. Fractions of a
    // second are dropped.
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0);
    return static_cast<long>(status.st_mtim.tv_sec);
}

class CompileDriverTest : public ::testing::Test {
protected:
    // Compiles with these options (texts) and returns the parsed answer.
    json compile(json const& options) { return json::parse(build_domain(options.dump())); }

    json app_error(std::string const& message)
    {
        return json{{"return", false}, {"sink", {{"app", {{{"msg", message}, {"type", "error"}}}}}}};
    }

    // Nothing a compilation leaves behind in the temporary folder.
    bool temporary_folder_is_empty() const { return fs::is_empty(tmp.path()); }

    // fs::canonical throws if the file does not exist, so write it first.
    std::string canonical(std::string const& name) const { return fs::canonical(dir.path() / name).string(); }

    TempDir dir;
    TempDir tmp;
    // Declared after tmp, whose path it needs, and so destroyed before that folder goes.
    ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
    FakeParser parser;
    fs::path dom = dir.path() / "domain.dom";
};

class IncrementalBuildTest : public CompileDriverTest {
protected:
    void SetUp() override
    {
        dir.write("a.qel", "// a\n");
        ASSERT_EQ(compile({{"domains", dir.path().string()}})["return"], true);
        // Domain and companion get the same time, 100000000 seconds after the source's, so the
        // source counts as older. change_source later puts it 100 seconds past them.
        set_mtime(dom, 1000000000);
        set_mtime(companion_path(dom), 1000000000);
        set_mtime(dir.path() / "a.qel", 900000000);
        before_dom = bytes_of(dom);
        before_inc = bytes_of(companion_path(dom));
        // Forgets the setup's own parsing, so a test sees what its build parsed.
        FakeParser::parsed().clear();
    }

    // The source becomes `text`, newer than the domain.
    void change_source(std::string const& text)
    {
        dir.write("a.qel", text);
        set_mtime(dir.path() / "a.qel", 1000000100);
    }

    void expect_outputs_unchanged()
    {
        EXPECT_EQ(bytes_of(dom), before_dom);
        EXPECT_EQ(bytes_of(companion_path(dom)), before_inc);
        EXPECT_TRUE(temporary_folder_is_empty());
    }

    std::string before_dom;
    std::string before_inc;
};

} // namespace velmor_test::compile_driver
