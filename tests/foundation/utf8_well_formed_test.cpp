// Where well-formed UTF-8 ends, found 64 bytes at a time and one sequence at
// a time: both agree with the decoder (unicode.hpp) on every fault of
// RFC 3629 at every position of a block and across blocks, and on random
// text.

#include "foundation/unicode.hpp"
#include "foundation/utf8_well_formed.hpp"

#include "support/seeded_random.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VELMOR_TEST_FILE_ID {

using nox::string::unicode::well_formed_end;
using nox::string::unicode::detail::well_formed_end_by_sequence;

// Where the decoder first fails on `text`, or its size.
std::size_t decoder_end(std::string const& text)
{
    char const* it = text.data();
    char const* const end = it + text.size();
    while (it != end) {
        std::uint32_t cp = 0;
        char const* after = it;
        if (nox::string::unicode::detail::decode_sequence(it, end, cp, after) !=
            nox::string::unicode::detail::Utf8Status::ok) {
            break;
        }
        it = after;
    }
    return static_cast<std::size_t>(it - text.data());
}

void expect_decoder_end(std::string const& text)
{
    std::size_t const expected = decoder_end(text);
    char const* const begin = text.data();
    char const* const end = begin + text.size();
    EXPECT_EQ(static_cast<std::size_t>(well_formed_end(begin, end) - begin), expected);
    EXPECT_EQ(static_cast<std::size_t>(well_formed_end_by_sequence(begin, end) - begin), expected);
}

// Well-formed text in four scripts (1, 2, 3 and 4 bytes a code point).
std::string const mixed = "The cat Кіт 猫 sat 🐈 on the mat. Ще раз, 再一次 🐾 and again. ";

// `size` bytes of well-formed text, ending in `mixed` where it can.
std::string text_of(std::size_t size)
{
    std::string text;
    while (text.size() < size) {
        text += mixed;
    }
    text.resize(size);
    while (!text.empty() && decoder_end(text) != text.size()) {
        text.pop_back();
    }
    return text + std::string(size - text.size(), 'a');
}

TEST(Utf8WellFormed, EveryFaultAtEveryPosition)
{
    struct Fault {
        char const* name;
        std::string bytes;
    };
    std::vector<Fault> const faults = {
        {"invalid lead byte", "\xFF"},
        {"lead byte F8", "\xF8\x88\x80\x80\x80"},
        {"stray continuation byte", "\x80"},
        {"continuation after a whole sequence", "\xD0\x96\x80"},
        {"two-byte lead before ASCII", "\xD0"
                                       "a"},
        {"three-byte lead cut after one continuation", "\xE4\xB8"
                                                       "a"},
        {"four-byte lead cut after two continuations", "\xF0\x9F\x98"
                                                       "a"},
        {"lead before a lead", "\xD0\xD0\x96"},
        {"overlong two bytes (C0)", "\xC0\x80"},
        {"overlong two bytes (C1)", "\xC1\xBF"},
        {"overlong three bytes", "\xE0\x80\xAF"},
        {"overlong three bytes at the edge", "\xE0\x9F\xBF"},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF"},
        {"surrogate", "\xED\xA0\x80"},
        {"last surrogate", "\xED\xBF\xBF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"lead F5", "\xF5\x80\x80\x80"},
        {"four continuations after a four-byte lead", "\xF0\x9F\x98\x80\x80"},
    };
    std::vector<std::string> const edges_well_formed = {
        "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xC2\x80", "\xDF\xBF",
    };
    for (Fault const& fault : faults) {
        SCOPED_TRACE(fault.name);
        // Every position across the first two blocks and the next, after
        // ASCII and after multi-byte text, followed by ASCII and by more
        // multi-byte text.
        for (std::size_t at = 0; at < 140; ++at) {
            for (std::string const& after : {std::string(100, 'x'), mixed + mixed}) {
                std::string const ascii = std::string(at, 'a') + fault.bytes + after;
                std::string const text = text_of(at) + fault.bytes + after;
                SCOPED_TRACE(at);
                expect_decoder_end(ascii);
                expect_decoder_end(text);
                EXPECT_LT(decoder_end(ascii), ascii.size());
            }
        }
        // At the end of a text, and of its blocks.
        for (std::size_t size = 56; size < 200; ++size) {
            expect_decoder_end(std::string(size, 'a') + fault.bytes);
        }
    }
    for (std::string const& edge : edges_well_formed) {
        for (std::size_t at = 0; at < 140; ++at) {
            std::string const text = std::string(at, 'a') + edge + mixed + mixed;
            EXPECT_EQ(well_formed_end(text.data(), text.data() + text.size()), text.data() + text.size());
            expect_decoder_end(text_of(at) + edge + mixed + mixed);
            EXPECT_EQ(decoder_end(text_of(at) + edge + mixed), at + edge.size() + mixed.size());
        }
    }
}

TEST(Utf8WellFormed, WholeTextsAndCutSequencesAtTheEnd)
{
    std::string text;
    while (text.size() < 4096) {
        text += mixed;
    }
    // Cut at every byte: a cut sequence at the end is where it stops.
    for (std::size_t size = 0; size <= 300; ++size) {
        SCOPED_TRACE(size);
        expect_decoder_end(text.substr(0, size));
    }
    expect_decoder_end(text);
    expect_decoder_end(std::string(4096, 'a'));
    expect_decoder_end(std::string(4096, 'a') + text);
}

// Random bytes drawn mostly from well-formed pieces, with a damaged byte here
// and there.
TEST(Utf8WellFormed, AgreesWithTheDecoderOnRandomText)
{
    velmor_test::SeededRandom random(90);
    std::vector<std::string> const pieces = {
        "a", " ", "Ж", "ї", "中", "文", "🐈", "\xC2\x80", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF"};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        std::size_t const size = random.below(400);
        while (text.size() < size) {
            text += pieces[random.below(pieces.size())];
        }
        if (round % 2 == 1 && !text.empty()) {
            text[random.below(text.size())] = static_cast<char>(random.below(256));
        }
        SCOPED_TRACE(testing::PrintToString(text));
        expect_decoder_end(text);
    }
}

} // namespace VELMOR_TEST_FILE_ID
