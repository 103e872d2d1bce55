/*
 * Checks one reading of a word: its part of speech with the id looked up for it, its stem, weight
 * and properties, and its nested component readings. The id follows the tag through the
 * constructor and set_pos(), while a copy takes the stored id without a new lookup.
 */
#include "document/morph_data.hpp"

#include "foundation/pos_table.hpp"

#include <gtest/gtest.h>

namespace {

using nox::MorphData;

TEST(MorphData, ConstructorTakesPartOfSpeechFirstAndLooksUpItsId)
{
    MorphData const reading("Nn-Std", "house", 1.0);
    EXPECT_EQ(reading.pos, "Nn-Std");
    EXPECT_EQ(reading.stem, "house");
    EXPECT_EQ(reading.weight, 1.0);
    // An unknown tag also gives zero, so the comparison with the table on the next line would
    // prove little without this one.
    EXPECT_NE(reading.pos_id, 0u);
    EXPECT_EQ(reading.pos_id, nox::language::pos_table::id("Nn-Std"));
    EXPECT_TRUE(reading.properties.empty());
    EXPECT_TRUE(reading.components.empty());
}

TEST(MorphData, SetPosRecomputesTheIdAndAnUnknownTagGivesZero)
{
    MorphData reading("Nn-Std", "house", 0.5);
    reading.set_pos("Prop-Std");
    EXPECT_EQ(reading.pos_id, nox::language::pos_table::id("Prop-Std"));
    reading.set_pos("No-Such-Tag");
    EXPECT_EQ(reading.pos, "No-Such-Tag");
    EXPECT_EQ(reading.pos_id, 0u);
}

TEST(MorphData, CopyIsADeepCopyOfTheComponentTree)
{
    MorphData original("Nn-Std", "autobahnkreuz", 1.0);
    original.properties = {"Sg", "Nom"};
    original.components.emplace_back("Nn-Std", "auto", 1.0);
    original.components.emplace_back("Nn-Std", "bahnkreuz", 1.0);
    original.components[1].components.emplace_back("Nn-Std", "kreuz", 1.0);
    original.pos_id = 42; // a copy takes the id over as it is

    MorphData copy(original);
    ASSERT_EQ(copy.components.size(), 2u);
    ASSERT_EQ(copy.components[1].components.size(), 1u);
    EXPECT_EQ(copy.components[1].components[0].stem, "kreuz");
    EXPECT_EQ(copy.pos_id, 42u);
    EXPECT_EQ(copy.properties, original.properties);

    // The change is made two levels down, since a copy that duplicated just the first level would
    // still share "kreuz" with the original.
    copy.components[1].components[0].stem = "changed";
    copy.properties.push_back("Pl");
    EXPECT_EQ(original.components[1].components[0].stem, "kreuz");
    EXPECT_EQ(original.properties.size(), 2u);
}

} // namespace
