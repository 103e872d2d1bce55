// The two attribute-string grammars: what each reads, the partial list and
// the error line of a malformed text, and the expectation errors.

#include "runtime/attribute_parser.hpp"

#include "support/captured_stream.hpp"
#include "support/exception_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

using velmor_test::CapturedStream;

// An entry written "key=value" for a text, "key=f{template}" for a formatted
// value.
std::vector<std::string> parsed_entries(nox::Attributes const& attributes)
{
    std::vector<std::string> out;
    for (auto const& [key, value] : attributes.entries) {
        // The pointer form of any_cast yields null on a type mismatch instead of throwing, which
        // lets the types be tried in turn.
        if (auto const* text = boost::any_cast<std::string>(&value)) {
            out.push_back(key + "=" + *text);
        } else if (auto const* format = boost::any_cast<nox::AttributeFormatValue>(&value)) {
            // Parsing only stores the template; nothing is resolved yet.
            EXPECT_TRUE(format->resolved.empty());
            out.push_back(key + "=f{" + format->pattern + "}");
        } else {
            // A value of another type shows up as a mismatch instead of dropping out of the list.
            out.push_back(key + "=<other>");
        }
    }
    return out;
}

struct ParseCase {
    std::string text;
    std::vector<std::string> entries;
    // True when the parse stops early; entries then holds what was read before that point.
    bool error_line;
};

void check_parses(nox::Attributes (*parse)(std::string const&), std::vector<ParseCase> const& cases)
{
    for (auto const& test : cases) {
        SCOPED_TRACE(test.text);
        // Captured anew for each case, so the output compared below comes from this parse alone.
        // The error line quotes the whole text untrimmed: three blanks give "ERROR:[   ]".
        CapturedStream out(std::cout);
        auto const parsed = parse(test.text);
        EXPECT_EQ(parsed_entries(parsed), test.entries);
        EXPECT_EQ(out.text(), test.error_line ? "ERROR:[" + test.text + "]\n" : "");
    }
}

TEST(InsertionAttributeGrammar, Values)
{
    // An unquoted value runs to the next semicolon or the end, trailing blanks included. Blanks
    // after a closing quote are dropped at the end of the text but stop the parse before a
    // semicolon. A key runs to the equals sign, so "@k;x=y" is one entry with the key "k;x". An
    // empty pair of quotes is kept as two quote characters.
    check_parses(nox::parse_attributes, {
                                            {"", {}, false},
                                            {"   ", {}, true},
                                            {"a=b", {}, true},
                                            {"@", {}, true},
                                            {" @a=b \n", {"a=b \n"}, false},
                                            {" @a=\"b\" \n", {"a=b"}, false},
                                            {"@a=\"x y\"", {"a=x y"}, false},
                                            {"@a=\"say \\\"hi\\\"\"", {"a=say \"hi\""}, false},
                                            {"@a=\"back\\slash\"", {"a=back\\slash"}, false},
                                            {"@a=\"\"", {"a=\"\""}, false},
                                            {"@a=\"\"\"raw \\ \" text\"\"\"", {"a=raw \\ \" text"}, false},
                                            {"@a=f\"{1} x\"", {"a=f{{1} x}"}, false},
                                            {"@a=f\"\"\"{1}\"x\"\"\"", {"a=f{{1}\"x}"}, false},
                                            {"@gender=female;f=f", {"gender=female", "f=f"}, false},
                                            {"@a=1; b=2", {"a=1", " b=2"}, false},
                                            {"@a=\"x\" ;b=2", {"a=x"}, true},
                                            {"@a=1;b", {"a=1"}, true},
                                            {"@a=1;", {"a=1"}, true},
                                            {"@a=1;a=1;a=2", {"a=1", "a=1", "a=2"}, false},
                                            {"@k;x=y", {"k;x=y"}, false},
                                            {"@a=", {}, true},
                                        });
}

TEST(InsertionAttributeGrammar, BrokenFormattedValueIsAnExpectationError)
{
    for (std::string const text : {"@a=f\"\"", "@a=f\"open", "@b=1;a=f\"\";c=2"}) {
        CapturedStream out(std::cout);
        // An entry already read does not help: the third text throws at a, and b is not returned
        // as a partial list.
        EXPECT_THROW(nox::parse_attributes(text), nox::AttributeExpectationError) << text;
        EXPECT_EQ(out.text(), "");
    }
    EXPECT_THAT(velmor_test::exception_text([] { nox::parse_attributes("@a=f\"\""); }),
                ::testing::HasSubstr("@a=f\"\""));
}

TEST(MatcherAttributeGrammar, Values)
{
    // A value in plain double quotes or slashes keeps its opening delimiter and loses the closing
    // one, so the two kinds stay distinguishable; triple-quoted text is stored without a mark.
    // Blanks around a value and after a semicolon are skipped, but a blank before the equals sign
    // stays in the key. Empty or unquoted values stop the parse.
    check_parses(nox::parse_attributes_matcher, {
                                                    {"", {}, false},
                                                    {"\t", {}, true},
                                                    {"@a=\"Smith\"", {"a=\"Smith"}, false},
                                                    {"@a=/J.*/", {"a=/J.*"}, false},
                                                    {"@a =\"x\"", {"a =\"x"}, false},
                                                    {"@a=\"\"\"raw \\x\"\"\"", {"a=raw \\x"}, false},
                                                    {"@a=\"say \\\"hi\\\"\"", {"a=\"say \"hi\""}, false},
                                                    {"  @a= \"x\" ; b=/y/  ", {"a=\"x", "b=/y"}, false},
                                                    {"@a=\"\"", {}, true},
                                                    {"@a=plain", {}, true},
                                                    {"@a=//", {}, true},
                                                    {"@a=\"x\";b=plain", {"a=\"x"}, true},
                                                    {"@a=\"1\";a=\"2\"", {"a=\"1", "a=\"2"}, false},
                                                    {"@_contains=\"C++\"", {"_contains=\"C++"}, false},
                                                });
}

TEST(MatcherAttributeGrammar, BackslashBeforeAnythingButAQuoteIsAnExpectationError)
{
    CapturedStream out(std::cout);
    // The C++ literal holds a backslash followed by the letter n, not a newline. The next text
    // ends right after its backslash, with nothing left to escape.
    EXPECT_THROW(nox::parse_attributes_matcher("@a=\"line\\n\""), nox::AttributeExpectationError);
    EXPECT_THROW(nox::parse_attributes_matcher("@a=\"end\\"), nox::AttributeExpectationError);
    EXPECT_EQ(out.text(), "");
}

} // namespace
