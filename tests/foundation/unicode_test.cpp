/*
 * Exercises UTF-8 decoding, backward stepping, validation, backslash escapes and encoding, with
 * the exception types of the utfcpp library as the vocabulary for failures. For forward decoding,
 * a call is reduced to an Outcome, so that success and failure compare with one equality, and the
 * same wrapper runs the function under test and utfcpp's own decoder for comparison on random
 * bytes. The remaining tests are mostly tables of inputs and expected results, with the failing
 * input or its name added to the message. Where a position is passed by reference, the tests often
 * check where it ends up as well as the value, since callers read on from there.
 */
#include "foundation/exception.hpp"
#include "foundation/unicode.hpp"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace unicode = nox::string::unicode;
using nox::string::from_uint;

namespace {

// What one decode did: the code point and the bytes used, or the exception.
struct Outcome {
    std::string error; // "", "room", "utf8:<byte>", "cp:<value>"
    // Stays 0 when the step throws, because the assignment from its result never happens; the
    // failing cases in the tables therefore expect 0.
    std::uint32_t cp = 0;
    std::ptrdiff_t used = 0;

    // The position counts too: two decoders that throw the same exception but leave the iterator
    // at different bytes are unequal.
    bool operator==(Outcome const& other) const { return error == other.error && cp == other.cp && used == other.used; }
};

// Lets GoogleTest print readable values when two outcomes differ; it is found by
// argument-dependent lookup, so it has to stay in the namespace of Outcome.
std::ostream& operator<<(std::ostream& os, Outcome const& o)
{
    return os << "{" << o.error << " cp=" << o.cp << " used=" << o.used << "}";
}

// Step must take its position by reference, because the bytes used are measured from that same
// variable afterwards. An exception other than the three caught here leaves the function and fails
// the test.
template <typename Step>
Outcome run_step(std::string const& bytes, Step step)
{
    Outcome outcome;
    char const* begin = bytes.data();
    char const* it = begin;
    try {
        outcome.cp = step(it, begin + bytes.size());
    } catch (utf8::not_enough_room const&) {
        outcome.error = "room";
    } catch (utf8::invalid_utf8 const& e) {
        // The octet is promoted to an integer, so the text holds a decimal number: lead byte 0xC0
        // gives "utf8:192".
        outcome.error = "utf8:" + std::to_string(e.utf8_octet());
    } catch (utf8::invalid_code_point const& e) {
        outcome.error = "cp:" + std::to_string(e.code_point());
    }
    // Measured after the try block so that failures are covered as well; 0 then means that the
    // step left the position where it was.
    outcome.used = it - begin;
    return outcome;
}

Outcome ours(std::string const& bytes)
{
    return run_step(bytes, [](char const*& it, char const* end) { return unicode::next(it, end); });
}

// Same wrapper around utfcpp's checked decoder, so any difference from ours() comes from the
// decoders and not from how the result is recorded.
Outcome reference(std::string const& bytes)
{
    return run_step(bytes, [](char const*& it, char const* end) { return utf8::next(it, end); });
}

} // namespace

TEST(Utf8Next, DecodesAndFailsAsSpecified)
{
    struct Case {
        char const* name;
        std::string bytes;
        Outcome expected;
    };
    // For C3 A9 the payload bits are 0x03 << 6 | 0x29 = 0xE9, and the 'x' behind them stays
    // unread, hence 2 bytes used. Failures expect 0 bytes used. Surrogates and values above 10FFFF
    // expect "cp:0", so the exception carries 0 and not the decoded value. One literal is split
    // before 'A' because a hex escape takes in every hex digit that follows it.
    std::vector<Case> const cases = {
        {"ascii", "a", {"", 'a', 1}},
        {"two bytes", "\xC3\xA9x", {"", 0xE9, 2}},
        {"three bytes", "\xE2\x82\xAC", {"", 0x20AC, 3}},
        {"four bytes", "\xF0\x9F\x98\x80", {"", 0x1F600, 4}},
        {"largest", "\xF4\x8F\xBF\xBF", {"", 0x10FFFF, 4}},
        {"empty range", "", {"room", 0, 0}},
        {"cut two-byte", "\xC3", {"room", 0, 0}},
        {"cut four-byte", "\xF0\x9F\x98", {"room", 0, 0}},
        {"overlong C0 80", "\xC0\x80", {"utf8:192", 0, 0}},
        {"overlong E0 80 80", "\xE0\x80\x80", {"utf8:224", 0, 0}},
        {"overlong F0 80 80 80", "\xF0\x80\x80\x80", {"utf8:240", 0, 0}},
        {"continuation as lead", "\x80", {"utf8:128", 0, 0}},
        {"F8 lead", "\xF8\x80\x80\x80", {"utf8:248", 0, 0}},
        {"missing continuation",
         "\xE2"
         "A\xAC",
         {"utf8:226", 0, 0}},
        {"surrogate", "\xED\xA0\x80", {"cp:0", 0, 0}},
        {"above 10FFFF", "\xF4\x90\x80\x80", {"cp:0", 0, 0}},
        {"F5 lead", "\xF5\x80\x80\x80", {"cp:0", 0, 0}},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(ours(c.bytes), c.expected) << c.name;
    }
}

TEST(Utf8Next, MatchesUtfcppOnRandomBytes)
{
    // Biased towards the bytes that matter: leads, continuations, ASCII.
    std::vector<int> const pool = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                   0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF};
    // The seed is fixed and the output of this engine is set by the C++ standard, so a reported
    // round number can be reproduced.
    std::mt19937 random(12345);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        // Lengths 0 to 5 cover the empty range and go one byte past the longest valid sequence.
        int const length = static_cast<int>(random() % 6);
        for (int i = 0; i < length; ++i) {
            bytes.push_back(static_cast<char>(pool[random() % pool.size()]));
        }
        ASSERT_EQ(ours(bytes), reference(bytes)) << "round " << round;
    }
}

TEST(Utf8Next, AllStringPositionKinds)
{
    // Split because 'b' is a hex digit and would otherwise be taken into the escape before it.
    std::string text = "\xC3\xA9"
                       "b";
    auto it = text.begin();
    EXPECT_EQ(unicode::next(it, text.end()), 0xE9u);
    EXPECT_EQ(it, text.begin() + 2);
    std::string const& ctext = text;
    // Starts behind the two bytes of the first code point, so one call reads 'b' and the next one
    // finds the range empty; the failed call must leave the iterator at the end.
    auto cit = ctext.begin() + 2;
    EXPECT_EQ(unicode::next(cit, ctext.end()), static_cast<std::uint32_t>('b'));
    EXPECT_THROW(unicode::next(cit, ctext.end()), utf8::not_enough_room);
    EXPECT_EQ(cit, ctext.end());

    char const* p = text.data();
    // Neither call moves p: the second reads the same code point from the same place, and the last
    // check confirms that p is still at the start.
    EXPECT_EQ(unicode::next_char(p, p + 3), 0xE9u);
    EXPECT_EQ(unicode::get_char(p, p + 3), 0xE9u);
    EXPECT_EQ(p, text.data());
}

TEST(Utf8Decrement, StepsBackOverOneCodePoint)
{
    struct Case {
        char const* name;
        std::string bytes; // the position is at the end
        // Bytes stepped back; 0 stands for no sequence found, in which case decrement returns the
        // position it was given.
        std::ptrdiff_t back;
        std::uint32_t prev;
    };
    // With a stray continuation the step still goes to the lead byte: from the end of 61 C3 A9 80
    // it goes back 3 bytes to C3, and decoding from there gives 0xE9 without looking at the 80.
    std::vector<Case> const cases = {
        {"ascii", "ab", 1, 'b'},
        {"two bytes", "a\xC3\xA9", 2, 0xE9},
        {"three bytes", "a\xE2\x82\xAC", 3, 0x20AC},
        {"four bytes", "a\xF0\x9F\x98\x80", 4, 0x1F600},
        // A valid sequence need not end at the position.
        {"two bytes then a stray continuation", "a\xC3\xA9\x80", 3, 0xE9},
        {"ascii before continuations", "ab\x80\x80", 3, 'b'},
        {"five continuations", "\x80\x80\x80\x80\x80", 0, 0},
    };
    for (auto const& c : cases) {
        char const* begin = c.bytes.data();
        char const* end = begin + c.bytes.size();
        std::string padded = "zzzzz" + c.bytes; // lets the unbounded form look back five bytes
        char const* pend = padded.data() + padded.size();
        // The forms without a lower bound run just for the cases that find a sequence; the bounded
        // form is checked in both branches.
        if (c.back != 0) {
            EXPECT_EQ(end - unicode::decrement(end, begin), c.back) << c.name;
            EXPECT_EQ(pend - unicode::decrement(pend), c.back) << c.name;
            std::string::const_iterator const send = padded.cend();
            EXPECT_EQ(send - unicode::decrement(send), c.back) << c.name;
        } else {
            EXPECT_EQ(unicode::decrement(end, begin), end) << c.name;
        }
        EXPECT_EQ(unicode::prev_char(end, begin), c.prev) << c.name;
    }
}

TEST(Utf8Decrement, BrokenSequencesThrow)
{
    // A lead byte whose continuation is missing.
    std::string const broken = "a\xC3"
                               "b\x80";
    char const* end = broken.data() + broken.size();
    // p-1 continuation, p-2 'b' is ASCII: valid, so this steps to 'b'.
    EXPECT_EQ(unicode::decrement(end, broken.data()), end - 2);
    std::string const lead_then_ascii = "a\xC3"
                                        "b";
    // p-1 is 'b' itself.
    EXPECT_EQ(unicode::prev_char(lead_then_ascii.data() + 3, lead_then_ascii.data()), static_cast<std::uint32_t>('b'));

    // The byte before the position is a continuation and the one before that is the lead C0, which
    // can only begin an overlong form, so the exception names C0.
    std::string const overlong = "\xC0\x80";
    try {
        unicode::decrement(overlong.data() + 2, overlong.data());
        // FAIL returns from the test at once, unlike ADD_FAILURE in the table loops further down,
        // which records the failure and lets the remaining cases run.
        FAIL() << "no exception";
    } catch (utf8::invalid_utf8 const& e) {
        EXPECT_EQ(e.utf8_octet(), 0xC0);
    }
    // The nearer E2 needs three bytes and has two, which by itself does not throw, as the cut text
    // below shows. The farther E2 is followed by another lead instead of a continuation, and that
    // is the fault reported.
    std::string const lead_after_lead = "\xE2\xE2\x80";
    try {
        unicode::decrement(lead_after_lead.data() + 3, lead_after_lead.data());
        FAIL() << "no exception";
    } catch (utf8::invalid_utf8 const& e) {
        EXPECT_EQ(e.utf8_octet(), 0xE2);
    }
    std::string const surrogate = "\xED\xA0\x80";
    EXPECT_THROW(unicode::decrement(surrogate.data() + 3, surrogate.data()), utf8::invalid_code_point);
    std::string const cut = "\xE2\x82";
    char const* cut_end = cut.data() + cut.size();
    // The three-byte sequence runs past the position: no candidate qualifies.
    EXPECT_EQ(unicode::decrement(cut_end, cut.data()), cut_end);
    EXPECT_EQ(unicode::prev_char(cut_end, cut.data()), 0u);
    // Position and lower bound are equal here, so there is no byte to look at and the result is 0,
    // as it is when no sequence is found.
    std::string const empty;
    EXPECT_EQ(unicode::prev_char(empty.data(), empty.data()), 0u);
}

TEST(Utf8Validate, IsUtf8)
{
    struct Case {
        std::string text;
        bool valid;
    };
    // The last entry passes its length, 3 + 1 + 6 = 10, because a string built from the bare
    // literal would end at the embedded null. The entry with sixteen ASCII characters before C0 80
    // makes sure that a fault is still found after a long plain run.
    std::vector<Case> const cases = {
        {"", true},
        {"plain ascii text that is longer than eight bytes", true},
        {"caf\xC3\xA9 na\xC3\xAFve \xF0\x9F\x98\x80 \xE2\x82\xAC", true},
        {"ends in a lone lead \xC3", false},
        {"0123456789abcdef\xC0\x80", false},
        {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false},
        {"abc\xFF", false},
        {std::string("nul\0inside", 10), true},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(unicode::is_utf8(c.text), c.valid) << c.text;
    }
}

TEST(Utf8Escapes, NextParseErrorCode)
{
    struct Case {
        char const* name;
        std::string text;
        // Escapes to be kept: for a member, the call returns the backslash alone and uses 1 byte,
        // which leaves the escaped character for the next call.
        unicode::EscapeSet set;
        std::uint32_t expected;
        std::ptrdiff_t used;
        // Empty when no error is expected; the expected error code is derived from this, 1 for a
        // message and 0 for none.
        char const* message;
    };
    unicode::EscapeSet const dot{"."};
    std::vector<Case> const cases = {
        {"plain", "ab", unicode::no_escapes, 'a', 1, ""},
        {"u escape", "\\u00e9x", unicode::no_escapes, 0xE9, 6, ""},
        {"upper-case hex", "\\u00C9", unicode::no_escapes, 0xC9, 6, ""},
        {"x escape", "\\x41", unicode::no_escapes, 'A', 4, ""},
        {"U escape", "\\U0001F600", unicode::no_escapes, 0x1F600, 10, ""},
        {"surrogate passes unchecked", "\\ud800", unicode::no_escapes, 0xD800, 6, ""},
        {"kept escape", "\\.", dot, '\\', 1, ""},
        {"kept backslash", "\\\\", unicode::pattern_escapes, '\\', 1, ""},
        {"escape outside set", "\\n", unicode::no_escapes, 'n', 2, "Invalid escaped character [0x6e(n)]"},
        {"capital X is no escape letter", "\\X41", unicode::no_escapes, 'X', 2, "Invalid escaped character [0x58(X)]"},
        {"escape above 126", "\\\xC3\xA9", unicode::no_escapes, 0xE9, 3, "Invalid escaped character [0xe9]"},
        {"escape of DEL", "\\\x7F", unicode::no_escapes, 0x7F, 2, "Invalid escaped character [0x7f]"},
    };
    for (auto const& c : cases) {
        // Needs to be fresh for each case, since messages are appended to what the object already
        // holds.
        unicode::ErrorCode err;
        char const* it = c.text.data();
        EXPECT_EQ(unicode::next_parse_error_code(it, it + c.text.size(), c.set, &err), c.expected) << c.name;
        EXPECT_EQ(it - c.text.data(), c.used) << c.name;
        EXPECT_EQ(err.message, c.message) << c.name;
        EXPECT_EQ(err.code, *c.message ? 1 : 0) << c.name;
    }
}

TEST(Utf8Escapes, ReportAccumulatesAndStringIterators)
{
    std::string text = "\\q\\r";
    unicode::ErrorCode err;
    auto it = text.begin();
    EXPECT_EQ(unicode::next_parse_error_code(it, text.end(), unicode::no_escapes, &err),
              static_cast<std::uint32_t>('q'));
    EXPECT_EQ(unicode::next_parse_error_code(it, text.end(), unicode::no_escapes, &err),
              static_cast<std::uint32_t>('r'));
    EXPECT_EQ(it, text.end());
    // The code is a flag and not a count: it is still 1 after two errors, while the messages are
    // joined without a separator.
    EXPECT_EQ(err.code, 1);
    EXPECT_EQ(err.message, "Invalid escaped character [0x71(q)]Invalid escaped character [0x72(r)]");

    // The second call starts behind the backslash and so reads '.' as an ordinary character; a
    // kept escape comes out as two code points over two calls.
    std::string const kept = "\\.a";
    auto cit = kept.cbegin();
    EXPECT_EQ(unicode::next_parse(cit, kept.cend(), unicode::pattern_escapes), static_cast<std::uint32_t>('\\'));
    EXPECT_EQ(unicode::next_parse(cit, kept.cend(), unicode::pattern_escapes), static_cast<std::uint32_t>('.'));
    EXPECT_EQ(unicode::next_parse(cit, kept.cend(), unicode::pattern_escapes), static_cast<std::uint32_t>('a'));

    // next_parse reports on standard error and reads on.
    testing::internal::CaptureStderr();
    // A single call is made on the text with two bad escapes, so just the first message is
    // expected in the captured output.
    char const* p = text.data();
    EXPECT_EQ(unicode::next_parse(p, p + text.size(), unicode::no_escapes), static_cast<std::uint32_t>('q'));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid escaped character [0x71(q)]");
}

TEST(Utf8Escapes, MalformedEscapesThrow)
{
    struct Case {
        std::string text;
        char const* message;
    };
    // Four backslashes in the source are two in the message. The text ends at "context:" with
    // nothing added after it.
    char const* const u4 = "Invalid unicode escape sequence. \\\\u requires 4 digits\n context:";
    char const* const x2 = "Invalid unicode escape sequence. \\\\x requires 2 digits\n context:";
    char const* const u8 = "Invalid unicode escape sequence. \\\\U requires 8 digits\n context:";
    // Too few digits and a wrong character among them give the same message, which depends only on
    // the escape letter.
    std::vector<Case> const cases = {
        {"\\u00g1", u4}, {"\\u00e", u4},     {"\\u", u4},         {"\\x4", x2},
        {"\\xg1", x2},   {"\\U0001F60", u8}, {"\\U0001F60z", u8},
    };
    for (auto const& c : cases) {
        char const* it = c.text.data();
        try {
            unicode::next_parse_error_code(it, it + c.text.size(), unicode::no_escapes, nullptr);
            ADD_FAILURE() << c.text << ": no exception";
        } catch (nox::Exception const& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
        // The position stays just after the backslash.
        EXPECT_EQ(it, c.text.data() + 1) << c.text;
    }

    // Has its full eight digits but is one more than 0x7FFFFFFF, the largest signed 32-bit value,
    // so it fails by range and with a different exception type than the malformed escapes.
    std::string const big = "\\U80000000";
    char const* it = big.data();
    try {
        unicode::next_parse_error_code(it, it + big.size(), unicode::no_escapes, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "stoi");
    }
    // The range starts at the backslash and is one byte long, so nothing is left to decode as the
    // escaped character.
    std::string const lone = "a\\";
    char const* p = lone.data() + 1;
    EXPECT_THROW(unicode::next_parse_error_code(p, p + 1, unicode::no_escapes, nullptr), utf8::not_enough_room);
    // Here the escaped character is itself a cut sequence; the backslash has been consumed by
    // then, so the position rests at offset 1.
    std::string const bad_after = "\\\xC3";
    p = bad_after.data();
    EXPECT_THROW(unicode::next_parse_error_code(p, p + 2, unicode::no_escapes, nullptr), utf8::not_enough_room);
    EXPECT_EQ(p, bad_after.data() + 1);
}

TEST(Utf8Escapes, StandardSets)
{
    EXPECT_EQ(unicode::pattern_escapes.size(), 15u);
    EXPECT_EQ(unicode::pattern_escapes_quotes.size(), 17u);
    EXPECT_EQ(unicode::pattern_escapes_quotes_equal.size(), 18u);
    EXPECT_TRUE(unicode::no_escapes.empty());
    // The members come back in ascending byte order, and the fifteen characters here match the
    // size checked above; the other two sets add both quotes and then '='.
    EXPECT_EQ(unicode::pattern_escapes.members(), "$()*+,.:?[\\]{|}");
    EXPECT_TRUE(unicode::pattern_escapes_quotes.contains('\''));
    EXPECT_TRUE(unicode::pattern_escapes_quotes.contains('"'));
    EXPECT_FALSE(unicode::pattern_escapes_quotes.contains('='));
    EXPECT_TRUE(unicode::pattern_escapes_quotes_equal.contains('='));
    // Members are compared by their low eight bits: U+012E ('Į') matches '.'.
    std::string const text = "\\\xC4\xAE";
    // C4 AE decodes to 0x04 << 6 | 0x2E = 0x12E, whose low byte 0x2E is '.', so the escape counts
    // as kept and the backslash is returned.
    char const* it = text.data();
    EXPECT_EQ(unicode::next_parse_error_code(it, it + text.size(), unicode::pattern_escapes, nullptr),
              static_cast<std::uint32_t>('\\'));
    // The expected order is that of a signed char, where 0xE9 is -23 and sorts before '-', which
    // is 45.
    unicode::EscapeSet const from_set(std::set<char>{'-', char(0xE9)});
    EXPECT_EQ(from_set.members(), std::string("\xE9-"));
}

TEST(Utf8Escapes, DecodeWholeTexts)
{
    struct Case {
        std::string text;
        unicode::EscapeSet set;
        std::string expected;
        int code;
    };
    std::vector<Case> const cases = {
        {"", unicode::no_escapes, "", 0},
        {"a\\.b", unicode::EscapeSet{"."}, "a\\.b", 0},
        {"\\u0041\\u00e9", unicode::no_escapes, "A\xC3\xA9", 0},
        {"\\q", unicode::no_escapes, "q", 1},
        {"\\\\n", unicode::pattern_escapes, "\\\\n", 0},
        {"x\\U0001F600y", unicode::no_escapes, "x\xF0\x9F\x98\x80y", 0},
        // An escaped backslash's follower is copied without escape handling.
        {"\\u005c\\u0041", unicode::no_escapes, "\\\\u0041", 0},
    };
    for (auto const& c : cases) {
        unicode::ErrorCode err;
        char const* begin = c.text.data();
        EXPECT_EQ(unicode::detail::decode(begin, begin + c.text.size(), c.set, &err), c.expected) << c.text;
        EXPECT_EQ(err.code, c.code) << c.text;
    }
    // Reading this escape alone returns 0xD800 without complaint, but the whole-text decode has to
    // write UTF-8, which has no form for a surrogate, so it throws.
    std::string const surrogate = "\\ud800";
    EXPECT_THROW(
        unicode::detail::decode(surrogate.data(), surrogate.data() + surrogate.size(), unicode::no_escapes, nullptr),
        utf8::invalid_code_point);
    std::string const lone = "ab\\";
    EXPECT_THROW(unicode::detail::decode(lone.data(), lone.data() + lone.size(), unicode::no_escapes, nullptr),
                 utf8::not_enough_room);
    std::string const invalid = "a\xFF";
    EXPECT_THROW(unicode::detail::decode(invalid.data(), invalid.data() + invalid.size(), unicode::no_escapes, nullptr),
                 utf8::invalid_utf8);
}

TEST(Utf8Encode, CodePoints)
{
    struct Case {
        unsigned int cp;
        std::string bytes;
    };
    // The first and last code point of each encoded length, one to four bytes, where a wrong
    // comparison in the encoder would show.
    std::vector<Case> const cases = {
        {0, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    std::vector<unsigned int> all;
    std::string joined;
    for (auto const& c : cases) {
        EXPECT_EQ(from_uint(c.cp), c.bytes) << c.cp;
        all.push_back(c.cp);
        joined += c.bytes;
    }
    // The range form must equal the single results joined together; the leading null also shows
    // that the text is not cut at a zero byte.
    EXPECT_EQ(from_uint(all.data(), all.data() + all.size()), joined);
    EXPECT_EQ(from_uint(all.data(), all.data()), "");
    EXPECT_EQ(from_uint(0x41), "A");

    // One past the largest code point, both ends of the surrogate range, and the largest 32-bit
    // value; the exception has to carry the rejected value unchanged.
    for (unsigned int bad : {0x110000u, 0xD800u, 0xDFFFu, 0xFFFFFFFFu}) {
        try {
            from_uint(bad);
            ADD_FAILURE() << bad << ": no exception";
        } catch (utf8::invalid_code_point const& e) {
            EXPECT_EQ(e.code_point(), bad);
        }
    }
    // A signed argument is accepted by the call, and a negative one is refused in the same way.
    EXPECT_THROW(from_uint(-1), utf8::invalid_code_point);
}

TEST(Utf8Encode, Utf16Units)
{
    // Unsigned short ranges are read as UTF-16, so the middle two units combine: 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600. Four units become 1 + 4 + 2 = 7 bytes.
    std::vector<unsigned short> const pair = {0x41, 0xD83D, 0xDE00, 0xE9};
    EXPECT_EQ(from_uint(pair.data(), pair.data() + pair.size()), "A\xF0\x9F\x98\x80\xC3\xA9");
    EXPECT_EQ(from_uint(static_cast<unsigned short>(0x20AC)), "\xE2\x82\xAC");
    EXPECT_EQ(from_uint(u'\u00e9'), "\xC3\xA9");

    struct Bad {
        std::vector<unsigned short> units;
        // The unit that the exception reports: the lead itself when the range ends after it, but
        // the following unit when that one is not a trail.
        std::uint16_t carried;
    };
    std::vector<Bad> const bad = {
        {{0xD83D}, 0xD83D},     // lead at the end
        {{0xD83D, 0x41}, 0x41}, // lead followed by no trail
        {{0xDE00}, 0xDE00},     // trail without lead
        {{0x41, 0xDE00, 0x42}, 0xDE00},
    };
    for (auto const& b : bad) {
        try {
            from_uint(b.units.data(), b.units.data() + b.units.size());
            ADD_FAILURE() << "no exception";
        } catch (utf8::invalid_utf16 const& e) {
            EXPECT_EQ(e.utf16_word(), b.carried);
        }
    }
}
