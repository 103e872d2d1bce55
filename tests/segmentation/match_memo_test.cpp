#include "segmentation/match_memo.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// One memo asked in turn about texts under several expressions answers as
// the expressions themselves: an answer remembered under one expression is
// never given for another, long texts are matched each time, and an empty
// expression matches nothing.
TEST(MatchMemo, AnswersAsTheExpressionInTurn)
{
    nox::Regex const abbreviations("Dr\\.|Mr\\.|etc\\.|[A-Z]\\.(?:[A-Z]\\.)+");
    nox::Regex const same = abbreviations; // shares the compiled expression
    nox::Regex const other("Dr\\.|No\\.");
    nox::Regex const recompiled("Dr\\.|Mr\\.|etc\\.|[A-Z]\\.(?:[A-Z]\\.)+");
    nox::Regex const none;
    std::string const long_text = std::string(40, 'A') + ".";
    nox::Regex const long_words("A+\\.");
    struct Case {
        nox::Regex const* regex;
        std::string text;
        bool matched;
    };
    Case const cases[] = {
        {&abbreviations, "Dr.", true},  {&abbreviations, "Mr.", true},   {&abbreviations, "No.", false},
        {&abbreviations, "U.S.", true}, {&abbreviations, "Dr.", true},   {&same, "No.", false},
        {&same, "etc.", true},          {&other, "No.", true},           {&other, "Mr.", false},
        {&other, "etc.", false},        {&abbreviations, "No.", false},  {&abbreviations, "Mr.", true},
        {&recompiled, "Mr.", true},     {&other, "Mr.", false},          {&none, "Dr.", false},
        {&abbreviations, "Dr.", true},  {&long_words, long_text, true},  {&abbreviations, long_text, false},
        {&long_words, "AAA.", true},    {&abbreviations, "AAA.", false}, {&abbreviations, "", false},
    };
    nox::MatchMemo memo;
    for (Case const& c : cases) {
        EXPECT_EQ(memo.whole_match(*c.regex, c.text), c.matched) << c.text;
        EXPECT_EQ(c.regex->regex_match(c.text), c.matched) << c.text;
    }
}

// A full memo starts afresh and still answers right.
TEST(MatchMemo, StaysRightPastItsCapacity)
{
    nox::Regex const even("(?:[0-9]*[02468])?\\.");
    nox::MatchMemo memo;
    for (std::size_t round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < nox::MatchMemo::capacity + 100; ++i) {
            std::string const text = std::to_string(i) + ".";
            ASSERT_EQ(memo.whole_match(even, text), i % 2 == 0) << text;
        }
    }
}

} // namespace
