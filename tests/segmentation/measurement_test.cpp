/*
 * Checks how a token such as "20kg" is cut into number, unit and currency sign. Each case builds a
 * sentence holding one token, matches the token's literal against a regular expression and passes
 * the match to apply_measurement, which changes the sentence's tokens and flags in place. parts_of
 * then reads the tokens back so that offsets, readings, properties and flags can be compared. The
 * number of matched groups decides what happens: two or three cut the token, while one or four
 * leave it alone.
 */
#include "segmentation/measurement.hpp"

#include "document/annotation.hpp"
#include "foundation/regex.hpp"
#include "segmentation/token_flags.hpp"

#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// A part as the tests compare it.
struct Part {
    std::string literal;
    std::uint32_t begin;
    std::uint32_t end;
    Strings readings; // "pos:stem"
    Strings properties;
    std::uint64_t flags;
    bool operator==(Part const& o) const
    {
        return literal == o.literal && begin == o.begin && end == o.end && readings == o.readings &&
               properties == o.properties && flags == o.flags;
    }
};

std::ostream& operator<<(std::ostream& out, Part const& p)
{
    out << "{" << p.literal << " [" << p.begin << "," << p.end << ") ";
    for (auto const& r : p.readings) {
        out << r << " ";
    }
    out << "| ";
    for (auto const& r : p.properties) {
        out << r << " ";
    }
    // Goes back to decimal, since std::hex would otherwise stay on the stream and turn the offsets
    // of the next part into hexadecimal.
    return out << "| 0x" << std::hex << p.flags << std::dec << "}";
}

std::vector<Part> parts_of(nox::Sentence const& sentence)
{
    std::vector<Part> parts;
    for (nox::Token* token : velmor_test::tokens_in(sentence)) {
        Part part{token->literal, token->begin, token->end, {}, {}, token->flags};
        for (nox::MorphData const& m : token->morph_data) {
            part.readings.push_back(m.pos + ":" + m.stem);
            // Weight is no field of Part, so it is checked here while the readings are flattened.
            EXPECT_DOUBLE_EQ(m.weight, 1.0);
        }
        part.properties.assign(token->properties.begin(), token->properties.end());
        parts.push_back(part);
    }
    return parts;
}

constexpr std::uint64_t fixed = nox::token_flag::readings_fixed;
// Expected on a unit left without a reading, as m in "5m" or bn in "$5bn"; the sentence then
// carries a flag of its own as well.
constexpr std::uint64_t measurement = nox::token_flag::measurement;
constexpr std::uint64_t three_part = nox::token_flag::three_part_measurement;

struct MeasureCase {
    std::string literal;
    std::string source; // the document text of the token ("": the literal)
    std::vector<Part> parts;
    std::uint64_t sentence_flags;
};

class Measurement : public ::testing::TestWithParam<MeasureCase> {
protected:
    // The second half of a range sits in a non-capturing group: a capturing one would make
    // "10-20kg" count three matched groups instead of two and so take the wrong form.
    nox::Regex const expression{"(\\$|€|£)?([0-9]+(?:-[0-9]+)?)(kg|m|bn|tn|k|M|K)?"};
};

TEST_P(Measurement, CutsTheTokenIntoItsParts)
{
    MeasureCase const& c = GetParam();
    // Starting at 100 tells document offsets from offsets within the token: a part wrongly
    // beginning at 0 would show at once.
    std::uint32_t const b = 100;
    std::string const& source = c.source.empty() ? c.literal : c.source;
    nox::Sentence sentence(b, b + static_cast<std::uint32_t>(source.size()));
    auto* const token = new nox::Token(c.literal, b, b + static_cast<std::uint32_t>(source.size()));
    // A cut drops nf and alphanum from the parts. The property keep survives just on the currency
    // sign of a three-part cut, while "42", which is not cut, still has all three.
    token->properties.insert("nf");
    token->properties.insert("alphanum");
    token->properties.insert("keep");
    sentence.annotations.push_back(token);

    nox::SMatch match;
    ASSERT_TRUE(expression.regex_match(token->literal, match));
    nox::apply_measurement(&sentence, token, match, c.source);
    EXPECT_EQ(parts_of(sentence), c.parts);
    EXPECT_EQ(sentence.flags, c.sentence_flags);
}

// In "$10-20bn" the number has 5 bytes in the literal but 7 in the document, where the dash takes
// 3. It therefore covers 101 to 108, and bn covers 108 to 110, where the token ends. The same bn
// is read as Num after a bare number but gets no reading when a currency sign comes first.
INSTANTIATE_TEST_SUITE_P(
    Forms, Measurement,
    ::testing::Values(
        MeasureCase{
            "20kg", "", {{"20", 100, 102, {"Num:20"}, {}, fixed}, {"kg", 102, 104, {"Nn-Sym:kg"}, {"unit"}, fixed}}, 0},
        MeasureCase{"$5", "", {{"$", 100, 101, {"Nn-Sym:$"}, {}, fixed}, {"5", 101, 102, {"Num:5"}, {}, fixed}}, 0},
        MeasureCase{
            "\xE2\x82\xAC"
            "12",
            "",
            {{"\xE2\x82\xAC", 100, 103, {"Nn-Sym:\xE2\x82\xAC"}, {}, fixed}, {"12", 103, 105, {"Num:12"}, {}, fixed}},
            0},
        MeasureCase{"5m",
                    "",
                    {{"5", 100, 101, {"Num:5"}, {}, 0}, {"m", 101, 102, {}, {"_mc_"}, measurement}},
                    nox::sentence_flag::measurement},
        MeasureCase{"3bn",
                    "",
                    {{"3", 100, 101, {"Num:3"}, {}, fixed}, {"bn", 101, 103, {"Num:bn"}, {"_mc_", "measure"}, 0}},
                    0},
        MeasureCase{
            "7k", "", {{"7", 100, 101, {"Num:7"}, {}, fixed}, {"k", 101, 102, {"Num:k"}, {"_mc_", "measure"}, 0}}, 0},
        // Comparisons are case-sensitive: "M" and "K" are units.
        MeasureCase{
            "7M", "", {{"7", 100, 101, {"Num:7"}, {}, fixed}, {"M", 101, 102, {"Nn-Sym:M"}, {"unit"}, fixed}}, 0},
        MeasureCase{"$5bn",
                    "",
                    {{"$", 100, 101, {"Nn-Sym:$"}, {"currency", "keep"}, fixed},
                     {"5", 101, 102, {"Num:5"}, {}, fixed},
                     {"bn", 102, 104, {}, {"measure"}, measurement | three_part}},
                    nox::sentence_flag::measurement},
        // One matched group: nothing happens.
        MeasureCase{"42", "", {{"42", 100, 102, {}, {"alphanum", "keep", "nf"}, 0}}, 0},
        // A literal normalised from its document text (U+2013 became '-'):
        // each part covers its own document bytes, the last ends at the
        // token's end.
        MeasureCase{"10-20kg",
                    "10\xE2\x80\x93"
                    "20kg",
                    {{"10-20", 100, 107, {"Num:10-20"}, {}, fixed}, {"kg", 107, 109, {"Nn-Sym:kg"}, {"unit"}, fixed}},
                    0},
        MeasureCase{"$10-20bn",
                    "$10\xE2\x80\x93"
                    "20bn",
                    {{"$", 100, 101, {"Nn-Sym:$"}, {"currency", "keep"}, fixed},
                     {"10-20", 101, 108, {"Num:10-20"}, {}, fixed},
                     {"bn", 108, 110, {}, {"measure"}, measurement | three_part}},
                    nox::sentence_flag::measurement}));

// Each group takes one character of "$12k". Together with "42" in the table above, this bounds the
// group count from both sides.
TEST(MeasurementDispatch, CountsEveryMatchedGroup)
{
    // Four matched groups: nothing happens.
    nox::Regex const four("([$])([0-9])([0-9])(k)");
    nox::Sentence sentence(0, 4);
    auto* const token = new nox::Token("$12k", 0, 4);
    sentence.annotations.push_back(token);
    nox::SMatch match;
    ASSERT_TRUE(four.regex_match(token->literal, match));
    nox::apply_measurement(&sentence, token, match);
    EXPECT_EQ(token->literal, "$12k");
    EXPECT_EQ(token->end, 4u);
    EXPECT_EQ(velmor_test::tokens_in(sentence).size(), 1u);
    EXPECT_TRUE(token->morph_data.empty());
}

} // namespace
