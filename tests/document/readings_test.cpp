/*
 * Checks lists of word readings that are shared until somebody changes them, and the cache that
 * hands such lists out. A copy of Readings points to the same list, and a change through one copy
 * first gives that copy its own. The lookup cache builds on this: tokens with the same answers,
 * punctuation marks and extended lists get one common object. Sharing is checked by comparing
 * addresses or identities, since equal contents would not prove it.
 */
#include "document/annotation.hpp"
#include "document/lookup_cache.hpp"
#include "document/readings.hpp"
#include "segmentation/lookup_answers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nox::MorphData;
using nox::Readings;

// Reduces a list to its tags, which is enough to see which readings are there and in what order.
std::vector<std::string> pos_list(Readings const& readings)
{
    std::vector<std::string> out;
    for (MorphData const& reading : readings) {
        out.push_back(reading.pos);
    }
    return out;
}

TEST(SharedReadings, ACopySharesTheListUntilOneSideChangesIt)
{
    Readings const made{MorphData("Nn-Sg", "walk", 0.5), MorphData("V-Pres", "walk", 0.5)};
    // Each change on a copy that shares the list; the original never moves.
    struct Case {
        char const* name;
        void (*change)(Readings&);
        std::vector<std::string> after;
    };
    Case const cases[] = {
        {"emplace_back", [](Readings& r) { r.emplace_back("Adj-Std", "walk", 1.0); }, {"Nn-Sg", "V-Pres", "Adj-Std"}},
        {"erase", [](Readings& r) { r.erase(r.begin()); }, {"V-Pres"}},
        {"edit", [](Readings& r) { r.edit().front().set_pos("Prop-Std"); }, {"Prop-Std", "V-Pres"}},
        {"clear", [](Readings& r) { r.clear(); }, {}},
        {"remove_if",
         [](Readings& r) { r.remove_if([](MorphData const& m) { return m.pos == "Nn-Sg"; }); },
         {"V-Pres"}},
    };
    // The copy dies at the end of each round, so the original starts the next case unshared again.
    for (Case const& c : cases) {
        Readings copy = made;
        EXPECT_TRUE(copy.shared()) << c.name;
        // Reading through a copy that may be changed must not split the list; just the changing
        // calls do.
        EXPECT_EQ(&copy.front(), &made.front()) << c.name;
        c.change(copy);
        EXPECT_EQ(pos_list(copy), c.after) << c.name;
        EXPECT_EQ(pos_list(made), (std::vector<std::string>{"Nn-Sg", "V-Pres"})) << c.name;
        // The change moved the copy to a list of its own, which leaves the original as the sole
        // holder.
        EXPECT_FALSE(made.shared()) << c.name;
    }
}

TEST(SharedReadings, ARemovalThatRemovesNothingKeepsTheListShared)
{
    Readings const made{MorphData("Nn-Sg", "walk", 1.0)};
    Readings copy = made;
    // No reading has this tag. Splitting the list anyway would cost a copy for nothing, so the
    // removal has to find a match first.
    copy.remove_if([](MorphData const& m) { return m.pos == "V-Pres"; });
    EXPECT_TRUE(copy.shared());
    EXPECT_EQ(&copy.front(), &made.front());
}

TEST(SharedReadings, EmptyListsHoldNothing)
{
    Readings empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.begin(), empty.end());
    Readings moved = std::move(empty);
    EXPECT_EQ(moved.size(), 0u);
    // A list that was moved from an empty one must still accept readings.
    moved.emplace_back("Punct", "(", 1.0);
    EXPECT_EQ(pos_list(moved), (std::vector<std::string>{"Punct"}));
}

// Tokens given the same plain answers share one list; a compound answer (its
// reading also changes the token) is read for each token.
TEST(AnswerReadings, TokensGivenTheSameAnswersShareTheirReadings)
{
    nox::LookupCache made;
    std::vector<std::string> const plain{"walk+Nn+Sg", "walk+V+Pres"};
    nox::Token first("walk", 0, 4);
    nox::Token second("walk", 5, 9);
    // Both tokens pass the same cache, which is how the second finds the readings made for the
    // first. Of "walk+Nn+Sg", the part after the stem is the tag and the next one a property.
    nox::assign_afst_results_token_obj(&first, plain, &made);
    nox::assign_afst_results_token_obj(&second, plain, &made);
    ASSERT_EQ(pos_list(second.morph_data), (std::vector<std::string>{"Nn", "V"}));
    EXPECT_EQ(second.morph_data.front().properties, (std::vector<std::string>{"Sg"}));
    // The two answers divide a weight of 1 evenly.
    EXPECT_DOUBLE_EQ(second.morph_data.front().weight, 0.5);
    EXPECT_EQ(&first.morph_data.front(), &second.morph_data.front());

    second.morph_data.edit().front().set_pos("Prop-Std");
    EXPECT_EQ(pos_list(first.morph_data), (std::vector<std::string>{"Nn", "V"}));

    // Each "#" starts a component, so this answer gives two of them, haus and tuer.
    std::vector<std::string> const compound{"#haus+Nn#tuer+Nn"};
    nox::Token third("haustuer", 0, 8);
    nox::Token fourth("haustuer", 9, 17);
    nox::assign_afst_results_token_obj(&third, compound, &made);
    nox::assign_afst_results_token_obj(&fourth, compound, &made);
    EXPECT_NE(&third.morph_data.front(), &fourth.morph_data.front());
    EXPECT_EQ(fourth.morph_data.front().components.size(), 2u);
}

TEST(AnswerReadings, SingleReadingsAreMadeOncePerPosAndStem)
{
    nox::LookupCache made;
    Readings const a = made.single_reading("Punct", "(");
    Readings const b = made.single_reading("Punct", "(");
    Readings const c = made.single_reading("Punct", ")");
    // The cache hands out one object per pair of tag and stem, so equal pairs share an address and
    // a different stem does not.
    EXPECT_EQ(&a.front(), &b.front());
    EXPECT_NE(&a.front(), &c.front());
    EXPECT_EQ(a.front().stem, "(");
    EXPECT_DOUBLE_EQ(a.front().weight, 1.0);
    // Asked again after another, and texts whose pos and stem split
    // differently: each answers its own.
    EXPECT_EQ(&made.single_reading("Punct", "(").front(), &a.front());
    // Joined together, both pairs read "Punct-Sent?". The cache must keep the border between tag
    // and stem, or the second request would get the first one's reading.
    Readings const d = made.single_reading("Punct-Sent", "?");
    Readings const e = made.single_reading("Punct", "-Sent?");
    EXPECT_NE(&d.front(), &e.front());
    EXPECT_EQ(d.front().pos, "Punct-Sent");
    EXPECT_EQ(e.front().stem, "-Sent?");
    // One stem is the beginning of the other, so a comparison that stops at the shorter length
    // would mix them up.
    EXPECT_EQ(made.single_reading("Punct", "((").front().stem, "((");
    EXPECT_EQ(made.single_reading("Punct", "(").front().stem, "(");
    // More marks than the cache keeps at hand: each still its own, made once.
    std::vector<Readings> marks;
    // Ten further marks push the earlier ones out of the quick store; asking for "(" and ";" again
    // must still find the first objects.
    for (char const* mark : {";", ":", "!", "?", "-", "/", "*", "&", "#", "%"}) {
        marks.push_back(made.single_reading("Punct", mark));
    }
    EXPECT_EQ(&made.single_reading("Punct", "(").front(), &a.front());
    EXPECT_EQ(&made.single_reading("Punct", ";").front(), &marks.front().front());
    EXPECT_EQ(made.single_reading("Punct", "%").front().stem, "%");
    made.clear();
    EXPECT_EQ(a.front().stem, "("); // tokens keep what they were given
    Readings const f = made.single_reading("Punct", "(");
    // The old list is still held by a, so its address cannot have been reused and the comparison
    // is meaningful.
    EXPECT_NE(&f.front(), &a.front()) << "made anew after clear()";
    EXPECT_EQ(f.front().stem, "(");
}

TEST(AnswerReadings, ASharedListWithAReadingAddedIsMadeOncePerList)
{
    nox::LookupCache made;
    Readings const list{nox::MorphData("Nn-Sg", "god", 0.5)};
    Readings const other{nox::MorphData("Nn-Sg", "god", 0.5)}; // equal, but another list
    Readings first = made.with_reading(list, "Prop-Std", "God");
    Readings const second = made.with_reading(list, "Prop-Std", "God");
    // The list is recognised by its identity and not by its contents: an equal list made
    // separately gets its own extended copy, and so does another stem on the same list.
    Readings const third = made.with_reading(other, "Prop-Std", "God");
    Readings const fourth = made.with_reading(list, "Prop-Std", "Gods");
    EXPECT_EQ(first.identity(), second.identity());
    EXPECT_NE(first.identity(), third.identity());
    EXPECT_NE(first.identity(), fourth.identity());
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].stem, "god");
    EXPECT_EQ(first[1].pos, "Prop-Std");
    EXPECT_EQ(first[1].stem, "God");
    EXPECT_DOUBLE_EQ(first[1].weight, 1.0);
    EXPECT_EQ(list.size(), 1u); // the list itself stays as it was
    // A token changing its readings changes its own copy only.
    first.emplace_back("V-Inf", "god", 0.1);
    EXPECT_EQ(second.size(), 2u);
    made.clear();
    EXPECT_EQ(second[1].stem, "God");
}

} // namespace
