#pragma once
// Runs a test body in a forked child, for cases that change the process
// environment or working folder (setenv is not thread-safe, and some
// variables are read once per process). The child's failure messages go to
// its standard error, which the parent shows when the child fails.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace velmor_test {

inline void expect_in_child(std::function<void()> const& body)
{
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace velmor_test
