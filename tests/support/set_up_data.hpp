#pragma once
// Tests over what the set-up makes or installs (scripts/setup.sh: the English
// language folder of scripts/make-english.sh, the Bible texts of
// scripts/make-bench-data.sh, the OpenFst tools). Without them a developer's
// checkout skips such a test and says what is missing; under CI (the variable
// CI set to anything but "", "false" or "0", as CI services set it), where the
// set-up must have made them, the test fails instead, so a set-up
// that went wrong cannot pass as a run of skipped tests. Header-only: the
// programs that link only libvelmor.so use it too. The test scripts decide
// the same way through set_up_data.sh.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace velmor_test {

// Whether a test whose set-up data are missing fails rather than skips.
inline bool set_up_data_required()
{
    char const* const ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0' && std::strcmp(ci, "false") != 0 && std::strcmp(ci, "0") != 0;
}

} // namespace velmor_test

// Unless `present`, skips the test (fails it under CI) with the streamed
// `missing` text, which says what is missing and what makes it. Returns from
// the enclosing function as GTEST_SKIP does.
#define VELMOR_REQUIRE_SET_UP(present, missing)                                                                        \
    if (present) {                                                                                                     \
    } else if (::velmor_test::set_up_data_required())                                                                  \
        GTEST_FAIL() << missing << "; under CI (CI=" << std::getenv("CI") << ") the set-up must have made it";         \
    else                                                                                                               \
        GTEST_SKIP() << missing

// The same for a file the set-up makes with `maker` (a script's name).
#define VELMOR_REQUIRE_SET_UP_FILE(file, maker)                                                                        \
    VELMOR_REQUIRE_SET_UP(std::filesystem::exists(file), "no " << (file) << " (" << (maker) << " makes it)")
