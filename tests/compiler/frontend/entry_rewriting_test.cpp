/*
 * Exercises the rewriting of lexicon entries, which moves the space beside a group with a closure
 * into that group and turns any-token words into "(.)+". The tests call replace_special_entries on
 * whole entries, and also the splitter, the word analysis and the closure scanners on their own.
 * Warnings reach the most recently built ActionContext without being passed one, so each test that
 * expects or excludes messages builds it first. Entries in triple quotes are left as they are.
 */
#include "compiler/frontend/entry_rewriting.hpp"

#include "action_context.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nox::compiler;
using namespace nox::compiler::parser::action;
using testing::ElementsAre;
using testing::IsEmpty;
using velmor_test::ActionContext;

namespace {

std::string const any_token_warning = "warning(7,0,16):  '(.)*' will be replaced with (.)+ ";

// Taking the entry by value lets the tests pass literals and get the edited copy back.
std::string rewritten(std::string entry)
{
    replace_special_entries(entry, 7);
    return entry;
}

} // namespace

TEST(EntryRewriting, GroupsTakeTheNeighbouringSpace)
{
    struct Case {
        char const* entry;
        char const* result;
    };
    // The variants differ in where the space can go without changing the meaning. In variant B,
    // "(x )+y" would demand a space after every "x", so an outer group is added: "((x)+ )y". In
    // variant C, "(mr|mrs )?smith" would tie the space to "mrs" alone, so the alternation keeps
    // its own group and the closure moves outside: "((mr|mrs) )?smith". A group at the end of the
    // entry takes the space before it instead.
    Case const cases[] = {
        // variant A: one group, no alternation
        {"big (red)? car", "big (red )?car"},
        {"john (jr)?", "john( jr)?"},
        {"(big)? (red)? car", "(big )?(red )?car"},
        {"car (big)? (red)?", "car (big )?(red)?"}, // no backward rewrite after a forward one
        {"(a b)? c", "(a b )?c"},                   // a group at a word's start keeps its inner space
        {"x(a b)? c", "x(a b)? c"},                 // no word begins with the group
        {"((a)(b))* c", "((a)(b) )*c"},             // several groups
        {"a ((a)(b))*", "a( (a)(b))*"},
        // variant B: longest is one character
        {"<> car", "((.)+ )car"},
        {"car <>", "car( (.)+)"},
        {"(x)+ y", "((x)+ )y"},
        {"([a-z])* y", "(([a-z])* )y"}, // a bracket expression counts one
        // variant C: alternation
        {"(mr|mrs)? smith", "((mr|mrs) )?smith"},
        {"a (b|cd){1,2}", "a( (b|cd)){1,2}"},
        {"(ab|c){0,3} c", "((ab|c) ){0,3}c"},
        {"(a|b)? c", "((a|b)? )c"}, // alternatives of one character: variant B
        // left alone
        {"a (b) c", "a (b) c"},     // no closure
        {"a (b)?c d", "a (b)?c d"}, // the closure does not end the word
        {"a (b){1,2", "a (b){1,2"}, // unclosed "{"
        {"new york", "new york"},
        {"(red)?", "(red)?"}, // one word: only any-token replacement
        {"<>", "(.)+"},
        {"a<>b c", "a(.)+b c"},
        {"", ""},
        {"\"\"\"big (red)? car\"\"\"", "\"\"\"big (red)? car\"\"\""},
        {"\"\"\"<> car\"\"\"", "\"\"\"<> car\"\"\""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.entry);
        ActionContext context("");
        EXPECT_EQ(rewritten(c.entry), c.result);
        // Replacing "<>" is silent, in contrast to "(.)*".
        EXPECT_THAT(context.messages(), IsEmpty());
    }
}

TEST(EntryRewriting, AnyTokenStarWarnsOnce)
{
    ActionContext context("");
    // Going from "*" to "+" no longer allows zero tokens, a change of meaning that the warning
    // announces. The result then takes the neighbouring space like any other one-character group.
    EXPECT_EQ(rewritten("(.)* car"), "((.)+ )car");
    EXPECT_THAT(context.messages(), ElementsAre(any_token_warning));

    ActionContext single("");
    EXPECT_EQ(rewritten("(.)*"), "(.)+");
    EXPECT_EQ(rewritten("a(.)*b c"), "a(.)*b c"); // inside a longer word it stays
    // Two calls ran in this context but only the first warned, since "(.)*" is replaced only when
    // it is a whole word.
    EXPECT_THAT(single.messages(), ElementsAre(any_token_warning));
}

TEST(EntryRewriting, StoppedRewriteStillReplacesAnyTokens)
{
    // A "(" word without ")" or a word ending in a closure that is not one
    // group stops the group rewrite; the any-token words are still replaced,
    // as the warning promises.
    struct Case {
        char const* entry;
        char const* result;
        bool warned;
    };
    // In "(big)? (a)(b)? c" the first group could have taken its space, but the later word
    // "(a)(b)?" is two groups with one closure, so the whole group rewrite is dropped.
    Case const cases[] = {
        {"(a)(b)? c", "(a)(b)? c", false},
        {"<> (a)(b)? c", "(.)+ (a)(b)? c", false},
        {"(big)? (a)(b)? c", "(big)? (a)(b)? c", false}, // an earlier group rewrite is not kept
        {"(.)* x (a", "(.)+ x (a", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.entry);
        ActionContext context("");
        EXPECT_EQ(rewritten(c.entry), c.result);
        if (c.warned) {
            EXPECT_THAT(context.messages(), ElementsAre(any_token_warning));
        } else {
            EXPECT_THAT(context.messages(), IsEmpty());
        }
    }
}

// A blank splits words unless it lies in a group that began at the word's start, or in that
// group's closure. Inside brackets a ")" closes nothing. Repeated or trailing blanks give empty
// words, so joining with single spaces restores the text: "a", "", "b", "" becomes "a  b ". An
// unclosed group or closure runs to the end as one word.
TEST(EntryRewriting, SplitKeepsGroupsAtWordStarts)
{
    EXPECT_THAT(split_lexicon_entry("a (b c)? d"), ElementsAre("a", "(b c)?", "d"));
    EXPECT_THAT(split_lexicon_entry("x(b c)? d"), ElementsAre("x(b", "c)?", "d"));
    EXPECT_THAT(split_lexicon_entry("(a [) ]b)+ c"), ElementsAre("(a [) ]b)+", "c"));
    EXPECT_THAT(split_lexicon_entry("(a (b c) d){1, 2} e"), ElementsAre("(a (b c) d){1, 2}", "e"));
    EXPECT_THAT(split_lexicon_entry("a  b "), ElementsAre("a", "", "b", ""));
    EXPECT_THAT(split_lexicon_entry(""), ElementsAre(""));
    EXPECT_THAT(split_lexicon_entry("(a b"), ElementsAre("(a b"));
    EXPECT_THAT(split_lexicon_entry("(a b){1 c"), ElementsAre("(a b){1 c"));
    EXPECT_THAT(split_lexicon_entry("(a [b c"), ElementsAre("(a [b c"));
}

TEST(EntryRewriting, AnyTokenWords)
{
    ActionContext context("");
    std::vector<std::string> words = {"<>", "(.)*", "a<>b<>", "<<>>", "x(.)*"};
    replace_any_token_entries(words, 3);
    // "<>" is replaced wherever it occurs in a word, so "<<>>" keeps its outer signs, while
    // "x(.)*" is untouched. Only the one "(.)*" word warns.
    EXPECT_THAT(words, ElementsAre("(.)+", "(.)+", "a(.)+b(.)+", "<(.)+>", "x(.)*"));
    EXPECT_THAT(context.messages(), ElementsAre("warning(3,0,16):  '(.)*' will be replaced with (.)+ "));
}

TEST(EntryRewriting, MaskedWarningIsDropped)
{
    ActionContext context("");
    context.blackboard().error_code_mask = ~std::uint64_t{16};
    EXPECT_EQ(rewritten("(.)* car"), "((.)+ )car");
    EXPECT_THAT(context.messages(), IsEmpty());
}

TEST(EntryRewriting, WordAnalysis)
{
    struct Case {
        char const* word;
        WordAnalysis expected;
    };
    // `longest` counts the characters of the longest alternative, with a bracket expression as
    // one: "([a-z]x)*" gives 1 + 1 = 2. Nested groups add up, so "((a)(b))*" has length 2 and 3
    // groups. Without a complete closure both counts are 0, and `single` may still be true, so it
    // does not prove that there is a group.
    Case const cases[] = {
        {"(red)?", {true, false, 3, 1}},
        {"(mr|mrs)?", {true, true, 3, 1}},
        {"(abc|d)?", {true, true, 3, 1}},
        {"(.)+", {true, false, 1, 1}},
        {"([a-z]x)*", {true, false, 2, 1}},
        {"([a\\]b)*", {true, false, 4, 1}}, // an escaped "]" closes nothing: "[" counts nothing
        {"((a)(b))*", {true, false, 2, 3}},
        {"(a)(b)?", {false, false, 2, 2}},
        {"(a)x", {false, false, 0, 0}},
        {"(a", {true, false, 0, 0}},
        {"(a){1", {false, false, 0, 0}},
        {"abc", {true, false, 0, 0}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.word);
        auto const analysis = is_multicharacter_token(c.word);
        EXPECT_EQ(analysis.single, c.expected.single);
        EXPECT_EQ(analysis.alternation, c.expected.alternation);
        EXPECT_EQ(analysis.longest, c.expected.longest);
        EXPECT_EQ(analysis.groups, c.expected.groups);
    }
}

TEST(EntryRewriting, ClosureScanners)
{
    using Range = std::pair<std::size_t, std::size_t>;
    // The index should be that of a ")", and the result is the half-open range of the closure
    // after it. In "(a){2,3}" the ")" is at 2 and the closure covers 3 up to 8. No closure gives
    // an empty range, and an index that is not on a ")" or is past the text comes back as an empty
    // range at itself.
    EXPECT_EQ(get_closure("(a)?", 2), Range(3, 4));
    EXPECT_EQ(get_closure("(a)+x", 2), Range(3, 4));
    EXPECT_EQ(get_closure("(a){2,3}", 2), Range(3, 8));
    EXPECT_EQ(get_closure("(a){2", 2), Range(3, 6)); // one past the text
    EXPECT_EQ(get_closure("(a)", 2), Range(3, 3));
    EXPECT_EQ(get_closure("(a)b", 2), Range(3, 3));
    EXPECT_EQ(get_closure("(a)b", 1), Range(1, 1));
    EXPECT_EQ(get_closure("(a)b", 9), Range(9, 9));

    // Optional means that zero repeats are allowed, so "{0,2}" counts and "{1,2}" does not.
    EXPECT_TRUE(has_optional_closure("(a)?", 2));
    EXPECT_TRUE(has_optional_closure("(a)*", 2));
    EXPECT_TRUE(has_optional_closure("(a){0,2}", 2));
    EXPECT_FALSE(has_optional_closure("(a)+", 2));
    EXPECT_FALSE(has_optional_closure("(a){1,2}", 2));
    EXPECT_FALSE(has_optional_closure("(a){", 2));
    EXPECT_FALSE(has_optional_closure("(a)", 2));
    EXPECT_FALSE(has_optional_closure("(a)?", 1));

    std::string const text = "(a(b)[)]c)+ d";
    std::size_t position = 0;
    process_group(text, position, text.size());
    // The group's own ")" is at 9 and its "+" at 10, so the position ends at 11, on the blank. The
    // ")" at 6 is inside brackets and is passed over.
    EXPECT_EQ(position, 11u);
    position = 4;
    process_capture(text, position, text.size());
    EXPECT_EQ(position, 5u);
    position = 0;
    process_group("(a (b", position, 5);
    EXPECT_EQ(position, 5u);
    position = 2;
    process_capture("(a){1", position, 5);
    // An unclosed "{" leaves the position at 6 in a text of 5 characters, so callers must compare
    // with "<" and not test for equality with the size.
    EXPECT_EQ(position, 6u);

    EXPECT_EQ(add_outer_brackets("(a(b))c)"), 3u);
    EXPECT_EQ(add_outer_brackets(""), 0u);
}

TEST(EntryRewriting, LargeEntriesStayLinear)
{
    // Unclosed groups, brackets and closures in megabyte entries: every scan
    // must stop at the end, and none may restart from each "[" or "(".
    std::string const units[] = {"([) ", "[", "(", "(a){ ", "(a|b)? ", "<> ", "(.)* x "};
    for (auto const& unit : units) {
        SCOPED_TRACE(unit);
        ActionContext context("");
        std::string entry;
        while (entry.size() < (1u << 20)) {
            entry += unit;
        }
        // The rewrite works in place, so the original is kept for the size comparison and for the
        // word analysis, which has to cope with the same megabyte as one word.
        std::string const before = entry;
        replace_special_entries(entry, 1);
        EXPECT_GE(entry.size(), before.size() - 1);
        WordAnalysis const analysis = is_multicharacter_token(before);
        EXPECT_LE(analysis.groups, before.size());
    }
}
