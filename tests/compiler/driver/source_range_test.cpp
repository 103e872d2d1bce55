/*
 * Checks that stepping a SourceIterator through a text keeps a line number starting at 1, and that
 * the number travels with copies but plays no part in comparison.
 */
#include "compiler/driver/source_range.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace {

using nox::compiler::SourceIterator;

std::size_t line_at_end(std::string const& text)
{
    SourceIterator it(text.begin());
    SourceIterator const end(text.end());
    while (it != end) {
        ++it;
    }
    return it.position();
}

TEST(SourceIterator, CountsEachBreakOnce)
{
    struct Case {
        char const* text;
        std::size_t line;
    };
    Case const cases[] = {
        {"", 1},         {"abc", 1},      {"a\nb", 2},   {"a\rb", 2},       {"a\r\nb", 2},
        {"a\n\rb", 2},   {"a\n\nb", 3},   {"a\r\rb", 3}, {"a\r\n\r\nb", 3}, {"a\n\r\n\rb", 3},
        {"a\n\r\nb", 3}, {"a\r\n\rb", 3}, {"\r\n", 2},   {"\n\r\r\n", 3},   {"a\r\nb\r\nc", 3},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(line_at_end(c.text), c.line) << "text: " << testing::PrintToString(std::string(c.text));
    }
}

TEST(SourceIterator, CopiesKeepTheirLineAndCompareByPlace)
{
    std::string const text = "a\nb\nc";
    SourceIterator first(text.begin());
    ++first;
    ++first;
    SourceIterator saved = first;
    ++first;
    ++first;
    EXPECT_EQ(saved.position(), 2u);
    EXPECT_EQ(first.position(), 3u);
    EXPECT_EQ(*first, 'c');
    EXPECT_EQ(SourceIterator(text.begin() + 2), saved);
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
