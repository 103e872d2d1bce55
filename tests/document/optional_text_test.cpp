// The one-pointer optional text of a concept answers as std::optional does.

#include "document/optional_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace {

TEST(OptionalText, AnswersAsAnOptionalString)
{
    nox::OptionalText absent;
    EXPECT_FALSE(absent);
    EXPECT_EQ(absent, std::nullopt);
    EXPECT_EQ(absent, std::optional<std::string>());
    // Absent and empty must differ in comparisons with std::optional too, not just between two
    // texts of this type.
    EXPECT_NE(absent, std::optional<std::string>(""));
    EXPECT_EQ(absent.value_or("-"), "-");
    EXPECT_THROW((void)absent.value(), std::bad_optional_access);

    // An empty text needs a state of its own: if it were stored like the absent one, has_value()
    // would be false here.
    nox::OptionalText empty = std::string();
    EXPECT_TRUE(empty.has_value()) << "an empty text is a value";
    EXPECT_NE(empty, absent);

    nox::OptionalText id = "Q1";
    EXPECT_EQ(*id, "Q1");
    EXPECT_EQ(id->size(), 2u);
    EXPECT_EQ(id, std::optional<std::string>("Q1"));
    EXPECT_NE(id, std::optional<std::string>("Q2"));
    EXPECT_EQ(id.value_or("-"), "Q1");

    // Appending "0" to the copy gives "Q10"; the source must still read "Q1", so the two cannot
    // share one buffer.
    nox::OptionalText copy = id;
    *copy += "0";
    EXPECT_EQ(*id, "Q1") << "a copy has its own text";
    EXPECT_EQ(copy, nox::OptionalText("Q10"));
    nox::OptionalText moved = std::move(copy);
    EXPECT_EQ(moved, std::optional<std::string>("Q10"));
    // Assigning an absent text drops the "Q10" held until now.
    moved = absent;
    EXPECT_FALSE(moved);
    id = std::nullopt;
    EXPECT_EQ(id, std::nullopt);

    // A present text is streamed in quotes and an absent one as (none), so a text that reads
    // (none) stays distinguishable.
    std::ostringstream shown;
    shown << nox::OptionalText("Q7") << ' ' << absent;
    EXPECT_EQ(shown.str(), "\"Q7\" (none)");
}

} // namespace
