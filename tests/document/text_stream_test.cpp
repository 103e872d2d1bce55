/*
 * Checks how a document is turned into one searchable text with two maps. The begin map leads from
 * a document position to an offset in the text, and the end map from an offset back to a document
 * position, so a match in the text can be traced to its source. Each kind of stream picks other
 * content from the same tokens: literals, stems, components, heads or canonical values. The string
 * visitors and the sorted map behind the two maps are tested on their own at the end.
 */
#include "document/text_stream.hpp"

#include "foundation/exception.hpp"
#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>
#include <utf8.h>

#include <iostream>
#include <sstream>
#include <utility>
#include <vector>

namespace {

using nox::text_stream_type;
using velmor_test::lay_out_sentence;
using velmor_test::PlacedToken;
using velmor_test::tokens_in;

using BeginEntries = std::vector<std::pair<std::uint32_t, std::uint64_t>>;
using EndEntries = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Copies the map into plain pairs, so that a failure shows all entries and their order at once.
BeginEntries begins(nox::annotation_stream_info const& info)
{
    return {info.begin_map.begin(), info.begin_map.end()};
}
EndEntries ends(nox::annotation_stream_info const& info)
{
    return {info.end_map.begin(), info.end_map.end()};
}

// Captures standard output for the lifetime of the object.
class CapturedOutput {
public:
    // The buffer is declared before the saved pointer and is therefore constructed first; in the
    // other order this would hand out a buffer that does not exist yet.
    CapturedOutput() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}
    // Runs on every way out of the test, a failed assertion or an exception included, so std::cout
    // never keeps pointing at the dead buffer.
    ~CapturedOutput() { std::cout.rdbuf(previous_); }
    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* previous_;
};

class TextStreams : public ::testing::Test {
protected:
    nox::Sentence* sentence(std::vector<PlacedToken> const& tokens) { return lay_out_sentence(*document, tokens); }
    nox::annotation_stream_info stream(text_stream_type kind) const
    {
        return nox::get_annotation_buffer(*document, kind);
    }

    // Each test gets a fresh fixture and so starts with an empty document.
    std::shared_ptr<nox::AnnotationCollection> document = nox::make_annotation_collection();
};

TEST_F(TextStreams, LiteralStreamWithItsMaps)
{
    sentence({{"New", 0, 3}, {"York", 4, 8}});
    nox::annotation_stream_info const info = stream(text_stream_type::literal);
    EXPECT_EQ(info.type, text_stream_type::literal);
    // Every unit is followed by one space, the last one too. "York" stands at 4 to 8 in both the
    // document and the text, so the offsets agree here.
    EXPECT_EQ(info.text, "New York ");
    EXPECT_EQ(begins(info), (BeginEntries{{0, 0}, {4, 4}}));
    EXPECT_EQ(ends(info), (EndEntries{{3, 3}, {8, 8}}));
}

TEST_F(TextStreams, SentencesAndNestedSentencesAreWalkedInOrder)
{
    sentence({{"One", 0, 3}});
    nox::Sentence* const second = sentence({{"Two", 4, 7}});
    // A sentence standing inside another sentence's list is walked where it stands.
    auto* const nested = new nox::Sentence(8, 13);
    nested->annotations.push_back(new nox::Token("Three", 8, 13));
    // Inserting before the tail places the nested sentence behind "Two", and that is where its
    // token appears in the text.
    second->annotations.insert_before(second->annotations.tail, nested);
    EXPECT_EQ(stream(text_stream_type::literal).text, "One Two Three ");
}

TEST_F(TextStreams, DenseTokensAndASentencesOwnListAsInput)
{
    // One-byte tokens without gaps: more units than the byte-based reserve
    // expects, so the text and maps grow while they are filled.
    std::vector<PlacedToken> tokens;
    std::string expected;
    for (std::uint32_t i = 0; i < 1000; ++i) {
        tokens.push_back({std::string(1, static_cast<char>('a' + i % 26)), i, i + 1});
        expected += tokens.back().literal + " ";
    }
    nox::Sentence* const s = sentence(tokens);
    // The document and the sentence's own list must give the same stream, so both are accepted as
    // a starting point.
    for (nox::AnnotationCollection const* list : {document.get(), &s->annotations}) {
        nox::annotation_stream_info const info = nox::get_annotation_buffer(*list, text_stream_type::literal);
        EXPECT_EQ(info.text, expected);
        ASSERT_EQ(info.begin_map.size(), 1000u);
        ASSERT_EQ(info.end_map.size(), 1000u);
        // Each token takes two bytes of text, its letter and a space. Token 999 therefore starts
        // at 1998 and ends at 1999, which leads back to document position 1000.
        EXPECT_EQ((*info.begin_map.find(999)).second, 1998u);
        EXPECT_EQ((*info.end_map.find(1999)).second, 1000u);
    }
}

TEST_F(TextStreams, FarOffSentenceBoundsDoNotInflateTheStream)
{
    // Bounds as a damaged result could bring them: the stream is still built
    // from the tokens, without reserving gigabytes for the claimed range.
    nox::Sentence* const s = sentence({{"one", 0, 3}, {"two", 4, 7}});
    // The claimed range is close to 4 GiB for two short words. The second sentence begins behind
    // its own end, where a plain subtraction would wrap around.
    s->end = 0xFFFFFFF0u;
    nox::Sentence* const reversed = sentence({{"three", 8, 13}});
    reversed->begin = 0xFFFFFFFFu;
    nox::annotation_stream_info const info = stream(text_stream_type::literal);
    EXPECT_EQ(info.text, "one two three ");
    EXPECT_EQ(info.begin_map.size(), 3u);
    // The words need a few dozen bytes, so a limit of 1 GiB fails just when the claimed range was
    // used for reserving.
    EXPECT_LT(info.text.capacity() + info.begin_map.memory() + info.end_map.memory(), std::size_t{1} << 30);
}

TEST_F(TextStreams, NormalizedLiteralLowersStripsDiacriticsAndSkipsDashes)
{
    // Only a token written exactly "-" or "_" is left out.
    sentence({{"Café", 0, 5}, {"-", 5, 6}, {"_", 6, 7}, {"ÉTÉ", 8, 13}, {"--", 14, 16}, {"_x", 17, 19}});
    nox::annotation_stream_info const info = stream(text_stream_type::normalized_literal);
    EXPECT_EQ(info.text, "cafe ete -- _x ");
    // Text and document drift apart: "Café" takes five bytes in the document but four as "cafe",
    // the two dash tokens add nothing, and "ÉTÉ" at 8 starts at offset 5.
    EXPECT_EQ(begins(info), (BeginEntries{{0, 0}, {8, 5}, {14, 9}, {17, 12}}));
    EXPECT_EQ(ends(info), (EndEntries{{4, 5}, {8, 13}, {11, 16}, {14, 19}}));
}

TEST_F(TextStreams, StemStreams)
{
    nox::Sentence* const s = sentence({{"Houses", 0, 6}, {"Zorp", 7, 11}, {"are", 12, 15}});
    std::vector<nox::Token*> const tokens = tokens_in(*s);
    // The middle token gets no reading on purpose; it falls back to its literal.
    tokens[0]->morph_data.emplace_back("Nn-Pl", "House", 1.0);
    tokens[2]->morph_data.emplace_back("V-Pres", "be", 1.0);

    nox::annotation_stream_info const stem = stream(text_stream_type::stem);
    EXPECT_EQ(stem.text, "House Zorp be ");
    // The token without readings is in the text but not in the maps.
    EXPECT_EQ(begins(stem), (BeginEntries{{0, 0}, {12, 11}}));
    // "be" fills 11 to 13 in the text but leads back to 15, the end of "are". A match on a stem
    // always maps to the word as it was written.
    EXPECT_EQ(ends(stem), (EndEntries{{5, 6}, {13, 15}}));

    EXPECT_EQ(stream(text_stream_type::normalized_stem).text, "house zorp be ");
}

TEST_F(TextStreams, TaggedTokenGivesOneUnitPerComponentInTheStemStream)
{
    nox::Sentence* const s = sentence({{"xy", 0, 2}, {"z", 3, 4}});
    std::vector<nox::Token*> const tokens = tokens_in(*s);
    // With this bit set the stem stream writes the components of the reading instead of its stem.
    tokens[0]->flags |= 0x10u;
    tokens[0]->morph_data.emplace_back("Nn", "xy", 1.0);
    tokens[0]->morph_data.edit()[0].components = {{"Nn", "x", 1.0}, {"Nn", "y", 1.0}};
    tokens[1]->flags |= 0x10u;
    tokens[1]->morph_data.emplace_back("Nn", "z", 1.0); // no components: nothing written

    nox::annotation_stream_info const info = stream(text_stream_type::stem);
    EXPECT_EQ(info.text, "x y ");
    // Position 0 appears three times: once for the token itself and once for each component, "x"
    // at 0 and "y" at 2. The second token writes no text but still records its start, at the
    // current length 4, and has no end entry.
    EXPECT_EQ(begins(info), (BeginEntries{{0, 0}, {0, 0}, {0, 2}, {3, 4}}));
    // Both components lead to the end of the whole token, since they have no document positions of
    // their own.
    EXPECT_EQ(ends(info), (EndEntries{{1, 2}, {3, 2}}));
}

TEST_F(TextStreams, TokenWithoutReadingsInEveryTokenStream)
{
    // The reading-based streams copy such a token byte by byte (ASCII
    // lower-cased where the stream lowers) instead of normalising it, and
    // leave it out of both maps.
    sentence({{"\xC3\x89TAT", 0, 5}}); // "ÉTAT"
    struct Case {
        text_stream_type kind;
        std::string text;
        bool mapped;
    };
    // "ÉTAT" tells the two ways of lowering apart: real normalisation gives "etat", while the
    // byte-wise one leaves the two bytes of É as they are. The canonical stream takes no tokens,
    // so it stays empty.
    std::vector<Case> const cases{
        {text_stream_type::literal, "\xC3\x89TAT ", true},
        {text_stream_type::normalized_literal, "etat ", true},
        {text_stream_type::stem, "\xC3\x89TAT ", false},
        {text_stream_type::normalized_stem, "\xC3\x89tat ", false},
        {text_stream_type::component, "\xC3\x89tat ", false},
        {text_stream_type::head, "\xC3\x89tat ", false},
        {text_stream_type::canonical, "", false},
    };
    for (Case const& c : cases) {
        nox::annotation_stream_info const info = stream(c.kind);
        EXPECT_EQ(info.text, c.text) << static_cast<int>(c.kind);
        BeginEntries const expected_begins = c.mapped ? BeginEntries{{0, 0}} : BeginEntries();
        // The end lies before the closing space: "etat " has five bytes, so the entry is 4, while
        // the literal with its two-byte É gives 5.
        EndEntries const expected_ends = c.mapped ? EndEntries{{c.text.size() - 1, 5}} : EndEntries();
        EXPECT_EQ(begins(info), expected_begins) << static_cast<int>(c.kind);
        EXPECT_EQ(ends(info), expected_ends) << static_cast<int>(c.kind);
    }
}

TEST_F(TextStreams, ComponentAndHeadStreams)
{
    nox::Sentence* const s = sentence({{"Autobahn", 0, 8}, {"Haus", 9, 13}, {"XY", 14, 16}});
    std::vector<nox::Token*> const tokens = tokens_in(*s);
    tokens[0]->morph_data.emplace_back("Nn", "Autobahn", 1.0);
    tokens[0]->morph_data.edit()[0].components = {{"Nn", "Auto", 1.0}, {"Nn", "Bahn", 1.0}};
    tokens[1]->morph_data.emplace_back("Nn", "Haus", 1.0);

    nox::annotation_stream_info const components = stream(text_stream_type::component);
    EXPECT_EQ(components.text, "auto bahn haus xy ");
    // Both parts of "Autobahn" start from document position 0, at offsets 0 and 5. "xy" has no
    // reading and so is in the text but not in the maps.
    EXPECT_EQ(begins(components), (BeginEntries{{0, 0}, {0, 5}, {9, 10}}));
    EXPECT_EQ(ends(components), (EndEntries{{4, 8}, {9, 8}, {14, 13}}));

    // The head is the last component, here "bahn". A reading without components, as for "Haus",
    // stands for itself.
    nox::annotation_stream_info const heads = stream(text_stream_type::head);
    EXPECT_EQ(heads.text, "bahn haus xy ");
    EXPECT_EQ(begins(heads), (BeginEntries{{0, 0}, {9, 5}}));
}

TEST_F(TextStreams, CanonicalStreamTakesConceptValuesOnly)
{
    nox::Sentence* const s = sentence({{"NY", 0, 2}, {"LA", 3, 5}});
    std::vector<nox::Token*> const tokens = tokens_in(*s);
    nox::Concept* const a = velmor_test::mark_concept(*s, tokens[0], tokens[0], "City");
    nox::Concept* const b = velmor_test::mark_concept(*s, tokens[1], tokens[1], "City");
    // A concept without the attribute leaves no trace in the text or in the maps.
    velmor_test::mark_concept(*s, tokens[0], tokens[1], "Pair"); // no canonical value
    a->add("canonical", "A", nox::ConceptAttributeStoreType::own);
    b->add("canonical", "B", nox::ConceptAttributeStoreType::own);
    b->flags.set(nox::concept_deleted); // flags are not consulted

    nox::annotation_stream_info const info = stream(text_stream_type::canonical);
    EXPECT_EQ(info.text, "A ,B ,");
    // Each value is followed by a space and a comma, so "A" takes offsets 0 to 1 and "B" starts at
    // 3.
    EXPECT_EQ(begins(info), (BeginEntries{{0, 0}, {3, 3}}));
    EXPECT_EQ(ends(info), (EndEntries{{1, 2}, {4, 5}}));
}

TEST_F(TextStreams, UnknownKindGivesAnEmptyStream)
{
    sentence({{"word", 0, 4}});
    nox::annotation_stream_info const info = stream(text_stream_type::no_stream);
    EXPECT_TRUE(info.text.empty());
    EXPECT_TRUE(info.begin_map.empty());
    EXPECT_TRUE(info.end_map.empty());
}

TEST_F(TextStreams, LiteralsOfEveryLengthWithAndWithoutOtherBytes)
{
    // Literals of 0 to 40 bytes (the word-copy boundaries at 1, 4, 8, 16 and
    // beyond), each also with a two-byte letter at its start, middle or end,
    // and one literal longer than many growth steps; the sentence claims
    // no bytes, so the text outgrows its reserve while it is written.
    std::vector<PlacedToken> tokens;
    std::uint32_t offset = 0;
    // The size is taken before the literal is moved into the token, because the string may be
    // empty afterwards. One position is left free between tokens.
    auto const add = [&](std::string literal) {
        auto const size = static_cast<std::uint32_t>(literal.size());
        tokens.push_back({std::move(literal), offset, offset + size});
        offset += size + 1;
    };
    for (std::size_t size = 0; size <= 40; ++size) {
        std::string literal;
        for (std::size_t i = 0; i < size; ++i) {
            literal.push_back(static_cast<char>('a' + i % 26));
        }
        add(literal);
        // The two-byte letter at the start, in the middle and at the end makes a copy loop meet it
        // at different places within its blocks. For size 0 the three places coincide, which just
        // repeats the literal.
        for (std::size_t at : {std::size_t{0}, size / 2, size}) {
            add(literal.substr(0, at) + "\xC3\xA9" + literal.substr(at));
        }
    }
    add(std::string(100000, 'x') + "\xC3\xA9");
    nox::Sentence* const s = sentence(tokens);
    // With the end set to the beginning, the sentence gives no hint of how much text will come.
    s->end = s->begin;

    std::string expected;
    BeginEntries expected_begins;
    EndEntries expected_ends;
    // Rebuilds the expected result by the simple rule: note the offset, append the literal, note
    // the end, append a space. An empty literal begins and ends at the same offset, and the space
    // keeps the end keys distinct.
    for (PlacedToken const& token : tokens) {
        expected_begins.emplace_back(token.begin, expected.size());
        expected += token.literal;
        expected_ends.emplace_back(expected.size(), token.end);
        expected += ' ';
    }
    nox::annotation_stream_info const info = stream(text_stream_type::literal);
    EXPECT_EQ(info.text, expected);
    EXPECT_EQ(begins(info), expected_begins);
    EXPECT_EQ(ends(info), expected_ends);
}

TEST_F(TextStreams, InvalidCodePointWarnsAndDropsTheRestOfThatText)
{
    // "ab", an encoded surrogate (U+D800), "cd".
    sentence({{"ab\xED\xA0\x80"
               "cd",
               0, 7},
              {"ok", 8, 10}});
    CapturedOutput const captured;
    nox::annotation_stream_info const info = stream(text_stream_type::literal);
    // Checked before the second stream is built, as that one writes to the same captured output.
    EXPECT_EQ(captured.text(), "Warning utf8::invalid_code_point\n");
    EXPECT_EQ(info.text, "ab ok ");
    // Two bytes of the damaged token reach the text, yet its end still leads to document position
    // 7, and the next token is unaffected.
    EXPECT_EQ(ends(info), (EndEntries{{2, 7}, {5, 10}}));
    EXPECT_EQ(stream(text_stream_type::normalized_literal).text, "ab ok ");
}

TEST_F(TextStreams, MalformedUtf8Throws)
{
    // A lead byte with no continuation byte. Unlike the surrogate above, which is complete but not
    // allowed, this ends the whole stream with an exception.
    sentence({{"a\xC3", 0, 2}});
    EXPECT_THROW(stream(text_stream_type::literal), utf8::exception);
    EXPECT_THROW(stream(text_stream_type::normalized_literal), utf8::exception);
}

TEST(StringVisitors, CanonicalSkipsDashedTokensAndKeepsTheDocumentsSpacing)
{
    auto document = nox::make_annotation_collection();
    nox::Sentence* const s =
        lay_out_sentence(*document, {{"well", 0, 4}, {"-", 4, 5}, {"known", 5, 10}, {"x", 10, 11}});
    std::string out;
    nox::visit_canonical_string<> visitor(out);
    visitor.visit(s->annotations);
    // The gap is measured from the document: "well" ends at 4 and "known" begins at 5, so one
    // space is written although the dash between them is skipped. "x" begins where "known" ends
    // and follows directly.
    EXPECT_EQ(out, "well knownx");
}

TEST(StringVisitors, CanonicalChoiceOfAToken)
{
    struct Case {
        char const* name;
        std::string pos;
        std::vector<std::string> reading_properties;
        std::vector<std::string> token_properties;
        bool stem;
    };
    // The stem is chosen for a proper name that is known to be a given or family name, by a
    // property on the reading or on the token, or that has the generic tag. A name property on a
    // common noun does not count, and a guessed token keeps its literal even with the generic tag.
    std::vector<Case> const cases{
        {"given name", "Prop-Std", {"giv"}, {}, true},
        {"family name on the token", "Prop", {}, {"fam"}, true},
        {"generic proper name", "Prop-Gen", {}, {}, true},
        {"proper name without kind", "Prop-Std", {}, {}, false},
        {"common noun with a name tag", "Nn-Std", {"giv"}, {}, false},
        {"guessed", "Prop-Gen", {}, {"guess"}, false},
    };
    for (Case const& c : cases) {
        nox::Token token("JOHNS", 0, 5);
        token.morph_data.emplace_back(c.pos, "John", 1.0);
        token.morph_data.edit()[0].properties = c.reading_properties;
        for (std::string const& p : c.token_properties) {
            token.properties.insert(p);
        }
        std::string out;
        nox::visit_canonical_string<> visitor(out);
        visitor.visit(&token);
        EXPECT_EQ(out, c.stem ? "John" : "JOHNS") << c.name;
    }
}

TEST(StringVisitors, PartOfSpeechPrefixesWithoutSeparators)
{
    auto document = nox::make_annotation_collection();
    nox::Sentence* const s = lay_out_sentence(*document, "the dog barks zzz");
    std::vector<nox::Token*> const tokens = tokens_in(*s);
    tokens[0]->morph_data.emplace_back("Det-Def", "the", 1.0);
    tokens[1]->morph_data.emplace_back("Nn", "dog", 1.0);
    tokens[2]->morph_data.emplace_back("V-Pres", "bark", 1.0);
    std::string out;
    nox::visit_pos_string<> visitor(out);
    visitor.visit(*document);
    // Each tag is cut at its first dash, so "Det-Def" gives "Det". The last token has no reading
    // and adds nothing.
    EXPECT_EQ(out, "DetNnV");
}

TEST(SortedOffsetMap, KeepsOrderForOutOfOrderInsertions)
{
    // The last template argument selects unique keys. With false, equal keys are kept in the order
    // they were added, and find() gives the first of them.
    nox::SortedOffsetMap<std::uint32_t, std::uint64_t, false> multi;
    for (auto const& [key, value] : BeginEntries{{5, 1}, {2, 2}, {5, 3}, {2, 4}, {9, 5}}) {
        multi.emplace(key, value);
    }
    EXPECT_EQ(BeginEntries(multi.begin(), multi.end()), (BeginEntries{{2, 2}, {2, 4}, {5, 1}, {5, 3}, {9, 5}}));
    EXPECT_EQ(multi.count(5), 2u);
    EXPECT_EQ(multi.find(5)->second, 1u);
    EXPECT_EQ(multi.find(6), multi.end());

    nox::SortedOffsetMap<std::uint64_t, std::uint64_t, true> unique;
    EXPECT_TRUE(unique.emplace(4, 1));
    // A refused insertion leaves the earlier value in place, both for the last key here and for a
    // key further to the front below.
    EXPECT_FALSE(unique.emplace(4, 2));
    EXPECT_TRUE(unique.emplace(1, 3));
    EXPECT_FALSE(unique.emplace(1, 4));
    EXPECT_EQ(EndEntries(unique.begin(), unique.end()), (EndEntries{{1, 3}, {4, 1}}));
}

TEST(SortedOffsetMap, LookupsAndTheThirtyTwoBitBound)
{
    nox::SortedOffsetMap<std::uint64_t, std::uint64_t, true> map;
    std::uint64_t const largest = 0xFFFFFFFFu;
    EXPECT_TRUE(map.emplace(3, 30));
    EXPECT_TRUE(map.emplace(7, 70));
    EXPECT_TRUE(map.emplace(largest, largest));
    struct Case {
        std::uint64_t key;
        std::ptrdiff_t lower; // index of lower_bound
        std::ptrdiff_t upper; // index of upper_bound
    };
    // The last two keys do not fit in 32 bits and must count as larger than all stored ones. Cut
    // down to 32 bits, both would become 0 and give index 0 instead of 3.
    std::vector<Case> const cases{
        {0, 0, 0}, {3, 0, 1}, {5, 1, 1}, {7, 1, 2}, {largest, 2, 3}, {largest + 1, 3, 3}, {1ull << 40, 3, 3},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(map.lower_bound(c.key) - map.begin(), c.lower) << c.key;
        EXPECT_EQ(map.upper_bound(c.key) - map.begin(), c.upper) << c.key;
        EXPECT_EQ(map.count(c.key), static_cast<std::size_t>(c.upper - c.lower)) << c.key;
        EXPECT_EQ(map.find(c.key) != map.end(), c.upper != c.lower) << c.key;
    }
    EXPECT_EQ(map.find(7)->second, 70u);
    // The largest 32-bit number must survive both as a key and as a value, so it cannot serve as a
    // marker.
    EXPECT_EQ((*std::prev(map.end())).second, largest);
    EXPECT_EQ(map.begin()[1].first, 7u);

    // A position or offset beyond 32 bits is refused, and nothing is stored.
    EXPECT_THROW(map.emplace(largest + 1, 1), nox::Exception);
    EXPECT_THROW(map.emplace(8, largest + 1), nox::Exception);
    // Two refused insertions, one for its key and one for its value, leave the three entries from
    // above.
    EXPECT_EQ(map.size(), 3u);
}

} // namespace
