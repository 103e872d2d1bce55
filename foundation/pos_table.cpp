/*
 * Translates part-of-speech tags to numeric ids and back, and group names to their group bits. One
 * Tables object holds three hash maps that its constructor fills from a single static list, so
 * both directions of the translation agree. The pos_table methods reach that object through
 * tables() and only read it, which lets threads look up tags at the same time without a lock. A
 * failed lookup is answered with 0 or an empty text, not with an exception.
 */
#include "foundation/pos_table.hpp"

#include <initializer_list>
#include <string_view>

namespace nox::language {

namespace {

// One row of the list the maps are built from. The position of a tag in its row decides its
// number, so inserting or reordering tags changes the ids of those behind it; a new tag keeps the
// existing ids only at the end of its row.
struct Group {
    char const* name;
    std::uint32_t bit;
    // Number of the group's first tag: 1, except Det, which continues after
    // Conj's last number.
    std::uint32_t first_number;
    // The list refers to an array it does not own. The rows are static and initialised in place,
    // so these arrays live as long as the rows do.
    std::initializer_list<char const*> tags;
};

// The lookup maps, filled once by the constructor and reached afterwards only through const
// references.
struct Tables {
    pos_table::TagMap tag_to_id;
    // Inverse of tag_to_id, kept so that str needs no scan over the tags.
    std::unordered_map<std::uint32_t, std::string> id_to_tag;
    // Holds the bare bits, apart from the tags, because a name such as "Adj" is both a group and a
    // tag and has a different value in each role.
    std::unordered_map<std::string, std::uint32_t> group_to_bit;

    Tables()
    {
        // Group order fixes the group bits; tag order fixes the numbers. Others has
        // no root tag of its own.
        static Group const groups[] = {
            {"Adj",
             0x10000,
             1,
             {"Adj", "Adj-Attr", "Adj-Comp", "Adj-Def-Pl", "Adj-Def-Sg", "Adj-Indef-Pl", "Adj-Indef-Sg", "Adj-Gen",
              "Adj-Ord", "Adj-Pred", "Adj-Pl", "Adj-Sg", "Adj-Std", "Adj-Sup"}},
            {"Adv",
             0x20000,
             1,
             {"Adv", "Adv-Comp", "Adv-Deg", "Adv-Int", "Adv-Int-Rel", "Adv-Neg", "Adv-Part", "Adv-Pron", "Adv-Rel",
              "Adv-Std", "Adv-Sup"}},
            {"Aux",
             0x40000,
             1,
             {"Aux", "Aux-Fin-be", "Aux-Fin-have", "Aux-Fin", "Aux-Inf", "Aux-Inf-be", "Aux-Inf-have", "Aux-Inf-SForm",
              "Aux-Impv", "Aux-PaPart", "Aux-PrPart", "Aux-Pres-SForm", "Aux-Std"}},
            {"Conj",
             0x80000,
             1,
             {"Conj", "Conj-Adv", "Conj-Coord", "Conj-Comp", "Conj-Inf", "Conj-Sub", "Conj-als", "Conj-che", "Conj-Pre",
              "Conj-Que", "Conj-wie"}},
            {"Det",
             0x100000,
             12,
             {"Det", "Det-Def", "Det-Dem", "Det-Dem-Pl", "Det-Indef", "Det-Int", "Det-Int-Rel", "Det-Pl", "Det-Pre",
              "Det-Poss", "Det-Rel", "Det-Sg", "Det-Std"}},
            {"Nn",
             0x200000,
             1,
             {"Nn", "Nn-Def-Pl", "Nn-Def-Sg", "Nn-Gen", "Nn-Indef-Pl", "Nn-Indef-Sg", "Nn-Indef-SP", "Nn-Inf", "Nn-Pl",
              "Nn-Sg", "Nn-Std", "Nn-Sym"}},
            {"Num", 0x400000, 1, {"Num", "Num-Std", "Num-Writ"}},
            {"Part",
             0x800000,
             1,
             {"Part", "Part-Inf", "Part-Neg", "Part-Prefix", "Part-Poss", "Part-Verb", "Part-Std"}},
            {"Prep", 0x1000000, 1, {"Prep",        "Prep-Det",     "Prep-Det-a",   "Prep-Det-da", "Prep-Det-de",
                                    "Prep-Det-di", "Prep-Det-Def", "Prep-Det-Dem", "Prep-Det-Pl", "Prep-Det-Sg",
                                    "Prep-Pre",    "Prep-Std",     "Prep-a",       "Prep-at",     "Prep-de",
                                    "Prep-di",     "Prep-da",      "Prep-en",      "Prep-from",   "Prep-of",
                                    "Prep-than",   "Prep-to",      "Prep-van"}},
            {"Pron", 0x2000000, 1, {"Pron",       "Pron-chi",       "Pron-en",      "Pron-Clitic",   "Pron-Dem",
                                    "Pron-Indef", "Pron-Int",       "Pron-Int-Rel", "Pron-Loc",      "Pron-Pers",
                                    "Pron-Pl",    "Pron-Poss",      "Pron-Prep",    "Pron-Prep-Dem", "Pron-Prep-Pers",
                                    "Pron-Recip", "Pron-Recip-Gen", "Pron-Refl",    "Pron-Rel",      "Pron-se",
                                    "Pron-Std"}},
            {"Prop", 0x4000000, 1, {"Prop", "Prop-Abbr", "Prop-Adj", "Prop-Gen", "Prop-Std", "Prop-Sg"}},
            {"Punct",
             0x8000000,
             1,
             {"Punct", "Punct-Comma", "Punct-Close", "Punct-Line", "Punct-Open", "Punct-Quote", "Punct-Sent",
              "Punct-Header"}},
            {"V", 0x10000000, 1, {"V",
                                  "V-Cond",
                                  "V-Impr",
                                  "V-Impv",
                                  "V-Impv-SForm",
                                  "V-Inf",
                                  "V-Inf-Pron",
                                  "V-Inf-SForm",
                                  "V-Inf-be",
                                  "V-Izu",
                                  "V-Fin",
                                  "V-Fin-have",
                                  "V-Fut",
                                  "V-PaPart",
                                  "V-PaPart-Pl",
                                  "V-PaPart-Sg",
                                  "V-PaPart-SForm",
                                  "V-PaPart-be",
                                  "V-PaPart-have",
                                  "V-PaPast",
                                  "V-Past",
                                  "V-Past-Pl",
                                  "V-Past-Pl-be",
                                  "V-Past-Sg",
                                  "V-Past-Sg-be",
                                  "V-Past-SForm",
                                  "V-Past-have",
                                  "V-PastPart",
                                  "V-PrPart",
                                  "V-PrPart-be",
                                  "V-PrPart-have",
                                  "V-Pres",
                                  "V-Pres-3",
                                  "V-Pres-3-Sg",
                                  "V-Pres-3-Sg-have",
                                  "V-Pres-Pl",
                                  "V-Pres-Pl-be",
                                  "V-Pres-Sg",
                                  "V-Pres-Sg-be",
                                  "V-Pres-SForm",
                                  "V-Pres-have"}},
            {"Others", 0x20000000, 1, {"Cmpd-Part", "Emoji", "Guess", "Interj", "Url", "Unicode", "Markup"}},
        };
        // Numbers run upwards within a row: "Adj" becomes 0x10000 | 1 = 0x10001 and "Adj-Attr"
        // 0x10002, while "Det" starts at 12 and becomes 0x10000C.
        for (Group const& group : groups) {
            group_to_bit.emplace(group.name, group.bit);
            std::uint32_t number = group.first_number;
            for (char const* tag : group.tags) {
                // The OR acts as an addition as long as the number stays below 0x10000; a larger
                // one would spill into the group bits. Numbers start at 1 or higher, so no tag id
                // equals a bare group bit.
                std::uint32_t const id = group.bit | number++;
                // emplace keeps the first entry for a key. A tag listed twice would keep its first
                // id here, while id_to_tag would hold both ids for it.
                tag_to_id.emplace(tag, id);
                id_to_tag.emplace(id, tag);
            }
        }
    }
};

// Built on first use, so callers from other units' static initialisers are safe.
Tables const& tables()
{
    // The language runs this initialisation once even when several threads arrive together; the
    // others wait until the maps are complete.
    static Tables const instance;
    return instance;
}

// Builds the tables while the library loads; later calls only read them.
[[maybe_unused]] Tables const& load_time_tables = tables();

} // namespace

// 0 is free to mean "unknown" because every stored id contains a group bit.
std::uint32_t pos_table::id(std::string const& tag)
{
    auto const& map = tables().tag_to_id;
    auto const found = map.find(tag);
    return found == map.end() ? 0 : found->second;
}

// Needs the full id, not just the group part: 0x10001 gives "Adj", but the bare bit 0x10000 gives
// the empty text.
std::string pos_table::str(unsigned int const& id)
{
    auto const& map = tables().id_to_tag;
    auto const found = map.find(id);
    return found == map.end() ? std::string() : found->second;
}

// The lookup builds a std::string key from `tag`, so the pointer must refer to null-terminated
// text and must not be null.
bool pos_table::has(char const* tag)
{
    auto const& map = tables().tag_to_id;
    return map.find(tag) != map.end();
}

// "Adj" gives 0x10000 here but 0x10001 from id. "Others" gives 0x20000000 here although id knows
// no such tag.
std::uint32_t pos_table::get_root_pos_id(std::string const& group_name)
{
    auto const& map = tables().group_to_bit;
    auto const found = map.find(group_name);
    return found == map.end() ? 0 : found->second;
}

// Refers to the shared map itself, not a copy. It is an unordered map, so callers must not rely on
// the order in which tags appear.
pos_table::TagMap const& pos_table::data()
{
    return tables().tag_to_id;
}

} // namespace nox::language
