/*
 * Exercises the functions that clean a lexicon entry, the text after a colon in it, a token entry
 * and a decorator: they trim and collapse blanks, decode or strip escapes and, for whole lexicon
 * entries, rewrite groups. A typical test builds an ActionContext from a small source, then passes
 * the range of the entry along with a separate string that the function edits in place. The
 * functions are not handed the context, yet their messages end up in it, so it has to exist before
 * the call. A message reads as kind(line,column,code).
 */
#include "compiler/frontend/entry_cleanup.hpp"

#include "action_context.hpp"
#include "compiler/frontend/parse_exception.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {
namespace VELMOR_TEST_FILE_ID {

using namespace nox::compiler;
using namespace nox::compiler::parser;
using namespace nox::compiler::parser::action;
using testing::ElementsAre;
using testing::IsEmpty;
using velmor_test::ActionContext;

namespace {

// The source of one lexicon statement whose entry is `entry`, on line 2.
std::string lexicon_source(std::string const& entry)
{
    return "lexicon:\n  " + entry + ",\n";
}

} // namespace

TEST(LexiconEntry, CleanedTrimmedAndRewritten)
{
    struct Case {
        std::string entry;
        std::string result;
    };
    // In "big (red)? car" the space after the group moves inside it, giving "big (red )?car". This
    // matches both "big red car" and "big car", whereas the written form would need two spaces
    // when "red" is absent. Triple-quoted text keeps its groups as written.
    Case const cases[] = {
        {"  new   york  ", "new york"}, {"\tnew york\t", "new york"}, // tabs at either end are trimmed, no warning
        {"a\\.b\\(c", "a\\.b\\(c"},                                   // kept escapes
        {"caf\\u00e9", "caf\xC3\xA9"},  {"big (red)? car", "big (red )?car"},
        {"<> car", "((.)+ )car"},       {"\"\"\"big (red)? car\"\"\"", "\"\"\"big (red)? car\"\"\""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.entry);
        ActionContext context(lexicon_source(c.entry));
        // The check edits its argument, so it gets a copy and the table row stays as written for
        // the range lookup.
        std::string entry = c.entry;
        EXPECT_TRUE(check_lexicon_entry(context.range(c.entry), entry));
        EXPECT_EQ(entry, c.result);
        EXPECT_THAT(context.messages(), IsEmpty());
    }
}

TEST(LexiconEntry, RawOptionCleansWithoutRewriting)
{
    ActionContext context(lexicon_source(" big  (red)? car "));
    // The option has to be set before the check runs. Blanks are still trimmed and collapsed, but
    // the space stays outside "(red)?".
    context.blackboard().raw_lexicon_entries = true;
    std::string entry = " big  (red)? car ";
    EXPECT_TRUE(check_lexicon_entry(context.range(entry), entry));
    EXPECT_EQ(entry, "big (red)? car");
}

// An empty range switches off the whole cleanup, not just the messages: this text would otherwise
// be trimmed, lose its backslash and cause a warning. The result is still true.
TEST(LexiconEntry, EmptyRangeLeavesTheEntryAlone)
{
    ActionContext context(lexicon_source(""));
    std::string entry = "  a\\q  ";
    EXPECT_TRUE(check_lexicon_entry(context.range(0, 0), entry));
    EXPECT_EQ(entry, "  a\\q  ");
    EXPECT_THAT(context.messages(), IsEmpty());
}

TEST(LexiconEntry, InvalidEscapeWarnsWithCodeZero)
{
    // The warning quotes the entry already trimmed but with its double blank intact, so trimming
    // comes before the escape pass and the quoted text is not the final one. Only the backslash is
    // dropped, the "q" stays, and the group rewrite still follows.
    std::string const written = " a\\qb  (cd)? e ";
    ActionContext context(lexicon_source(written));
    std::string entry = written;
    EXPECT_TRUE(check_lexicon_entry(context.range(written), entry));
    EXPECT_EQ(entry, "aqb (cd )?e");
    EXPECT_THAT(context.messages(),
                ElementsAre("warning(2,0,0): Invalid escaped character [0x71(q)] in 'a\\qb  (cd)? e'"));
}

TEST(LexiconEntry, LineBreaksAndTabsInside)
{
    std::string const written = "new\nyork\tcity\nnow";
    ActionContext context(lexicon_source(written));
    std::string entry = written;
    EXPECT_TRUE(check_lexicon_entry(context.range(written), entry));
    std::string const line_break = "error(2,0,0): Lexicon entry has carriage returns, did you forgot the ','? ";
    EXPECT_THAT(context.messages(),
                ElementsAre(line_break,
                            "warning(2,0,0): Lexicon entry has some tabs in the entry, replace them with spaces.",
                            line_break));
}

TEST(LexiconEntry, LineBreakCheckSkipsTheLastByte)
{
    ActionContext context("x");
    check_lexicon_carriage_return(context.whole(), "\n");
    // The tab is the last byte and goes unreported. In "\t\t" below only the first tab counts,
    // which gives one warning and not two.
    check_lexicon_carriage_return(context.whole(), "ab\t");
    EXPECT_THAT(context.messages(), IsEmpty());
    check_lexicon_carriage_return(context.whole(), "\t\t");
    EXPECT_THAT(context.messages(),
                ElementsAre("warning(1,0,0): Lexicon entry has some tabs in the entry, replace them with spaces."));
}

TEST(LexiconEntry, EscapeSetsPerPlace)
{
    // Lexicon entry text: quotes and "=" are not kept escapes (warning code
    // 0); after ":" quotes are kept, "=" is not (code 64); in a token entry all
    // three are kept.
    struct Case {
        char const* place;
        std::string written;
        std::string cleaned;
        std::string message; // empty: none
    };
    Case const cases[] = {
        {"entry", "a\\\"b", "a\"b", "warning(2,0,0): Invalid escaped character [0x22(\")] in 'a\\\"b'"},
        {"entry", "a\\=b", "a=b", "warning(2,0,0): Invalid escaped character [0x3d(=)] in 'a\\=b'"},
        {"after colon", "a\\\"b\\'", "a\\\"b\\'", ""},
        {"after colon", " a\\=b ", "a=b", "warning(2,0,64): Invalid escaped character [0x3d(=)] in 'a\\=b'"},
        {"after colon", "x\\q", "xq", "warning(2,0,64): Invalid escaped character [0x71(q)] in 'x\\q'"},
        {"token", "a\\=\\\"\\'", "a\\=\\\"\\'", ""},
        {"token", "a\\q", "aq", "warning(2,6,64): Invalid escaped character [0x71(q)] in 'a\\q'"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.place + (": " + c.written));
        // The tab counts as four columns and the space as one, so the entry starts at column 6.
        // Only the token function reports that column; the other two report 0.
        ActionContext context(std::string("lexicon:\n\t ") + c.written + "\n");
        std::string entry = c.written;
        auto const range = context.range(c.written);
        std::string const place = c.place;
        if (place == "entry") {
            EXPECT_TRUE(check_lexicon_entry(range, entry));
        } else if (place == "after colon") {
            EXPECT_TRUE(cleanup_location_lexicon_entry(range, entry));
        } else {
            EXPECT_TRUE(cleanup_location_token_entry(range, entry));
        }
        EXPECT_EQ(entry, c.cleaned);
        if (c.message.empty()) {
            EXPECT_THAT(context.messages(), IsEmpty());
        } else {
            EXPECT_THAT(context.messages(), ElementsAre(c.message));
        }
    }
}

TEST(LexiconEntry, MaskedEscapeWarningIsDropped)
{
    ActionContext context("lexicon:\n a\\q\n");
    // The mask has a bit for each code that may be reported, and this one clears the bit of code
    // 64. Masking withholds the message only: the backslash is still removed.
    context.blackboard().error_code_mask = ~std::uint64_t{64};
    std::string entry = "a\\q";
    EXPECT_TRUE(cleanup_location_lexicon_entry(context.range(entry), entry));
    EXPECT_EQ(entry, "aq");
    EXPECT_THAT(context.messages(), IsEmpty());
}

TEST(Decorator, CleanedSilently)
{
    ActionContext context("");
    std::string text = "  a  \\q b\\. ";
    // The cleaned text is both returned and written back to the argument. The unknown escape "\q"
    // loses its backslash without the warning that entries get, while "\." is kept.
    EXPECT_EQ(on_decorator(text), "a q b\\.");
    EXPECT_EQ(text, "a q b\\.");
    std::string plain = " x ";
    EXPECT_EQ(cleanup_entry(plain), "x");
    EXPECT_THAT(context.messages(), IsEmpty());
}

TEST(UndecodableEntry, RecordedAndEndsTheParse)
{
    // Too few digits, an eight-digit value above 7FFFFFFF, a surrogate, a code
    // point above U+10FFFF, invalid UTF-8, a backslash at the very end.
    std::string const entries[] = {"a\\u12", "a\\U80000000", "a\\uD800", "a\\U00110000", "a\xC3(", "a\\"};
    using Action = bool (*)(SourceRange const&, std::string&);
    // The three functions share one signature, so every bad text runs through each of them and
    // must fail in the same way.
    Action const actions[] = {check_lexicon_entry, cleanup_location_lexicon_entry, cleanup_location_token_entry};
    for (auto const& written : entries) {
        for (Action action : actions) {
            SCOPED_TRACE(written);
            ActionContext context("lexicon:\n\n " + written + "\n");
            std::string entry = written;
            EXPECT_THROW(action(context.range(written), entry), ParseException);
            // This must be an ASSERT, since front() on an empty sink would be undefined behaviour.
            ASSERT_EQ(context.sink().size(), 1u);
            auto const& info = context.sink().front();
            EXPECT_EQ(info.type, DiagnosticsInfo::MessageType::error);
            EXPECT_EQ(info.line, 3);
            // The column is 0 for the token function too, unlike its escape warnings, which carry
            // a real column.
            EXPECT_EQ(info.column, 0);
            EXPECT_EQ(info.code, 0u);
            EXPECT_FALSE(info.message.empty());
        }
    }
    ActionContext context("");
    std::string decorator = "x\\u1";
    EXPECT_THROW(on_decorator(decorator), ParseException);
    EXPECT_THAT(context.messages(), ElementsAre(testing::StartsWith("error(0,0,0): Invalid unicode escape sequence.")));
}

TEST(UndecodableEntry, DecoderTextsAreRecorded)
{
    ActionContext context("lexicon:\n a\\u12\n");
    std::string entry = "a\\u12";
    EXPECT_THROW(check_lexicon_entry(context.range(entry), entry), ParseException);
    EXPECT_THAT(context.messages(), ElementsAre(testing::StartsWith("error(2,0,0): Invalid unicode escape sequence.")));

    // From here on the newer context collects the messages, though the first one is still alive.
    ActionContext surrogate("lexicon:\n a\\uD800\n");
    entry = "a\\uD800";
    EXPECT_THROW(check_lexicon_entry(surrogate.range(entry), entry), ParseException);
    EXPECT_THAT(surrogate.messages(), ElementsAre("error(2,0,0): Invalid code point"));
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
