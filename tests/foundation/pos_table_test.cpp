/*
 * Checks a two-way table between grammatical tags and numeric ids against a complete list written
 * out by hand. An id carries one group bit in its upper 16 bits and a running number within the
 * group in the lower ones, so 0x1000A is number 10 of the group 0x10000. The tests look tags up by
 * text, turn ids back into tags, and ask for the bare bit of a group name. They share only the
 * constant list, which none of them changes, so their order does not matter.
 */
#include "foundation/pos_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

using nox::language::pos_table;

namespace {

// Every known tag with its stored id, in group order (Det continues at 12,
// Others has no root tag).
std::vector<std::pair<std::string, std::uint32_t>> const expected_tags = {
    {"Adj", 0x10001},
    {"Adj-Attr", 0x10002},
    {"Adj-Comp", 0x10003},
    {"Adj-Def-Pl", 0x10004},
    {"Adj-Def-Sg", 0x10005},
    {"Adj-Indef-Pl", 0x10006},
    {"Adj-Indef-Sg", 0x10007},
    {"Adj-Gen", 0x10008},
    {"Adj-Ord", 0x10009},
    {"Adj-Pred", 0x1000A},
    {"Adj-Pl", 0x1000B},
    {"Adj-Sg", 0x1000C},
    {"Adj-Std", 0x1000D},
    {"Adj-Sup", 0x1000E},
    {"Adv", 0x20001},
    {"Adv-Comp", 0x20002},
    {"Adv-Deg", 0x20003},
    {"Adv-Int", 0x20004},
    {"Adv-Int-Rel", 0x20005},
    {"Adv-Neg", 0x20006},
    {"Adv-Part", 0x20007},
    {"Adv-Pron", 0x20008},
    {"Adv-Rel", 0x20009},
    {"Adv-Std", 0x2000A},
    {"Adv-Sup", 0x2000B},
    {"Aux", 0x40001},
    {"Aux-Fin-be", 0x40002},
    {"Aux-Fin-have", 0x40003},
    {"Aux-Fin", 0x40004},
    {"Aux-Inf", 0x40005},
    {"Aux-Inf-be", 0x40006},
    {"Aux-Inf-have", 0x40007},
    {"Aux-Inf-SForm", 0x40008},
    {"Aux-Impv", 0x40009},
    {"Aux-PaPart", 0x4000A},
    {"Aux-PrPart", 0x4000B},
    {"Aux-Pres-SForm", 0x4000C},
    {"Aux-Std", 0x4000D},
    {"Conj", 0x80001},
    {"Conj-Adv", 0x80002},
    {"Conj-Coord", 0x80003},
    {"Conj-Comp", 0x80004},
    {"Conj-Inf", 0x80005},
    {"Conj-Sub", 0x80006},
    {"Conj-als", 0x80007},
    {"Conj-che", 0x80008},
    {"Conj-Pre", 0x80009},
    {"Conj-Que", 0x8000A},
    {"Conj-wie", 0x8000B},
    {"Cmpd-Part", 0x20000001},
    {"Emoji", 0x20000002},
    {"Guess", 0x20000003},
    {"Interj", 0x20000004},
    {"Url", 0x20000005},
    {"Unicode", 0x20000006},
    {"Markup", 0x20000007},
    {"Det", 0x10000C},
    {"Det-Def", 0x10000D},
    {"Det-Dem", 0x10000E},
    {"Det-Dem-Pl", 0x10000F},
    {"Det-Indef", 0x100010},
    {"Det-Int", 0x100011},
    {"Det-Int-Rel", 0x100012},
    {"Det-Pl", 0x100013},
    {"Det-Pre", 0x100014},
    {"Det-Poss", 0x100015},
    {"Det-Rel", 0x100016},
    {"Det-Sg", 0x100017},
    {"Det-Std", 0x100018},
    {"Nn", 0x200001},
    {"Nn-Def-Pl", 0x200002},
    {"Nn-Def-Sg", 0x200003},
    {"Nn-Gen", 0x200004},
    {"Nn-Indef-Pl", 0x200005},
    {"Nn-Indef-Sg", 0x200006},
    {"Nn-Indef-SP", 0x200007},
    {"Nn-Inf", 0x200008},
    {"Nn-Pl", 0x200009},
    {"Nn-Sg", 0x20000A},
    {"Nn-Std", 0x20000B},
    {"Nn-Sym", 0x20000C},
    {"Num", 0x400001},
    {"Num-Std", 0x400002},
    {"Num-Writ", 0x400003},
    {"Part", 0x800001},
    {"Part-Inf", 0x800002},
    {"Part-Neg", 0x800003},
    {"Part-Prefix", 0x800004},
    {"Part-Poss", 0x800005},
    {"Part-Verb", 0x800006},
    {"Part-Std", 0x800007},
    {"Prep", 0x1000001},
    {"Prep-Det", 0x1000002},
    {"Prep-Det-a", 0x1000003},
    {"Prep-Det-da", 0x1000004},
    {"Prep-Det-de", 0x1000005},
    {"Prep-Det-di", 0x1000006},
    {"Prep-Det-Def", 0x1000007},
    {"Prep-Det-Dem", 0x1000008},
    {"Prep-Det-Pl", 0x1000009},
    {"Prep-Det-Sg", 0x100000A},
    {"Prep-Pre", 0x100000B},
    {"Prep-Std", 0x100000C},
    {"Prep-a", 0x100000D},
    {"Prep-at", 0x100000E},
    {"Prep-de", 0x100000F},
    {"Prep-di", 0x1000010},
    {"Prep-da", 0x1000011},
    {"Prep-en", 0x1000012},
    {"Prep-from", 0x1000013},
    {"Prep-of", 0x1000014},
    {"Prep-than", 0x1000015},
    {"Prep-to", 0x1000016},
    {"Prep-van", 0x1000017},
    {"Pron", 0x2000001},
    {"Pron-chi", 0x2000002},
    {"Pron-en", 0x2000003},
    {"Pron-Clitic", 0x2000004},
    {"Pron-Dem", 0x2000005},
    {"Pron-Indef", 0x2000006},
    {"Pron-Int", 0x2000007},
    {"Pron-Int-Rel", 0x2000008},
    {"Pron-Loc", 0x2000009},
    {"Pron-Pers", 0x200000A},
    {"Pron-Pl", 0x200000B},
    {"Pron-Poss", 0x200000C},
    {"Pron-Prep", 0x200000D},
    {"Pron-Prep-Dem", 0x200000E},
    {"Pron-Prep-Pers", 0x200000F},
    {"Pron-Recip", 0x2000010},
    {"Pron-Recip-Gen", 0x2000011},
    {"Pron-Refl", 0x2000012},
    {"Pron-Rel", 0x2000013},
    {"Pron-se", 0x2000014},
    {"Pron-Std", 0x2000015},
    {"Prop", 0x4000001},
    {"Prop-Abbr", 0x4000002},
    {"Prop-Adj", 0x4000003},
    {"Prop-Gen", 0x4000004},
    {"Prop-Std", 0x4000005},
    {"Prop-Sg", 0x4000006},
    {"Punct", 0x8000001},
    {"Punct-Comma", 0x8000002},
    {"Punct-Close", 0x8000003},
    {"Punct-Line", 0x8000004},
    {"Punct-Open", 0x8000005},
    {"Punct-Quote", 0x8000006},
    {"Punct-Sent", 0x8000007},
    {"Punct-Header", 0x8000008},
    {"V", 0x10000001},
    {"V-Cond", 0x10000002},
    {"V-Impr", 0x10000003},
    {"V-Impv", 0x10000004},
    {"V-Impv-SForm", 0x10000005},
    {"V-Inf", 0x10000006},
    {"V-Inf-Pron", 0x10000007},
    {"V-Inf-SForm", 0x10000008},
    {"V-Inf-be", 0x10000009},
    {"V-Izu", 0x1000000A},
    {"V-Fin", 0x1000000B},
    {"V-Fin-have", 0x1000000C},
    {"V-Fut", 0x1000000D},
    {"V-PaPart", 0x1000000E},
    {"V-PaPart-Pl", 0x1000000F},
    {"V-PaPart-Sg", 0x10000010},
    {"V-PaPart-SForm", 0x10000011},
    {"V-PaPart-be", 0x10000012},
    {"V-PaPart-have", 0x10000013},
    {"V-PaPast", 0x10000014},
    {"V-Past", 0x10000015},
    {"V-Past-Pl", 0x10000016},
    {"V-Past-Pl-be", 0x10000017},
    {"V-Past-Sg", 0x10000018},
    {"V-Past-Sg-be", 0x10000019},
    {"V-Past-SForm", 0x1000001A},
    {"V-Past-have", 0x1000001B},
    {"V-PastPart", 0x1000001C},
    {"V-PrPart", 0x1000001D},
    {"V-PrPart-be", 0x1000001E},
    {"V-PrPart-have", 0x1000001F},
    {"V-Pres", 0x10000020},
    {"V-Pres-3", 0x10000021},
    {"V-Pres-3-Sg", 0x10000022},
    {"V-Pres-3-Sg-have", 0x10000023},
    {"V-Pres-Pl", 0x10000024},
    {"V-Pres-Pl-be", 0x10000025},
    {"V-Pres-Sg", 0x10000026},
    {"V-Pres-Sg-be", 0x10000027},
    {"V-Pres-SForm", 0x10000028},
    {"V-Pres-have", 0x10000029},
};

} // namespace

// Walks the list in both directions, tag to id and id back to tag. Changing a stored number, even
// by reordering tags within a group, fails here.
TEST(PosTable, EveryTagHasItsIdAndRoundTrips)
{
    // Guards the list itself: an entry dropped by mistake would otherwise just go unchecked. With
    // ASSERT the test stops before the comparisons that rely on a complete list.
    ASSERT_EQ(expected_tags.size(), 190u);
    std::set<std::uint32_t> ids;
    for (auto const& [tag, id] : expected_tags) {
        // Names the tag in each failure message of this turn of the loop.
        SCOPED_TRACE(tag);
        EXPECT_TRUE(pos_table::has(tag.c_str()));
        EXPECT_EQ(pos_table::id(tag), id);
        EXPECT_EQ(pos_table::str(id), tag);
        ids.insert(id);
    }
    // The set drops duplicates, so two tags sharing one id would leave it smaller than the list.
    // Distinct ids are what lets str give back a single tag.
    EXPECT_EQ(ids.size(), expected_tags.size()) << "ids must be distinct";
    // The loop shows that each listed tag is in the table; equal sizes show that the table holds
    // nothing more. A tag added to the table therefore fails here until it is listed above with
    // its id and the count is raised.
    EXPECT_EQ(pos_table::data().size(), expected_tags.size());
}

TEST(PosTable, UnknownTagsAndIds)
{
    // Lookup is exact. "Others" names a group but is no tag, "adj" differs in case, "Nn-Indef-Sp"
    // differs from the stored "Nn-Indef-SP" only in its last letter, and "Adj " has a trailing
    // blank that is not trimmed.
    for (char const* tag : {"", "Others", "adj", "Nn-Indef-Sp", "Adj ", "Foo"}) {
        SCOPED_TRACE(tag);
        EXPECT_FALSE(pos_table::has(tag));
        // Zero means unknown. It cannot clash with a listed id, because each of those has a group
        // bit set.
        EXPECT_EQ(pos_table::id(tag), 0u);
    }
    // Near misses: 0x100001 is a number below 12, where Det starts; 0x10000 and 0x20000000 are
    // group bits without a number; 0x1000F is one past the last Adj id, 0x1000E; 0x40000000 lies
    // above the highest group bit.
    for (unsigned int id : {0u, 0x100001u, 0x10000u, 0x20000000u, 0x1000Fu, 0x40000000u}) {
        EXPECT_EQ(pos_table::str(id), "") << std::hex << id;
    }
}

// Group names and tags are separate sets of names. "Emoji" and "Adj-Pl" are tags but not groups
// and so give 0, while "Others" is a group without being a tag.
TEST(PosTable, GroupBitsAnswerGroupNamesOnly)
{
    // Each group has a single bit of its own, from 0x10000 up to 0x20000000, so several groups can
    // be joined in one mask and tested with a bitwise and.
    std::vector<std::pair<std::string, std::uint32_t>> const groups = {{"Adj", 0x10000},    {"Adv", 0x20000},
                                                                       {"Aux", 0x40000},    {"Conj", 0x80000},
                                                                       {"Det", 0x100000},   {"Nn", 0x200000},
                                                                       {"Num", 0x400000},   {"Part", 0x800000},
                                                                       {"Prep", 0x1000000}, {"Pron", 0x2000000},
                                                                       {"Prop", 0x4000000}, {"Punct", 0x8000000},
                                                                       {"V", 0x10000000},   {"Others", 0x20000000},
                                                                       {"Emoji", 0},        {"Adj-Pl", 0},
                                                                       {"adj", 0},          {"", 0}};
    for (auto const& [name, bit] : groups) {
        EXPECT_EQ(pos_table::get_root_pos_id(name), bit) << name;
    }
    // A tag's group is its id masked with the high bits.
    for (auto const& [tag, id] : expected_tags) {
        // For "Det-Dem-Pl" the id 0x10000F masks to 0x100000, the bit of "Det".
        std::uint32_t const group = id & 0xFFFF0000u;
        // Takes the text before the first dash, so "Prep-Det-da" gives "Prep". Without a dash find
        // returns npos, and substr then keeps the whole tag.
        std::string const root = tag.substr(0, tag.find('-'));
        // A tag whose first part names a group must carry that group's bit. "Cmpd-Part" is sent to
        // the other branch by name, since it is stored among the Others.
        if (tag != "Cmpd-Part" && pos_table::get_root_pos_id(root) != 0) {
            EXPECT_EQ(pos_table::get_root_pos_id(root), group) << tag;
        } else {
            // Tags without a group of their own name end up here: "Url" is 0x20000005, which masks
            // to 0x20000000.
            EXPECT_EQ(group, pos_table::get_root_pos_id("Others")) << tag;
        }
    }
}
