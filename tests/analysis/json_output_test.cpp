#include "analysis/json_output.hpp"
#include "foundation/string_sink.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/text_buffer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What the output hands its stream for the pieces `write` puts.
template <typename Write>
std::string json_output_text(Write const& write)
{
    std::ostringstream out;
    nox::JsonOutput output(out);
    write(output);
    output.flush();
    return out.str();
}

// Texts of every length up to 24, plain or with a byte that needs an escape
// at each place (the words a string is copied in start at 0, 4 and 8 and
// overlap at the end); each is written as the escaping of the whole text.
TEST(JsonOutputStrings, EveryLengthAndPlaceOfAnEscapeIsWrittenAsEscaped)
{
    std::vector<std::string> texts;
    std::string const specials("\"\\\x01\x1f\n\t", 6);
    for (std::size_t length = 0; length <= 24; ++length) {
        std::string plain;
        for (std::size_t i = 0; i < length; ++i) {
            plain += static_cast<char>(i % 3 == 0   ? 'a' + i
                                       : i % 3 == 1 ? ' ' + i
                                                    : 0x80 + i); // letters, marks, UTF-8 bytes
        }
        texts.push_back(plain);
        for (std::size_t at = 0; at < length; ++at) {
            std::string escaped = plain;
            escaped[at] = specials[(length + at) % specials.size()];
            texts.push_back(escaped);
        }
    }
    // Bytes next to the ones that need an escape: none of them does.
    texts.push_back(std::string("\x20\x21\x23\x5b\x5d\x7f\xff\x9c", 8));
    texts.push_back(std::string("!#[]\x7f", 5));
    for (char const* text : {"\x20", "\x7f\xff", "]#!", "\x9c\x21"}) {
        texts.push_back(text);
    }
    for (std::string const& text : texts) {
        std::string expected = "\"";
        nox::json::append_escaped(expected, text);
        expected += '"';
        EXPECT_EQ(json_output_text([&](nox::JsonOutput& out) { out.put_string(text); }), expected)
            << "length " << text.size();
    }
}

// A text longer than the output's buffer, and strings put while the buffer
// is nearly full, reach the stream whole and in order.
TEST(JsonOutputStrings, TextsAcrossAndLargerThanTheBufferArriveWhole)
{
    std::string const long_text(200000, 'x');
    std::string expected;
    std::string const written = json_output_text([&](nox::JsonOutput& out) {
        for (int i = 0; i < 30000; ++i) {
            std::string const word = std::string(static_cast<std::size_t>(i % 11), 'w') + (i % 7 == 0 ? "\"" : "");
            out.put_string(word);
            expected += '"';
            nox::json::append_escaped(expected, word);
            expected += '"';
        }
        out.put_string(long_text);
        expected += '"' + long_text + '"';
    });
    EXPECT_EQ(written, expected);
}

// Into a stream that appends to a TextBuffer the output writes in place:
// the text holds what a plain stream gets, also where the stream itself
// writes between two flushes and where a piece is larger than a run.
TEST(JsonOutputStrings, AResultTextIsWrittenInPlaceAsAStreamWouldGetIt)
{
    auto write = [](std::ostream& stream) {
        stream << "{\"head\":";
        nox::JsonOutput out(stream);
        for (int i = 0; i < 20000; ++i) {
            out.put('[');
            out.put_number(static_cast<std::uint32_t>(i));
            out.put_string(i % 5 == 0 ? "a \"quoted\" word" : "word");
            out.put("],");
            if (i % 4999 == 0) {
                out.flush();
                stream << "<between>";
            }
        }
        out.put_string(std::string(100000, 'z'));
        out.flush();
        stream << '}';
    };
    std::ostringstream plain;
    write(plain);
    nox::TextBuffer text;
    text = "kept ";
    {
        nox::BasicStringSink<nox::TextBuffer> sink(text);
        write(sink);
    }
    EXPECT_EQ(std::string_view(text), "kept " + plain.str());
}

// Written in place, a run's pieces wait past the text's end until the
// flush: a write to the stream before it would land on them (or move the
// text away from them), so the flush refuses it, and the text keeps what was
// flushed before and what the stream wrote. An empty piece needs no room.
TEST(JsonOutputStrings, AWriteToTheStreamInsideARunIsRefused)
{
    nox::TextBuffer text;
    nox::BasicStringSink<nox::TextBuffer> sink(text);
    nox::JsonOutput out(sink);
    out.put(std::string_view());
    out.put("[1,");
    out.flush();
    out.put("2]");
    sink << std::string(100000, 'S');
    EXPECT_THROW(out.flush(), std::logic_error);
    EXPECT_EQ(std::string_view(text), "[1," + std::string(100000, 'S'));
    out.put('x');
    out.flush();
    EXPECT_EQ(text.size(), 100004u);
}

TEST(JsonOutputNumbers, NumbersAreWrittenAsToStringWritesThem)
{
    std::vector<std::uint32_t> values{0, std::numeric_limits<std::uint32_t>::max()};
    for (std::uint32_t power = 1; power <= 1000000000u; power *= 10) {
        values.insert(values.end(), {power - 1, power, power + 1, 2 * power, 9 * power});
    }
    for (std::uint32_t value : values) {
        EXPECT_EQ(json_output_text([&](nox::JsonOutput& out) { out.put_number(value); }), std::to_string(value));
        char buffer[16];
        char* const end = nox::JsonOutput::write_decimal(buffer, value);
        EXPECT_EQ(std::string(buffer, end), std::to_string(value));
    }
    EXPECT_EQ(json_output_text([](nox::JsonOutput& out) { out.put_number(std::int32_t{-42}); }), "-42");
    EXPECT_EQ(json_output_text([](nox::JsonOutput& out) { out.put_number(std::uint64_t{1} << 40); }),
              std::to_string(std::uint64_t{1} << 40));
}

} // namespace
