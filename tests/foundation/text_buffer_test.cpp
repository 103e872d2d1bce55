#include "foundation/string_sink.hpp"
#include "foundation/text_buffer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace VELMOR_TEST_FILE_ID {

TEST(TextBuffer, GrowsKeepingItsTextNullTerminated)
{
    nox::TextBuffer text;
    EXPECT_TRUE(text.empty());
    EXPECT_STREQ(text.c_str(), "");
    text.append("", 0);
    EXPECT_EQ(text, "");
    std::string expected;
    // Pieces of every length up to past several doublings of the room.
    for (std::size_t length = 0; length < 700; ++length) {
        std::string const piece(length, static_cast<char>('a' + length % 26));
        text.append(piece.data(), piece.size());
        expected += piece;
        text.push_back('|');
        expected += '|';
    }
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.c_str()[text.size()], '\0');
}

TEST(TextBuffer, EmptyingKeepsTheMemoryAndCopiesAreSeparate)
{
    nox::TextBuffer text;
    text = std::string(5000, 'x');
    char const* const memory = text.c_str();
    text.clear();
    EXPECT_EQ(text, "");
    EXPECT_STREQ(text.c_str(), "");
    text = "again";
    EXPECT_EQ(text.c_str(), memory);
    EXPECT_EQ(text, "again");

    nox::TextBuffer copy = text;
    copy.append("!", 1);
    EXPECT_EQ(text, "again");
    EXPECT_EQ(copy, "again!");
    copy = text;
    EXPECT_EQ(copy, "again");
    nox::TextBuffer moved = std::move(copy);
    EXPECT_EQ(moved, "again");
    text = std::move(moved);
    EXPECT_EQ(text, "again");
}

TEST(TextBuffer, StreamsWriteIntoIt)
{
    nox::TextBuffer text;
    text = "kept ";
    nox::BasicStringSink<nox::TextBuffer> out(text);
    out << "number " << 42 << ' ' << std::string(300, 'y');
    out.flush();
    EXPECT_EQ(text, "kept number 42 " + std::string(300, 'y'));
}

// A writer that fills the text in place: room asked for at the tail, what
// was written added, the rest of the room left out; the text moves as it
// grows and always ends in a null.
TEST(TextBuffer, AWriterFillsItsTailInPlace)
{
    nox::TextBuffer text;
    char* at = text.tail(0);
    ASSERT_NE(at, nullptr);
    text.extend(0);
    EXPECT_EQ(text, "");
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        std::string const piece(static_cast<std::size_t>(i * 7 % 500), static_cast<char>('a' + i % 26));
        at = text.tail(piece.size() + 100);
        std::memcpy(at, piece.data(), piece.size());
        text.extend(piece.size());
        expected += piece;
        ASSERT_EQ(text.size(), expected.size());
        ASSERT_EQ(text.c_str()[text.size()], '\0');
    }
    EXPECT_EQ(text, expected);
    text.append("end", 3);
    EXPECT_EQ(text, expected + "end");
}

} // namespace VELMOR_TEST_FILE_ID
