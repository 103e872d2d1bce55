/*
 * Checks how character classes and code point escapes are turned into their stored form. A known
 * property passes through unchanged, and "[:range(a-z):]" becomes "[:#a-z#:]" with its code points
 * decoded to UTF-8. Faults come in two grades: a badly formed class records one error and yields
 * "[:none:]", while undecodable text records an error and throws ParseException. Each call that
 * may report runs under an ActionContext, which collects the messages the tests read back.
 */
#include "compiler/frontend/character_class.hpp"

#include "action_context.hpp"
#include "compiler/frontend/parse_exception.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {
namespace VELMOR_TEST_FILE_ID {

using namespace nox::compiler;
using namespace nox::compiler::parser::action;
using testing::ElementsAre;
using testing::IsEmpty;
using velmor_test::ActionContext;

namespace {

// Closes each message about an unknown property. It begins with a line break, so it follows
// directly on the class text.
std::string const property_list = "\nalnum,alpha,digit,lower,title,upper,xdigit, or range ex: 'range(a-zA-Z0123)'";

} // namespace

// ElementsAre compares order as well as content, so moving a name fails this too.
TEST(CharacterClassGrammar, PropertiesAreTheSevenNames)
{
    EXPECT_THAT(possible_character_properties,
                ElementsAre("alnum", "alpha", "digit", "lower", "title", "upper", "xdigit"));
}

TEST(CharacterClassGrammar, LabelsAndRanges)
{
    struct Case {
        std::string text;
        std::string result;
        std::string message; // empty: none
    };
    // Names are case-sensitive, so "[:Digit:]" is refused. Without its closing bracket,
    // "[:range(a-z:]" no longer counts as a range and is reported as an unknown property. Several
    // bad escapes are gathered into one message.
    Case const cases[] = {
        {"[:digit:]", "[:digit:]", ""},
        {"[:xdigit:]", "[:xdigit:]", ""},
        {"[:alnum:]", "[:alnum:]", ""},
        {"[:range(a-zA-Z):]", "[:#a-zA-Z#:]", ""},
        {"[:range(0-9):]", "[:#0-9#:]", ""},
        {"[:range(\\.a):]", "[:#\\.a#:]", ""},                         // a kept escape stays with its backslash
        {"[:range(\\u00e9-\\u00ff):]", "[:#\xC3\xA9-\xC3\xBF#:]", ""}, // code points decoded
        {"[:range(\\-a):]", "[:none:]", "Invalid character class format.Invalid escaped character [0x2d(-)]"},
        {"[:range(\\-\\q):]", "[:none:]",
         "Invalid character class format.Invalid escaped character [0x2d(-)]Invalid escaped character [0x71(q)]"},
        {"[:range(:range(a-z)):]", "[:none:]", "Deprecated character class format, use square bracket, ex [A-Za-z#]"},
        {"[:punct:]", "[:none:]", "Invalid character property[:punct:]" + property_list},
        {"[:Digit:]", "[:none:]", "Invalid character property[:Digit:]" + property_list},
        {"[:ab:]", "[:none:]", "Invalid character property[:ab:]" + property_list},
        {"[:a:]", "[:none:]", "Invalid character property[:a:]" + property_list},
        {"", "[:none:]", "Invalid character property" + property_list},
        {"[:range(a-z:]", "[:none:]", "Invalid character property[:range(a-z:]" + property_list},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        ActionContext context("rule: \"x\"\n");
        EXPECT_EQ(check_character_class(c.text), c.result);
        if (c.message.empty()) {
            EXPECT_THAT(context.messages(), IsEmpty());
        } else {
            // Exactly one message is allowed. It stands at 0,0,0 because the call passes no source
            // range.
            EXPECT_THAT(context.messages(), ElementsAre("error(0,0,0): " + c.message));
        }
    }
}

TEST(CharacterClassGrammar, UndecodableRangeEndsTheParse)
{
    // Too few digits, a value the decoder cannot hold, a surrogate, a code
    // point above U+10FFFF, invalid UTF-8, a lone backslash at the end.
    char const* const ranges[] = {"[:range(\\u12):]",       "[:range(\\UFFFFFFFF):]", "[:range(\\ud800):]",
                                  "[:range(\\U00110000):]", "[:range(a\xFF):]",       "[:range(a\\):]"};
    for (char const* text : ranges) {
        SCOPED_TRACE(text);
        ActionContext context("rule: \"x\"\n");
        EXPECT_THROW(check_character_class(text), ParseException);
        // ASSERT guards the front() below, which needs a non-empty sink.
        ASSERT_EQ(context.sink().size(), 1u);
        auto const& info = context.sink().front();
        EXPECT_EQ(info.type, DiagnosticsInfo::MessageType::error);
        EXPECT_EQ(info.line, 0);
        EXPECT_EQ(info.column, 0);
        EXPECT_FALSE(info.message.empty());
    }
}

TEST(CodePointEscape, HexDigitsBecomeUtf8)
{
    ActionContext context("rule: \"x\"\n");
    EXPECT_EQ(hex_to_string("00e9"), "\xC3\xA9");
    EXPECT_EQ(hex_to_string("0041"), "A");
    EXPECT_EQ(hex_to_string("20AC"), "\xE2\x82\xAC");
    EXPECT_EQ(hex_to_string(" 41zz"), "A"); // blanks skipped, reading stops at the first non-digit
    // No digits read as code point zero, giving a string of one NUL byte; a plain "" would compare
    // as empty.
    EXPECT_EQ(hex_to_string("zz"), std::string(1, '\0'));
    EXPECT_THAT(context.messages(), IsEmpty());
}

TEST(CodePointEscape, SurrogateEndsTheParseAtTheEscapesLine)
{
    ActionContext context("rule:\n  \"a\\uD800\"\n");
    EXPECT_THROW(hex_to_string(context.range("\\uD800"), "D800"), ParseException);
    EXPECT_THROW(hex_to_string("dfff"), ParseException);
    EXPECT_THROW(hex_to_string("FFFFFFFFF"), ParseException); // overflow reads as the largest value
    EXPECT_THAT(context.messages(), ElementsAre("error(2,0,0): Invalid code point", "error(0,0,0): Invalid code point",
                                                "error(0,0,0): Invalid code point"));
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
