#include "compiler/frontend/skipper.hpp"
#include "compiler/frontend/parse_exception.hpp"

#include <boost/spirit/include/qi.hpp>
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <type_traits>

using nox::compiler::ParseException;
using nox::compiler::Skipper;
using nox::compiler::SourceIterator;
namespace qi = boost::spirit::qi;

namespace {

// Parses statements "x;" separated by whatever the skipper passes and
// returns the text left unread.
std::string unread(std::string const& text)
{
    SourceIterator first(text.begin());
    SourceIterator const last(text.end());
    Skipper const skipper;
    qi::phrase_parse(first, last, *(qi::lit('x') >> ';'), skipper);
    return std::string(first.base(), text.end());
}

} // namespace

TEST(Skipper, PassesSpacesAndComments)
{
    struct Case {
        char const* text;
        char const* rest;
    };
    Case const cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"x; /* block */ x; // line\n x;", ""},
        {"/* multi\nline */x;", ""},
        {"// first\r\nx; // second\rx; // third\n", ""},
        {"/* a /* b */ x; */", "*/"}, // not nested: ends at the first "*/"
        {"x; /* never closed", "/* never closed"},
        {"x; // no line end", "// no line end"},
        {"x;\xc2\xa0x;", "\xc2\xa0x;"}, // a no-break space is not white space
        {"x; / x;", "/ x;"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(unread(c.text), c.rest) << "text: " << c.text;
    }
}

TEST(Skipper, PositionsCountLinesFromOne)
{
    std::string const text = "x;\r\n// c\nx;\n\rx;";
    SourceIterator first(text.begin());
    SourceIterator const last(text.end());
    Skipper const skipper;
    EXPECT_TRUE(qi::phrase_parse(first, last, qi::lit('x') >> ';' >> 'x' >> ';', skipper));
    qi::skip_over(first, last, skipper);
    EXPECT_EQ(first.position(), 4u); // CRLF, LF and LFCR each end one line
    EXPECT_EQ(std::string(first.base(), text.end()), "x;");
}

TEST(ParseException, IsNotAStandardExceptionToHandlers)
{
    static_assert(!std::is_convertible_v<ParseException*, std::exception*>);
    bool caught = false;
    try {
        try {
            throw ParseException();
        } catch (std::exception const&) {
            FAIL() << "a generic handler caught the parse exception";
        }
    } catch (ParseException const& e) {
        caught = true;
        EXPECT_STREQ(e.what(), std::exception().what());
    }
    EXPECT_TRUE(caught);
}
