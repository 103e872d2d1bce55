/*
 * Checks three compound lookups, V2, V3 and numbers, that cut a word into lexicon sections and
 * render a reading such as "#$stem#label#label". Most tests put the same words to the three
 * lookups over one small hand-made lexicon, so a difference in the results comes from the lookup
 * and not from the data. Others call the steps behind a reading directly with hand-written
 * sections: rendering the stem and labels, and filtering out splits by their tags. The last test
 * repeats the lookups over a network made by the builder, where the arcs are laid out differently
 * but the readings have to stay the same.
 */
#include "lookup/compound_lookup.hpp"

#include "core-afst/src/builder.hpp"
#include "lookup/tag_lookup.hpp"

#include "foundation/unicode.hpp"
#include "foundation/exception.hpp"
#include "support/lexicon_network.hpp"
#include "support/lookup_cases.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using nox::afst::CompoundLookupNumbers;
using nox::afst::CompoundLookupV2;
using nox::afst::CompoundLookupV3;
using nox::afst::EndOffsetResultPartV2;
using nox::afst::Sections;
using velmor_test::NetworkMaker;
using Strings = std::vector<std::string>;

// The keys are in lower case, so a capitalised word matches only through a converter. The entries
// overlap on purpose: "rathaus" competes with "rat" plus "haus", "ur" is a prefix that gets
// blanked, "landes" carries the genitive tag, and "ab" can be repeated to reach any depth.
// Changing an entry can change which split wins in several tests.
std::shared_ptr<nox::afst::AFst> section_lexicon()
{
    return velmor_test::loaded_lexicon({
        {"rat", "Rat+Nn"},
        {"haus", "Haus+Nn"},
        {"rathaus", "Rathaus+Nn"},
        {"fenster", "Fenster+Nn"},
        {"bahnhof", "Bahnhof+Nn"},
        {"uhr", "Uhr+Nn"},
        {"ur", "ur+Prefix"},
        {"alt", "alt+Adj"},
        {"boot", "Boot+Nn"},
        {"landes", "Land+Nn+gen"},
        {"tuer", "Tuer+Nn"},
        {"istanbul", "Istanbul+Prop"},
        {"\u2C65b", "\u2C65b+Nn"}, // a with stroke (lower case), b
        {"ab", "Ab+Nn"},
    });
}

// Holds one lookup of each kind, built over the same network and converter, so that a test can
// compare them word by word.
struct Lookups {
    CompoundLookupV2 v2;
    CompoundLookupV3 v3;
    CompoundLookupNumbers numbers;
};

// The parameters reach V3 and numbers only; V2 is built without them. The default empty object
// leaves the level limit at 12.
Lookups lookups(nlohmann::json const& parameters = nlohmann::json::object())
{
    auto const network = section_lexicon();
    auto const lower = nox::afst::get_lowercase_converter();
    return {CompoundLookupV2(network, lower), CompoundLookupV3(network, lower, parameters),
            CompoundLookupNumbers(network, lower, parameters)};
}

TEST(CompoundLookup, Kinds)
{
    Lookups all = lookups();
    EXPECT_EQ(all.v2.type(), 3);
    EXPECT_EQ(all.v3.type(), 4);
    EXPECT_EQ(all.numbers.type(), 5);
    // The limit is the deepest level counted from 0, so 12 leaves room for 13 sections.
    EXPECT_EQ(all.v3.max_components(), 12);
}

// The stem is the word up to the start of the last section, followed by the lowered lemma of that
// section. For "Bahnhofsuhr" the sections are bytes 0 to 7 and 8 to 11, so the stem is "Bahnhofs"
// plus "uhr", and the "s" at byte 7 appears in no label.
TEST(CompoundLookup, Readings)
{
    Lookups all = lookups();
    struct Case {
        std::string word;
        Strings v2;
        Strings v3;
        Strings numbers;
    };
    // Expected only from the smaller lexicon further down, which has no "rathaus"; with that entry
    // present the two-section split is preferred.
    std::string const rathausfenster = "#$Rathausfenster#Rat+Nn#Haus+Nn#Fenster+Nn";
    std::vector<Case> const cases = {
        // Surface case kept, the head lemma lowered at its first letter.
        // (rathaus+fenster has fewer sections and wins.)
        {"Rathausfenster",
         {"#$Rathausfenster#Rathaus+Nn#Fenster+Nn"},
         {"#$Rathausfenster#Rathaus+Nn#Fenster+Nn"},
         {"#$Rathausfenster#Rathaus+Nn#Fenster+Nn"}},
        // A word the lexicon holds whole is no compound.
        {"Rathaus", {}, {}, {}},
        {"rat", {}, {}, {}},
        // No split at all.
        {"Fensterx", {}, {}, {}},
        // The linking letter stays in the stem and in no component.
        {"Bahnhofsuhr",
         {"#$Bahnhofsuhr#Bahnhof+Nn#Uhr+Nn"},
         {"#$Bahnhofsuhr#Bahnhof+Nn#Uhr+Nn"},
         {"#$Bahnhofsuhr#Bahnhof+Nn#Uhr+Nn"}},
        // A blanked prefix keeps its bytes in the stem, no component.
        {"uralt", {"#$uralt#alt+Adj"}, {"#$uralt#alt+Adj"}, {"#$uralt#alt+Adj"}},
        // A genitive in the middle: compound_v3 drops the split.
        {"bootlandestuer",
         {"#$bootlandestuer#Boot+Nn#Land+Nn+gen#Tuer+Nn"},
         {},
         {"#$bootlandestuer#Boot+Nn#Land+Nn+gen#Tuer+Nn"}},
        // At the end it is fine.
        // (The stem ends in the head's lemma.)
        {"bootlandes",
         {"#$bootland#Boot+Nn#Land+Nn+gen"},
         {"#$bootland#Boot+Nn#Land+Nn+gen"},
         {"#$bootland#Boot+Nn#Land+Nn+gen"}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(all.v2.up(c.word), c.v2) << c.word;
        EXPECT_EQ(all.v3.up(c.word), c.v3) << c.word;
        EXPECT_EQ(all.numbers.up(c.word), c.numbers) << c.word;
    }

    // Without the whole-word entry the three-section split is the reading.
    NetworkMaker maker;
    maker.add_entry("rat", "Rat+Nn");
    maker.add_entry("haus", "Haus+Nn");
    maker.add_entry("fenster", "Fenster+Nn");
    CompoundLookupV2 v2(maker.network(), nox::afst::get_lowercase_converter());
    EXPECT_EQ(v2.up("Rathausfenster"), Strings{rathausfenster});
    // Without a converter the capital initial finds no section.
    CompoundLookupV2 unconverted(maker.network(), nullptr);
    EXPECT_EQ(unconverted.up("Rathausfenster"), Strings{});
    // The same network does split the lower-case spelling, so the miss above is due to the capital
    // alone. The front of the stem is copied from the word, hence the small "r" here.
    EXPECT_EQ(unconverted.up("rathausfenster"), Strings{"#$rathausfenster#Rat+Nn#Haus+Nn#Fenster+Nn"});
}

// Covers how the JSON value becomes a 32-bit limit, then what the limit does to a search. A
// missing key, or parameters that are no object, give the default of 12.
TEST(CompoundLookup, MaxComponents)
{
    auto const network = section_lexicon();
    // Builds a fresh V3 for each value, without a converter, so the words looked up through it
    // have to be in lower case.
    auto with = [&](nlohmann::json const& parameters) { return CompoundLookupV3(network, nullptr, parameters); };
    EXPECT_EQ(with(nlohmann::json::object()).max_components(), 12);
    EXPECT_EQ(with(nlohmann::json("not an object")).max_components(), 12);
    EXPECT_EQ(with({{"max_components", 3}}).max_components(), 3);
    EXPECT_EQ(with({{"max_components", 2.9}}).max_components(), 2);
    // Fractions are cut towards zero: -2.9 gives -2, where rounding down would give -3.
    EXPECT_EQ(with({{"max_components", -2.9}}).max_components(), -2);
    EXPECT_EQ(with({{"max_components", true}}).max_components(), 1);
    EXPECT_EQ(with({{"max_components", 1e30}}).max_components(), std::numeric_limits<std::int32_t>::max());
    // Integers beyond 32 bits are held to the range, not wrapped (2^32 + 3
    // would wrap to 3).
    EXPECT_EQ(with({{"max_components", 4294967299LL}}).max_components(), std::numeric_limits<std::int32_t>::max());
    // This is 2^64 - 1, which the JSON library stores as an unsigned integer; read as signed it
    // would become -1 instead of being held to the maximum.
    EXPECT_EQ(with({{"max_components", 18446744073709551615ULL}}).max_components(),
              std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(with({{"max_components", -4294967299LL}}).max_components(), std::numeric_limits<std::int32_t>::min());
    // An explicit null is an error like a string or an array, unlike a missing key, which falls
    // back to the default.
    for (nlohmann::json const& bad : {nlohmann::json("5"), nlohmann::json::array(), nlohmann::json()}) {
        try {
            // The constructor itself has to throw, before any word is looked up; the next line is
            // reached only if the value was accepted.
            with({{"max_components", bad}});
            ADD_FAILURE() << bad.dump();
        } catch (nlohmann::json::type_error const& e) {
            // 302 is the JSON library's id for a value of the wrong type.
            EXPECT_EQ(e.id, 302);
            EXPECT_NE(std::string(e.what()).find(std::string("type must be number, but is ") + bad.type_name()),
                      std::string::npos)
                << e.what();
        }
    }

    // 3 allows four sections; five are abandoned with nothing found before.
    CompoundLookupV3 three = with({{"max_components", 3}});
    CompoundLookupNumbers numbers(network, nullptr, {{"max_components", 3}});
    // Four sections sit on levels 0 to 3, so the last one just fits; the ten-letter word below
    // needs level 4.
    EXPECT_EQ(three.up("abababab"), Strings{"#$abababab#Ab+Nn#Ab+Nn#Ab+Nn#Ab+Nn"});
    EXPECT_EQ(three.up("ababababab"), Strings{});
    EXPECT_EQ(numbers.up("ababababab"), Strings{});
    // The numbers lookup hands its parameters on to an inner lookup, so the limit is read from
    // there.
    EXPECT_EQ(numbers.inner().max_components(), 3);
    // The five sections that were refused under 3 are found under the default, so the limit was
    // what stopped them.
    EXPECT_EQ(with(nlohmann::json::object()).up("ababababab"), Strings{"#$ababababab#Ab+Nn#Ab+Nn#Ab+Nn#Ab+Nn#Ab+Nn"});

    auto const candidates = three.get_candidates("ABABAB");
    EXPECT_TRUE(candidates.splits.empty()); // no converter: capitals find nothing
}

// Lower-casing that changes the byte length of a code point: the split
// offsets count bytes of the converted word, so the reading is rendered over
// that text, whole and valid.
TEST(CompoundLookup, ConverterChangingByteLengths)
{
    Lookups all = lookups();
    struct Case {
        std::string word;
        std::string reading;
    };
    // In the first case "haus" starts at byte 9 of the word as written but at byte 8 of the
    // converted text. Cutting the written word at 8 would lose the "l" before it. In the fourth
    // case both texts are 12 bytes long while the head starts at 9 in one and at 8 in the other,
    // so comparing total lengths is not enough to tell whether the offsets fit.
    std::vector<Case> const cases = {
        // U+0130 (2 bytes) lowers to "i" (1 byte).
        {"\u0130stanbulhaus", "#$istanbulhaus#Istanbul+Prop#Haus+Nn"},
        // U+023A (2 bytes) lowers to U+2C65 (3 bytes).
        {"Haus\u023Ab", "#$haus\u2C65b#Haus+Nn#\u2C65b+Nn"},
        {"\u023Abhaus", "#$\u2C65bhaus#\u2C65b+Nn#Haus+Nn"},
        // Both: the total length agrees, the offsets do not.
        {"\u0130stanbul\u023Ab", "#$istanbul\u2C65b#Istanbul+Prop#\u2C65b+Nn"},
        // Lengths agree code point by code point: the word as written.
        {"HausTuer", "#$Haustuer#Haus+Nn#Tuer+Nn"},
    };
    for (Case const& c : cases) {
        for (nox::afst::LookupInterface* lookup :
             std::vector<nox::afst::LookupInterface*>{&all.v2, &all.v3, &all.numbers}) {
            Strings const readings = lookup->up(c.word);
            // Asserted rather than expected, because the next line reads the first reading and an
            // empty result has none.
            ASSERT_EQ(readings.size(), 1u) << c.word;
            EXPECT_TRUE(nox::string::unicode::is_utf8(readings[0])) << c.word;
        }
    }
    for (Case const& c : cases) {
        EXPECT_EQ(all.v2.up(c.word), Strings{c.reading}) << c.word;
        EXPECT_EQ(all.v3.up(c.word), Strings{c.reading}) << c.word;
        EXPECT_EQ(all.numbers.up(c.word), Strings{c.reading}) << c.word;
    }
}

TEST(CompoundLookup, Rendering)
{
    // The sections cover the forms a label can take: plain, blanked to an empty string as for a
    // prefix or affix, and already starting with '#'.
    Sections const sections = {EndOffsetResultPartV2(0, 3, "Rat+Nn"), EndOffsetResultPartV2(3, 5, ""),
                               EndOffsetResultPartV2(5, 9, "#Haus+Nn"), EndOffsetResultPartV2(9, 12, "uhr+Nn")};
    EXPECT_EQ(nox::afst::fst_label_stem("Haus+Nn+Sg"), "Haus");
    EXPECT_EQ(nox::afst::fst_label_stem("Haus"), "Haus");
    // The V2 form leaves the word out and puts '#' in front of each label that is not empty, even
    // one that has its own, which gives the double "##Haus".
    EXPECT_EQ(nox::afst::construct_stem_v2("ignored", sections), "#Rat+Nn##Haus+Nn#uhr+Nn");
    EXPECT_EQ(nox::afst::construct_stem_v2("", {EndOffsetResultPartV2(0, 1, "a+X"), EndOffsetResultPartV2(1, 2, ""),
                                                EndOffsetResultPartV2(2, 3, "b+Y")}),
              "#a+X#b+Y");
    // No '#' added before a label that has one.
    EXPECT_EQ(nox::afst::construct_stem_v3("ratxyhausuhr", sections), "#$ratxyhausuhr#Rat+Nn#Haus+Nn#uhr+Nn");
    // A word with '#' gives the components only.
    EXPECT_EQ(nox::afst::construct_stem_v3("rat#haus", sections), "#Rat+Nn##Haus+Nn#uhr+Nn");
    // A blanked head adds no lemma.
    EXPECT_EQ(
        nox::afst::construct_stem_v3("abcd", {EndOffsetResultPartV2(0, 2, "Ab+Nn"), EndOffsetResultPartV2(2, 4, "")}),
        "#$ab#Ab+Nn");
    // Offsets beyond the word are held to its end.
    EXPECT_EQ(nox::afst::construct_stem_v3(
                  "ab", {EndOffsetResultPartV2(0, 2, "Ab+Nn"), EndOffsetResultPartV2(7, 9, "Cd+Nn")}),
              "#$abcd#Ab+Nn#Cd+Nn");
    EXPECT_EQ(nox::afst::construct_literal(
                  "Rathaus", {EndOffsetResultPartV2(0, 3, "Rat+Nn"), EndOffsetResultPartV2(3, 7, "Haus+Nn")}),
              "#$Rathaus#Rat+Nn#Haus+Nn");
    // The result is the position of the second plus, index 3 in "a+B+C". With a single plus it is
    // npos, which is not zero, so callers have to compare with npos and not test for truth.
    EXPECT_EQ(nox::afst::has_properties("a+B+C"), 3u);
    EXPECT_EQ(nox::afst::has_properties("a+B"), std::string::npos);
}

// A split is dropped when a section before its last one carries a genitive or definite tag; the
// last section may carry one.
TEST(CompoundLookup, GenitiveFilter)
{
    // Gives each label a one-byte section, 0 to 1, 1 to 2 and so on; only the labels matter to
    // these checks.
    auto split = [](std::vector<std::string> const& labels) {
        Sections out;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            out.emplace_back(static_cast<std::int64_t>(i), static_cast<std::int64_t>(i + 1), labels[i]);
        }
        return out;
    };
    // The third split fails on "+def" in first place and the fourth on "+gen" in the middle. The
    // first two have the genitive in last place and stay, and the fifth has no such tag.
    std::vector<Sections> splits = {split({"a+Nn+gen"}), split({"a+Nn", "b+Nn+gen"}), split({"a+Nn+def", "b+Nn"}),
                                    split({"a+Nn", "b+Nn+gen", "c+Nn"}), split({"a+Nn", "c+Nn"})};
    nox::afst::filter_genetives(splits);
    ASSERT_EQ(splits.size(), 3u);
    EXPECT_EQ(splits[0][0].label, "a+Nn+gen");
    EXPECT_EQ(splits[1][1].label, "b+Nn+gen");
    // The filter works in place and keeps the order of what remains, so the former fifth split is
    // now the third.
    EXPECT_EQ(splits[2][1].label, "c+Nn");
}

TEST(CompoundLookup, NoNetworkAndInvalidInput)
{
    // A lookup can be built without a network; the exception comes only when a word is looked up.
    CompoundLookupV2 v2(std::shared_ptr<nox::afst::AFst>(), nullptr);
    EXPECT_THROW(v2.up("word"), nox::Exception);
    Lookups all = lookups();
    // The word ends in a lead byte with no continuation byte, which is not valid UTF-8. The next
    // check puts 0xFF, a byte that UTF-8 does not use, in the middle of the word.
    EXPECT_ANY_THROW(all.v2.up(std::string("rat\xC3", 4)));
    EXPECT_ANY_THROW(all.v3.up(std::string("rat\xFF"
                                           "haus",
                                           8)));
}

// The 600 letters would need 300 "ab" sections, far beyond the 13 that the default limit allows,
// so the result has to be empty.
TEST(CompoundLookup, LongAdversarialWord)
{
    Lookups all = lookups();
    std::string word;
    for (int i = 0; i < 300; ++i) {
        word += "ab";
    }
    EXPECT_EQ(all.v2.up(word), Strings{});
    EXPECT_EQ(all.v3.up(word), Strings{});
    EXPECT_EQ(all.numbers.up(word), Strings{});
}

} // namespace

namespace {

// A section lexicon as the network builder makes it: one rule per entry
// (letters writing the stem, then a numbered "#end" marker writing the tags),
// united, determinised and minimised.
std::shared_ptr<nox::afst::Network> built_sections(std::vector<std::pair<std::string, std::string>> const& entries)
{
    nox::afst::Builder builder;
    // The running number gives each entry its own end symbol, so no two entries share the input
    // label that writes their tags.
    int number = 1;
    for (auto const& [word, analysis] : entries) {
        // An analysis has to contain a plus: without one the position is npos, and taking the tags
        // with substr below would throw.
        std::size_t const plus = analysis.find('+');
        std::vector<std::string> const letters = velmor_test::code_points(word);
        std::vector<std::string> const stem = velmor_test::code_points(analysis.substr(0, plus));
        builder.open_rule();
        for (std::size_t i = 0; i < letters.size(); ++i) {
            // Letters beyond the stem write nothing: "landes" with the stem "Land" writes four
            // letters and then "eps" twice. The loop follows the letters of the word, so entries
            // here need a stem no longer than the word.
            builder.pushArc(letters[i], i < stem.size() ? stem[i] : std::string("eps"));
        }
        builder.pushArc("#end" + std::to_string(number++), analysis.substr(plus));
        builder.close_rule();
    }
    // The union comes after the loop, when every rule has been closed, and the build works on the
    // united network.
    builder.applyUnion(0);
    builder.build(true);
    return builder.simple_copy();
}

TEST(CompoundLookup, OverABuiltLexicon)
{
    auto const network = std::make_shared<nox::afst::AFst>(built_sections({{"rat", "Rat+Nn"},
                                                                           {"rathaus", "Rathaus+Nn"},
                                                                           {"haus", "Haus+Nn"},
                                                                           {"hausboot", "Hausboot+Nn"},
                                                                           {"boot", "Boot+Nn"},
                                                                           {"fenster", "Fenster+Nn"},
                                                                           {"bahnhof", "Bahnhof+Nn"},
                                                                           {"uhr", "Uhr+Nn"},
                                                                           {"landes", "Land+Nn+gen"}}));
    auto const lower = nox::afst::get_lowercase_converter();
    CompoundLookupV3 v3(network, lower, nlohmann::json::object());
    CompoundLookupV2 v2(network, lower);
    // One table serves V3 and V2 because no word here has a genitive in the middle, where the two
    // differ above. "Hausboot" is empty because the lexicon holds it whole, and "Landeshaus"
    // because a genitive cannot start a split. "Hausbootfenster" could also be cut in three, but
    // the split with fewer sections wins.
    std::vector<velmor_test::LookupCase> const cases = {
        {"Rathausfenster", {"#$Rathausfenster#Rathaus+Nn#Fenster+Nn"}},
        {"Bahnhofsuhr", {"#$Bahnhofsuhr#Bahnhof+Nn#Uhr+Nn"}},
        {"Hausbootfenster", {"#$Hausbootfenster#Hausboot+Nn#Fenster+Nn"}},
        {"Hausboot", {}},
        {"Landeshaus", {}},
        {"Fensterx", {}},
    };
    velmor_test::expect_readings(v3, cases);
    velmor_test::expect_readings(v2, cases);
    nox::afst::TagLookup tags(network, nullptr);
    // The tag lookup splits the text after '#' into the same sections but writes "#+hash-tag"
    // where a compound reading has its stem. It has no converter, so the tag is given in lower
    // case.
    EXPECT_EQ(tags.up("#bahnhofuhr"), Strings{"#+hash-tag#Bahnhof+Nn#Uhr+Nn"});
}

} // namespace
