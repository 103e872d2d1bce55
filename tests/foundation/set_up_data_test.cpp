// The tests' own decision for data the set-up makes (support/set_up_data.hpp):
// a developer's checkout skips a test whose data are missing, CI (CI set to
// anything but "", "false" or "0") fails it. Each case runs in a child with its own environment; the child's
// exit status tells how the guarded test ended.

#include "support/set_up_data.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {
namespace VELMOR_TEST_FILE_ID {

enum Outcome { passed = 0, failed = 1, skipped = 2 };

// What a test body guarded by the macro for `file` comes to.
void guarded(std::filesystem::path const& file)
{
    VELMOR_REQUIRE_SET_UP_FILE(file, "scripts/make-english.sh");
}

TEST(SetUpData, MissingDataSkipsOutsideCiAndFailsUnderIt)
{
    velmor_test::TempDir dir;
    std::filesystem::path const present = dir.write("english.language", "{}");
    std::filesystem::path const missing = dir.path() / "nothing.language";
    struct Case {
        char const* ci; // nullptr: unset
        bool has_file;
        Outcome outcome;
    };
    for (Case const& c : std::vector<Case>{
             {nullptr, true, passed},
             {nullptr, false, skipped},
             {"", false, skipped},
             {"false", false, skipped},
             {"0", false, skipped},
             {"true", true, passed},
             {"true", false, failed},
             {"1", false, failed},
             {"yes", false, failed},
         }) {
        SCOPED_TRACE(std::string(c.ci == nullptr ? "unset" : c.ci) + (c.has_file ? ", present" : ", missing"));
        EXPECT_EXIT(
            {
                ::dup2(2, 1);
                velmor_test::ScopedEnv const ci("CI", c.ci);
                guarded(c.has_file ? present : missing);
                std::exit(::testing::Test::HasFailure() ? failed : ::testing::Test::IsSkipped() ? skipped : passed);
            },
            ::testing::ExitedWithCode(c.outcome), "");
    }
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
