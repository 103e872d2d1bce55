// A GoogleTest program for the check of how CTest shows its suites
// (skip_marking_check.cmake): a suite that skips, one that skips next to a
// failure and one that passes. Not a test of its own.

#include <gtest/gtest.h>

TEST(Skipped, OnPurpose)
{
    GTEST_SKIP() << "skipped on purpose";
}

TEST(SkippedNextToAFailure, Skips)
{
    GTEST_SKIP() << "skipped on purpose";
}

TEST(SkippedNextToAFailure, Fails)
{
    ADD_FAILURE() << "failed on purpose";
}

TEST(Passed, OnPurpose)
{
    SUCCEED();
}
