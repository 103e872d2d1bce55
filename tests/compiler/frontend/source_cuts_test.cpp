// Where a source may be cut for a parse in pieces: only line starts after a
// top-level ";", never inside comments, quotes or brackets, each cut with
// the line a walk from the start gives; and the entry room of lexicon bodies.

#include "compiler/frontend/source_cuts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nox::compiler;

namespace {

// The offsets and lines of every cut the scan allows (one part per byte).
std::vector<std::pair<std::size_t, std::size_t>> every_cut(std::string const& source)
{
    std::vector<std::pair<std::size_t, std::size_t>> cuts;
    for (auto const& cut : cut_source(source, source.size()).cuts) {
        cuts.emplace_back(cut.base() - source.cbegin(), cut.position());
    }
    return cuts;
}

} // namespace

TEST(SourceCuts, OnlyLineStartsAfterATopLevelStatementEnd)
{
    using Cuts = std::vector<std::pair<std::size_t, std::size_t>>;
    struct Case {
        std::string source;
        Cuts cuts;
    };
    std::vector<Case> const cases = {
        {"rule:{ <\"a\"> };\nlexicon:{ a } = A;\n", {{16, 2}}},
        {"rule:{ <\"a\"> };  \n\n  lexicon:{ a } = A;\nrule:{ <\"b\"> };\n", {{19, 3}, {40, 4}}},
        {"rule:{ <\"a\"> };\r\n\r\nlexicon:{ a } = A;\n\rx", {{19, 3}, {39, 4}}}, // CR LF, LF CR: pairs
        {"a;\n/* b;\nlexicon:{ a } = A;\n*/\nc;\n", {{3, 2}, {31, 5}}},           // not in the comment
        {"a; // b;\nc;\n", {{9, 2}}},                                             // a comment after the end
        {"namespace n {\na;\nb;\n}\nc;\n", {}},                                   // inside braces
        {"rule:{ <\"q;\nx\"> };\ny;\n", {{19, 3}}},                               // not in quotes
        {"lexicon:{ a\\;\nb } = B;\nc;\n", {{23, 3}}},                            // an escaped ";" ends nothing
        {"a;", {}},
        {"", {}},
    };
    for (auto const& test : cases) {
        EXPECT_EQ(every_cut(test.source), test.cuts) << test.source;
    }
}

TEST(SourceCuts, PiecesOfAboutEqualSizeWithTheRoomOfTheirLexicons)
{
    std::string source;
    for (int i = 0; i < 100; ++i) {
        source += "lexicon:{ a, b, c" + std::string(i % 2 == 0 ? "" : ", d") + " } = T;\n";
    }
    auto const found = cut_source(source, 4);
    ASSERT_EQ(found.cuts.size(), 3U);
    ASSERT_EQ(found.rooms.size(), 4U);
    std::size_t statements = 0;
    std::size_t start = 0;
    for (std::size_t piece = 0; piece < 4; ++piece) {
        auto const end =
            piece < 3 ? static_cast<std::size_t>(found.cuts[piece].base() - source.cbegin()) : source.size();
        EXPECT_NEAR(static_cast<double>(end - start), source.size() / 4.0, 90.0); // cuts wait for a line start
        for (auto const room : found.rooms[piece]) {
            EXPECT_EQ(room, statements % 2 == 0 ? 3U : 4U) << statements;
            ++statements;
        }
        start = end;
    }
    EXPECT_EQ(statements, 100U);
    EXPECT_TRUE(cut_source(source, 1).cuts.empty());
    EXPECT_TRUE(cut_source(source, 1).rooms.empty());
}

TEST(SourceCuts, EntryRoomCountsCommasUpToTheBodyEnd)
{
    struct Case {
        std::string body;
        std::size_t room;
    };
    std::vector<Case> const cases = {
        {" a, b, c } = A; lexicon:{ d, e }", 3},
        {" } = A;", 1},
        {" a, b", 2},         // no end: up to the text's end
        {",,,,,,,, }", 5},    // bare commas: one per two bytes
        {" a\\}, b, c }", 1}, // an escaped end stops the count early: only a guide
    };
    for (auto const& test : cases) {
        EXPECT_EQ(entry_room(test.body.cbegin(), test.body.cend()), test.room) << test.body;
    }
}
