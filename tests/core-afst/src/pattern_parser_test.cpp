/*
 * Checks how pattern text becomes pairs of lower and upper labels, and then arcs of a Builder. A
 * line is cut at its colon by split_up_down, paired by parseline_raw or, after the prefix regex:,
 * by parseline, and put into the open rule by push_arcs_line. Compact patterns go through
 * add_formatted_string and describe the input side only. Malformed text is tested for leaving the
 * builder as it was, by comparing a BuilderShape taken before the call with one taken after. Lines
 * report trouble by a result code and standard error, compact patterns by an exception.
 */
#include "core-afst/src/pattern_parser.hpp"

#include "builder_test_util.hpp"
#include "core-afst/src/builder.hpp"
#include "support/network_paths.hpp"
#include "support/pattern_network.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using builder_test::expect_repetition_error;
using nox::afst::Builder;
using nox::afst::LabelPairs;
using nox::afst::network_pattern_escapes;
using nox::string::unicode::ErrorCode;
using velmor_test::PathSet;

// Drops the error report, so a test that needs the code calls parseline_raw itself.
LabelPairs raw(std::string const& line)
{
    ErrorCode report;
    return nox::afst::parseline_raw(line, network_pattern_escapes, report);
}

LabelPairs regex(std::string const& line)
{
    ErrorCode report;
    // Keeps parser messages out of the test output. Only one capture of standard error can be
    // active at a time, so callers must not hold one of their own.
    testing::internal::CaptureStderr();
    auto pairs = nox::afst::parseline(line, network_pattern_escapes, report);
    testing::internal::GetCapturedStderr();
    return pairs;
}

// What a builder looks like from outside: which item is current, how much it
// holds, how many members its group has.
struct BuilderShape {
    // Needs an open item in the builder, so the tests take it after open_rule. It compares counts
    // and the identity of the current item, not the labels on the arcs.
    explicit BuilderShape(Builder const& b)
        : current(b.current), states(b.current->network->NumStates()), children(b.current->children.size()),
          siblings(b.current->parent != nullptr ? b.current->parent->children.size() : 0),
          lower_symbols(b.lower->NumSymbols())
    {}
    bool operator==(BuilderShape const& o) const
    {
        return current == o.current && states == o.states && children == o.children && siblings == o.siblings &&
               lower_symbols == o.lower_symbols;
    }
    // Held only to compare addresses; it is never dereferenced.
    void const* current;
    long states;
    std::size_t children, siblings, lower_symbols;
};

// Symbols are paired by position and the shorter side is filled with eps. Without a colon the
// upper label is "in". A bracketed name such as [+V] or [#end] is one symbol, while [x] is spelled
// out as three.
TEST(PatternLines, RawPairs)
{
    struct Case {
        std::string line;
        LabelPairs pairs;
    };
    // For walks:walk[+V] both sides have five symbols, so s meets +V. A dot is a plain character
    // here, escaped or not. The literal for the word with \xBC is cut in two because a hex escape
    // would otherwise take the following b and e as further digits.
    std::vector<Case> const cases = {
        {"walks:walk[+V]", {{"w", "w"}, {"a", "a"}, {"l", "l"}, {"k", "k"}, {"s", "+V"}}},
        {"ab:abcd", {{"a", "a"}, {"b", "b"}, {"eps", "c"}, {"eps", "d"}}},
        {"abcd:ab", {{"a", "a"}, {"b", "b"}, {"c", "eps"}, {"d", "eps"}}},
        {"ab", {{"a", "in"}, {"b", "in"}}},
        {"[#end]:x", {{"#end", "x"}}},
        {"[#end7]a:", {{"#end7", "eps"}, {"a", "eps"}}},
        {"[x]:y", {{"[", "y"}, {"x", "eps"}, {"]", "eps"}}},
        {"a.b:xyz", {{"a", "x"}, {".", "y"}, {"b", "z"}}},
        {"a\\.b:x", {{"a", "x"}, {".", "eps"}, {"b", "eps"}}},
        {"x:a\\[b", {{"x", "a"}, {"eps", "["}, {"eps", "b"}}},
        {"[a:b]c", {{"[", "in"}, {"a", "in"}, {":", "in"}, {"b", "in"}, {"]", "in"}, {"c", "in"}}},
        {"\\u00e9t\\u00e9:\\u00e9", {{"\xC3\xA9", "\xC3\xA9"}, {"t", "eps"}, {"\xC3\xA9", "eps"}}},
        {"\xC3\xBC"
         "ber:uber",
         {{"\xC3\xBC", "u"}, {"b", "b"}, {"e", "e"}, {"r", "r"}}},
        {":ab", {{"eps", "a"}, {"eps", "b"}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(raw(c.line), c.pairs);
    }

    // An escaped colon does not split; its escape is reported (':' is no kept
    // escape) and read as the colon.
    ErrorCode report;
    auto const pairs = nox::afst::parseline_raw("a\\:b", network_pattern_escapes, report);
    EXPECT_EQ(pairs, (LabelPairs{{"a", "in"}, {":", "in"}, {"b", "in"}}));
    // A report does not mean the line was refused: the full pairs come back beside it.
    EXPECT_EQ(report.code, 1);
}

// The cut falls at the first colon that is neither escaped nor inside brackets, and the sides keep
// their escapes for the later parsing.
TEST(PatternLines, SplitUpDown)
{
    struct Case {
        std::string line;
        std::vector<std::string> sides;
    };
    // In a:b:c the second colon stays in the upper side. An unclosed bracket hides its colon, so
    // [a:b is one side, and an escaped opening bracket hides it too: \[x:y]:z is cut only before
    // z. A lone colon gives two empty sides, not none.
    std::vector<Case> const cases = {
        {"ab:cd", {"ab", "cd"}}, {"ab", {"ab"}},  {"a\\:b:c", {"a\\:b", "c"}}, {"[a:b]:c", {"[a:b]", "c"}},
        {"[a:b", {"[a:b"}},      {":", {"", ""}}, {"a:b:c", {"a", "b:c"}},     {"\\[x:y]:z", {"\\[x:y]", "z"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        // The old entry must be gone afterwards, which shows that the function replaces the
        // content and does not append.
        std::vector<std::string> out{"stale"};
        nox::afst::split_up_down(out, c.line, c.line.c_str(), network_pattern_escapes);
        EXPECT_EQ(out, c.sides);
    }
}

TEST(PatternLines, RegexPairs)
{
    struct Case {
        std::string line;
        LabelPairs pairs;
    };
    // In (a|b)+:x the x goes to a, the first real symbol, and b gets eps. A repetition stays
    // joined to its bracket, as in "){2,3}". The unclosed (a still gives pairs at this stage;
    // push_arcs_line is what refuses an open group.
    std::vector<Case> const cases = {
        {"a.b", {{"a", "in"}, {"??", "in"}, {"b", "in"}}},
        {"a\\.b:xyz", {{"a", "x"}, {".", "y"}, {"b", "z"}}},
        {"(a|b)+:x", {{"(", "format"}, {"a", "x"}, {"|", "format"}, {"b", "eps"}, {")+", "format"}}},
        {"(x){2,3}:y", {{"(", "format"}, {"x", "y"}, {"){2,3}", "format"}}},
        {"(x)y:z", {{"(", "format"}, {"x", "z"}, {")", "format"}, {"y", "eps"}}},
        {"[abc]d:[+N]", {{"abc", "+N"}, {"d", "eps"}}},
        {"a:xyz", {{"a", "x"}, {"eps", "y"}, {"eps", "z"}}},
        {"(a", {{"(", "format"}, {"a", "in"}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(regex(c.line), c.pairs);
    }

    ErrorCode report;
    testing::internal::CaptureStderr();
    // A closing bracket with no opening one is an error already here: no pairs come back, the
    // report is set and the message quotes the whole text.
    auto const pairs = nox::afst::parseline(std::string_view(")ab:x"), network_pattern_escapes, report);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error missing open bracket in FST push [)ab:x]\n");
    EXPECT_TRUE(pairs.empty());
    EXPECT_NE(report.code, 0);
}

// The function starts with position just after the bracket and moves it on, while the text it has
// recognised goes to out.
TEST(PatternLines, ClosureString)
{
    struct Case {
        std::string text; // begins with ')'
        bool repetition;
        std::string out;
        std::size_t consumed;
    };
    // For ")x" nothing is repeated, yet position has passed the x, so 2 characters are consumed
    // and out holds one. A lone ")" has nothing more to read and stays at 1. The unclosed "){2"
    // still counts as a repetition and runs to the end of the text.
    for (auto const& c : std::vector<Case>{{")*x", true, ")*", 2},
                                           {"){2,3}x", true, "){2,3}", 6},
                                           {"){2", true, "){2", 3},
                                           {")x", false, ")", 2},
                                           {")", false, ")", 1}}) {
        SCOPED_TRACE(c.text);
        std::string::const_iterator start = c.text.cbegin();
        std::string::const_iterator position = start + 1;
        std::string out;
        EXPECT_EQ(nox::afst::get_closure_string(start, position, c.text.cend(), out), c.repetition);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(static_cast<std::size_t>(position - c.text.cbegin()), c.consumed);
    }
}

TEST(PatternLines, LinesBuildNetworks)
{
    EXPECT_EQ(velmor_test::network_paths(*velmor_test::network_from_lines({"walks:walk[+V]", "walk:walk[+V]"})),
              (PathSet{{"walk", "walk+V"}, {"walks", "walk+V"}}));
    // The loop has no longest path, so the limit of 3 keeps the set finite: 2 + 4 + 8 = 14 inputs
    // of one to three letters. The output has one x for each a, since b is paired with eps.
    EXPECT_EQ(velmor_test::network_paths(*velmor_test::network_from_lines({"regex:(a|b)+:x"}), 3),
              (PathSet{{"a", "x"},
                       {"b", ""},
                       {"aa", "xx"},
                       {"ab", "x"},
                       {"ba", "x"},
                       {"bb", ""},
                       {"aaa", "xxx"},
                       {"aab", "xx"},
                       {"aba", "xx"},
                       {"abb", "x"},
                       {"baa", "xx"},
                       {"bab", "x"},
                       {"bba", "x"},
                       {"bbb", ""}}));
    // C is paired with c, and the repeated x gets eps, so two rounds of it add nothing to the
    // output.
    EXPECT_EQ(velmor_test::network_paths(*velmor_test::network_from_lines({"regex:c(x){2}:C"})),
              (PathSet{{"cxx", "C"}}));
    // The two reserved texts must hold places 0 and 1 ahead of the symbols of the line itself.
    auto const afst = velmor_test::afst_from_lines({"ab:x"});
    EXPECT_EQ(afst->input_texts.at(0), "eps");
    EXPECT_EQ(afst->input_texts.at(1), "EPS");
}

TEST(PatternLines, MalformedLinesChangeNothing)
{
    struct Case {
        std::string line;
        int result;
        std::string said; // on standard error
    };
    // The first message quotes the text without its regex: prefix, the second the line with it.
    // The last two cases write the upper label format by hand: a is no group sign, and the bracket
    // would close a group that was never opened.
    std::vector<Case> cases = {
        {"regex:)a:x", nox::afst::push_arcs_malformed, "Error missing open bracket in FST push [)a:x]"},
        {"regex:b(a:x", nox::afst::push_arcs_malformed, "Error missing close bracket in FST push [regex:b(a:x]"},
        {"regex:b(a){2:x", nox::afst::push_arcs_malformed, "missing } braket]"},
        {"ba:b[format]", nox::afst::push_arcs_unknown_format, "unknown format string."},
        {"):[format]", nox::afst::push_arcs_malformed, "no open group"},
    };
    // The same list of bad counts is used for compact patterns below, so both ways in must refuse
    // them with the same messages.
    for (auto const& bad : builder_test::bad_repetitions()) {
        cases.push_back({"regex:b(a){" + bad.text + "}:y", nox::afst::push_arcs_malformed, bad.message});
    }
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        Builder builder;
        builder.open_rule();
        // Gives the rule a good arc before the bad line, so that the finished network has one
        // known path to compare.
        builder.pushArc("p", "p");
        BuilderShape const before(builder);
        testing::internal::CaptureStderr();
        EXPECT_EQ(nox::afst::push_arcs_line(builder, c.line), c.result);
        EXPECT_THAT(testing::internal::GetCapturedStderr(), ::testing::HasSubstr(c.said));
        EXPECT_TRUE(BuilderShape(builder) == before);
        // The rule can still be finished as if the line had not been given.
        builder.close_rule();
        builder.applyUnion(0);
        EXPECT_EQ(velmor_test::network_paths(*builder.build(true)), (PathSet{{"p", "p"}}));
    }

    Builder builder;
    builder.open_rule();
    BuilderShape const before(builder);
    // An empty line has a result code of its own, apart from the malformed ones, and changes
    // nothing either.
    EXPECT_EQ(nox::afst::push_arcs_line(builder, ""), nox::afst::push_arcs_empty_line);
    EXPECT_TRUE(BuilderShape(builder) == before);
    // The helper must turn a refused line into an exception, or the tests above could compare a
    // network that lacks a line.
    EXPECT_THROW(velmor_test::network_from_lines({"regex:(a:x"}), std::runtime_error);
}

TEST(CompactPatterns, BuildNetworks)
{
    struct Case {
        std::string pattern;
        std::set<std::string> inputs; // accepted inputs of up to 5 arcs
    };
    // In a(b|c)*d the outer letters take two of the five arcs, which leaves up to three rounds: 1
    // + 2 + 4 + 8 = 15 inputs. A trailing backslash with nothing to escape is dropped.
    std::vector<Case> const cases = {
        {"ab", {"ab"}},
        {"a(b|c)*d",
         {"ad", "abd", "acd", "abbd", "abcd", "acbd", "accd", "abbbd", "abbcd", "abcbd", "abccd", "acbbd", "acbcd",
          "accbd", "acccd"}},
        {"(x){2}", {"xx"}},
        {"(x){1,2}y", {"xy", "xxy"}},
        {"(x)?y", {"y", "xy"}},
        {"a.b", {"a??b"}},
        {"[abc]d", {"abcd"}},
        {"a\\.b", {"a.b"}},
        {"a\\(b", {"a(b"}},
        {"ab\\", {"ab"}},
        {"\xC3\xA9t\xC3\xA9", {"\xC3\xA9t\xC3\xA9"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto const network = velmor_test::network_from_patterns({c.pattern});
        EXPECT_EQ(velmor_test::accepted_inputs(*network, 5), c.inputs);
        // A compact pattern names no upper symbols, so each path must write nothing.
        for (auto const& [input, output] : velmor_test::network_paths(*network, 5)) {
            EXPECT_EQ(output, "");
        }
    }

    // One arc whose input symbol is the whole bracketed name.
    Builder builder;
    builder.open_rule();
    nox::afst::add_formatted_string(&builder, std::string("[abc]"));
    // The case [abc]d above cannot tell one arc from three, because the input is compared as
    // joined text; the symbol table can.
    EXPECT_NE(builder.lower->Find("abc"), fst::kNoSymbol);
    EXPECT_EQ(builder.lower->Find("a"), fst::kNoSymbol);
}

TEST(CompactPatterns, ErrorsComeBeforeAnyChange)
{
    struct Case {
        std::string pattern;
        std::string message;
    };
    // Each pattern has a good x before the error, so pushing arcs while still parsing would change
    // the shape. A group left open and one never opened share a message.
    std::vector<Case> const cases = {
        {"xa[bc", "missing braket ]"},
        {"x(a){2", "missing } braket]"},
        {"x(a", "unbalanced group in pattern"},
        {"xa)", "unbalanced group in pattern"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto builder = std::make_shared<Builder>();
        builder->open_rule();
        BuilderShape const before(*builder);
        try {
            nox::afst::add_formatted_string(builder, c.pattern);
            // Records the failure without leaving the test, so the shape is still compared.
            ADD_FAILURE() << "no exception";
        } catch (std::runtime_error const& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_TRUE(BuilderShape(*builder) == before);
    }
    // A repetition the builder cannot apply fails as closure_modifier does,
    // before any builder call.
    for (auto const& c : builder_test::bad_repetitions()) {
        Builder builder;
        builder.open_rule();
        BuilderShape const before(builder);
        // The count text is put between the braces of a group that is otherwise well formed, so
        // the repetition is the only thing wrong.
        expect_repetition_error(c, [&] { nox::afst::add_formatted_string(&builder, "x(a){" + c.text + "}"); });
        EXPECT_TRUE(BuilderShape(builder) == before) << c.text;
    }
    Builder builder;
    builder.open_rule();
    // 0xC3 opens a two-byte character whose second byte is absent, so the text ends too early;
    // 0xFF can never occur in UTF-8. The two give different exceptions.
    EXPECT_THROW(nox::afst::add_formatted_string(&builder, "a\xC3"), utf8::not_enough_room);
    EXPECT_THROW(nox::afst::add_formatted_string(&builder, "a\xFF"), utf8::invalid_utf8);
}

} // namespace
