// Unordered groups are built from every order of their members: the builder
// refuses groups whose orders would not stay small.

#include "core-afst/src/builder.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using nox::afst::Builder;

// Builds a group of members named a, b, c and so on, but leaves the outer group open, so that the
// caller's own close_group is the call under test.
void unordered_group(Builder& builder, int members, std::string const& repeat = "")
{
    builder.open_rule();
    builder.open_group();
    for (int i = 0; i < members; ++i) {
        if (i > 0) {
            builder.unordered_separator("adjacent");
        }
        // Each member sits in a group of its own, so that repeat applies to that member alone when
        // its group closes.
        builder.open_group();
        builder.pushArc(std::string(1, static_cast<char>('a' + i)));
        builder.close_group(repeat);
    }
}

TEST(BuilderUnorderedLimit, SevenMembersAreBuiltEightAreRefused)
{
    Builder seven;
    unordered_group(seven, 7);
    EXPECT_NO_THROW(seven.close_group(""));

    Builder eight;
    unordered_group(eight, 8);
    try {
        eight.close_group("");
        ADD_FAILURE() << "eight members were built";
    } catch (std::runtime_error const& error) {
        EXPECT_STREQ(error.what(), "ERROR: An unordered group holds more than 7 members");
    }
}

TEST(BuilderUnorderedLimit, LargeMembersAreRefusedBeforeTheirOrdersAreBuilt)
{
    Builder builder;
    // Six members pass the limit of seven, so only the size can refuse them: 6 times 1000 states,
    // in 6! = 720 orders.
    unordered_group(builder, 6, "1000"); // 720 orders of 6,000 states
    try {
        builder.close_group("");
        ADD_FAILURE() << "the group was built";
    } catch (std::runtime_error const& error) {
        EXPECT_STREQ(error.what(), "ERROR: An unordered group is too large");
    }
}

} // namespace
