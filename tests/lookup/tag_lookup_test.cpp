/*
 * Pins down how words that begin with '#' or '@' are read. The mark gives the leading property,
 * and the readings of the word's parts follow it, joined by '#'. Camel-case text is cut by
 * is_camelcase and read part by part, with a guessed reading for a part the lexicon lacks.
 * Lower-case text goes through a search for lexicon sections instead, and gives nothing when they
 * don't cover it.
 */
#include "lookup/tag_lookup.hpp"

#include "foundation/exception.hpp"
#include "support/lexicon_network.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nox::afst::TagLookup;
using velmor_test::NetworkMaker;
using Strings = std::vector<std::string>;

// "hausboot" makes the whole of "#hausboot" a known word, and "@tag" answers "#@tag". The entries
// nasa, nba and mars are in lower case, so a capitalised part reaches them through the converter
// alone.
std::shared_ptr<nox::afst::AFst> tag_lexicon()
{
    return velmor_test::loaded_lexicon({
        {"Hello", "Hello+Itj"},
        {"Hello", "Hello+Nn"},
        {"World", "World+Nn"},
        {"Cdef", "Cdef+Nn"},
        {"nasa", "Nasa+Prop"},
        {"nba", "Nba+Prop"},
        {"mars", "Mars+Prop"},
        {"haus", "Haus+Nn"},
        {"boot", "Boot+Nn"},
        {"hausboot", "Hausboot+Nn"},
        {"my", "my+Det"},
        {"tag", "tag+Nn"},
        {"@tag", "@tag+Prop"},
    });
}

std::vector<std::string> parts(std::string const& text)
{
    std::vector<std::string> out;
    for (auto const& [begin, end] : nox::afst::is_camelcase(text)) {
        out.emplace_back(begin, end);
    }
    return out;
}

TEST(TagLookup, Helpers)
{
    EXPECT_EQ(nox::afst::get_tag_property("#x"), "#+hash-tag");
    EXPECT_EQ(nox::afst::get_tag_property("@x"), "#+add-tag");
    EXPECT_EQ(nox::afst::get_tag_property("x#"), "");
    EXPECT_EQ(nox::afst::get_tag_property(""), "");
    EXPECT_TRUE(nox::afst::is_tag_begin_char('#'));
    EXPECT_TRUE(nox::afst::is_tag_begin_char('@'));
    EXPECT_FALSE(nox::afst::is_tag_begin_char('$'));

    auto caps = [](std::string const& text) { return nox::afst::all_caps({text.data(), text.data() + text.size()}); };
    EXPECT_TRUE(caps("NASA"));
    EXPECT_TRUE(caps("\u00C4\u00D6"));
    EXPECT_TRUE(caps(""));
    EXPECT_FALSE(caps("NaSA"));
    EXPECT_FALSE(caps("N1"));
    // 0xC3 opens a two-byte UTF-8 sequence that the text cuts off. The check decodes code points,
    // which is also how the two umlauts above pass, so a broken tail throws.
    EXPECT_ANY_THROW(caps(std::string("N\xC3", 2)));
}

TEST(TagLookup, Parts)
{
    struct Case {
        std::string text;
        std::vector<std::string> parts;
    };
    // In a run of capitals the last one belongs to the word after it: "ABCdef" is cut into AB and
    // Cdef. Digits form parts of their own, and the "_" in "my_tag" adds an empty part between its
    // neighbours. A '#' after the first mark is dropped, but an '@' there stays in the part.
    std::vector<Case> const cases = {
        {"#", {}},
        {"#HelloWorld", {"Hello", "World"}},
        {"@ABCdef", {"AB", "Cdef"}},
        {"#2020Vision", {"2020", "Vision"}},
        {"#my_tag", {"my", "", "tag"}},
        {"##tag", {"tag"}},
        {"@#tag", {"tag"}},
        {"#@tag", {"@tag"}},
        {"#NASAHello", {"NASA", "Hello"}},
        {"#A1", {"A", "1"}},
        {"#helloWorld", {"hello", "World"}},
        {"#x", {"x"}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(parts(c.text), c.parts) << c.text;
    }
}

TEST(TagLookup, Readings)
{
    TagLookup plain(tag_lexicon(), nullptr);
    TagLookup lower(tag_lexicon(), nox::afst::get_lowercase_converter());
    EXPECT_EQ(plain.type(), 9);
    struct Case {
        std::string text;
        Strings plain;
        Strings lower;
    };
    // Trace of "#NBAHello": with the converter, NBA is looked up as nba and gives Nba+Prop;
    // without it the part keeps its spelling and gets +Nn-Std+all-cap. Numbers differ by route:
    // +Num-Std in camel case, +Num in the section search.
    std::vector<Case> const cases = {
        {"#", {}, {}},
        {"@", {}, {}},
        {"HelloWorld", {}, {}},
        // Camel case: the first analysis found for each word.
        {"#HelloWorld", {"#+hash-tag#Hello+Itj#World+Nn"}, {"#+hash-tag#Hello+Itj#World+Nn"}},
        {"@HelloWorld", {"#+add-tag#Hello+Itj#World+Nn"}, {"#+add-tag#Hello+Itj#World+Nn"}},
        {"@ABCdef", {"#+add-tag#AB+Nn-Std+all-cap#Cdef+Nn"}, {"#+add-tag#AB+Nn-Std+all-cap#Cdef+Nn"}},
        {"#2020Vision", {"#+hash-tag#2020+Num-Std#Vision+Nn-Std+TLNF"}, {"#+hash-tag#2020+Num-Std#Vision+Nn-Std+TLNF"}},
        // Four capitals: no converter tried; three: tried first.
        {"#NASAHello", {"#+hash-tag#NASA+Nn-Std+all-cap#Hello+Itj"}, {"#+hash-tag#NASA+Nn-Std+all-cap#Hello+Itj"}},
        {"#NBAHello", {"#+hash-tag#NBA+Nn-Std+all-cap#Hello+Itj"}, {"#+hash-tag#Nba+Prop#Hello+Itj"}},
        // Other unknown words: the converter, else TLNF.
        {"#HelloMars", {"#+hash-tag#Hello+Itj#Mars+Nn-Std+TLNF"}, {"#+hash-tag#Hello+Itj#Mars+Prop"}},
        // The mention character after '#' starts the only part.
        {"#@tag", {"#+hash-tag#@tag+Prop"}, {"#+hash-tag#@tag+Prop"}},
        // Lower case: the section search, digit runs as numbers.
        {"#hausboot", {}, {}}, // the lexicon holds it whole
        {"#haustag", {"#+hash-tag#Haus+Nn#tag+Nn"}, {"#+hash-tag#Haus+Nn#tag+Nn"}},
        {"@haustag", {"#+add-tag#Haus+Nn#tag+Nn"}, {"#+add-tag#Haus+Nn#tag+Nn"}},
        {"##haustag", {"#+hash-tag#Haus+Nn#tag+Nn"}, {"#+hash-tag#Haus+Nn#tag+Nn"}},
        {"@#haustag", {"#+add-tag#Haus+Nn#tag+Nn"}, {"#+add-tag#Haus+Nn#tag+Nn"}},
        {"#haus12boot", {"#+hash-tag#Haus+Nn#12+Num#Boot+Nn"}, {"#+hash-tag#Haus+Nn#12+Num#Boot+Nn"}},
        {"#my_tag", {"#+hash-tag#my+Det#tag+Nn"}, {"#+hash-tag#my+Det#tag+Nn"}},
        {"#hausxyz", {}, {}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(plain.up(c.text), c.plain) << c.text;
        EXPECT_EQ(lower.up(c.text), c.lower) << c.text;
    }
}

TEST(TagLookup, EmptyPartInCamelCase)
{
    // "#_Hello": an empty first part, then Hello. The empty part counts as
    // an all-capital word of 0 bytes.
    TagLookup lookup(tag_lexicon(), nullptr);
    EXPECT_EQ(parts("#_Hello"), (std::vector<std::string>{"", "Hello"}));
    EXPECT_EQ(lookup.up("#_Hello"), Strings{"#+hash-tag#+Nn-Std+all-cap#Hello+Itj"});
}

TEST(TagLookup, LongLowerCaseTagIsBounded)
{
    TagLookup lookup(tag_lexicon(), nullptr);
    std::string text = "#";
    // Makes 800 bytes after the mark, which the entry "haus" could cover in full. The result is
    // still empty: past its bound the search gives no partial reading.
    for (int i = 0; i < 200; ++i) {
        text += "haus";
    }
    EXPECT_EQ(lookup.up(text), Strings{});
}

TEST(TagLookup, NoNetwork)
{
    // Construction accepts a missing network. A word without a mark is turned away before the
    // network is needed, so it gives an empty result, while "#word" needs it and throws.
    TagLookup lookup(std::shared_ptr<nox::afst::AFst>(), nullptr);
    EXPECT_EQ(lookup.up("word"), Strings{});
    EXPECT_THROW(lookup.up("#word"), nox::Exception);
}

} // namespace
