#include "analysis/icu_sentence_splitter.hpp"
#include "document/blackboard.hpp"
#include "segmentation/offset_mappings.hpp"
#include "support/document_fixture.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using velmor_test::AnalysedDocument;

namespace {

using Spans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The sentences the splitter makes of `text` (exactly `length` bytes), as
// [begin, end) byte spans; the index must list the same sentences.
Spans split(char const* text, std::size_t length, std::string const& connectors = "")
{
    AnalysedDocument analysed;
    auto& document = *analysed.document;
    document.text = text;
    document.text_length = length;
    document.offset_table = nox::generate_offset_mappings(text, static_cast<int>(length));
    nox::split_icu_sentences(document, text, length, "en", connectors);
    Spans spans;
    std::size_t at = 0;
    for (auto* annotation : *document.annotations) {
        auto* sentence = static_cast<nox::Sentence*>(annotation);
        EXPECT_FALSE(sentence->annotations.empty());
        spans.emplace_back(sentence->begin, sentence->end);
        EXPECT_LT(at, document.sentence_index.size());
        if (at < document.sentence_index.size()) {
            EXPECT_EQ(document.sentence_index[at].second.sentence, sentence);
        }
        ++at;
    }
    EXPECT_EQ(at, document.sentence_index.size());
    return spans;
}

Spans split(std::string const& text, std::string const& connectors = "")
{
    return split(text.data(), text.size(), connectors);
}

TEST(IcuSentenceSplitter, SentencesCarryByteOffsets)
{
    EXPECT_EQ(split("The dog walks. Paris walks."), (Spans{{0, 14}, {15, 27}}));
    // "Käse" takes five bytes: offsets are bytes, not code points.
    EXPECT_EQ(split("Käse walks. Straße walks."), (Spans{{0, 12}, {13, 27}}));
    EXPECT_EQ(split("dog walks.\r\nParis walks."), (Spans{{0, 10}, {12, 24}})) << "CR LF is one break";
}

TEST(IcuSentenceSplitter, ShortAndEmptyPiecesMakeNoSentence)
{
    EXPECT_EQ(split("ab"), Spans{}) << "two UTF-16 units";
    EXPECT_EQ(split("abc"), (Spans{{0, 3}}));
    EXPECT_EQ(split(""), Spans{});
    EXPECT_EQ(split(nullptr, 0), Spans{});
    EXPECT_EQ(split("   \n\n   "), Spans{}) << "white space tokenises to nothing";
}

TEST(IcuSentenceSplitter, ConnectorsMergeLines)
{
    std::string const text = "dog walks,\nParis walks";
    EXPECT_EQ(split(text), (Spans{{0, 10}, {11, 22}})) << "merging off: every boundary splits";
    EXPECT_EQ(split(text, ","), (Spans{{0, 22}}));
    EXPECT_EQ(split(text, ";"), (Spans{{0, 10}, {11, 22}})) << "not a connector";
    EXPECT_EQ(split("dog walks, \t \nParis walks", ","), (Spans{{0, 25}})) << "spaces and tabs before the break";
    EXPECT_EQ(split("dog walks,\n\nParis walks", ","), (Spans{{0, 10}, {12, 23}})) << "a blank line splits";
}

TEST(IcuSentenceSplitter, AtMostFiveLinesMerge)
{
    std::string text;
    for (int line = 0; line < 6; ++line) {
        text += "dog walks,\n";
    }
    text += "end";
    // Lines of 11 bytes: the first five merge, the sixth starts anew.
    EXPECT_EQ(split(text, ","), (Spans{{0, 54}, {55, 69}}));
}

TEST(IcuSentenceSplitter, ReadsExactlyTheLength)
{
    // A heap buffer of exactly the text, no terminating NUL: the sanitizer
    // build catches any read past it.
    std::string const source = "dog walks. Paris walks.";
    auto buffer = std::make_unique<char[]>(source.size());
    std::memcpy(buffer.get(), source.data(), source.size());
    EXPECT_EQ(split(buffer.get(), source.size()), (Spans{{0, 10}, {11, 23}}));

    // An embedded NUL is text, not the end.
    std::string const with_nul("dog walks.\0 Paris walks.", 24);
    Spans const spans = split(with_nul);
    ASSERT_FALSE(spans.empty());
    EXPECT_EQ(spans.back().second, 24U);
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
