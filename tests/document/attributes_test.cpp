/*
 * Pins down attribute lists and the concept attributes built on them. A list keeps its entries
 * sorted by key, and within a key in order of insertion, and refuses identical pairs. Concept
 * attributes pair an own list with an optional block that several holders can point to. The tests
 * follow entries as they move from own lists into such a block and check what the other holders
 * then see.
 */
#include "document/annotation.hpp"
#include "document/attributes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using nox::Attributes;
using nox::ConceptAttributes;
using nox::ConceptAttributeStoreType;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Walks the list in its own order and turns values into text, so comparing the result also checks
// the sorting.
Pairs pairs_of(Attributes const& attributes)
{
    Pairs result;
    for (auto const& entry : attributes) {
        result.emplace_back(entry.first, nox::to_string(entry.second));
    }
    return result;
}

// Builds through add, so the input order matters only among values of one key, and repeated pairs
// are dropped.
Attributes list_of(Pairs const& pairs)
{
    Attributes attributes;
    for (auto const& [key, value] : pairs) {
        attributes.add(key, value);
    }
    return attributes;
}

TEST(AttributeValues, TextOfEachValueKind)
{
    EXPECT_EQ(nox::to_string(boost::any(std::string("plain"))), "plain");
    // The second member is the text once it is filled; until then the first one, the raw format,
    // is used.
    EXPECT_EQ(nox::to_string(boost::any(nox::AttributeFormatValue{"{a}", ""})), "{a}");
    EXPECT_EQ(nox::to_string(boost::any(nox::AttributeFormatValue{"{a}", "Anna"})), "Anna");
    // Addresses are compared because failure is reported as a reference to one fixed object, which
    // a stored text of equal content would not be.
    EXPECT_EQ(&nox::to_string(boost::any(nox::AttributeFormatInvalidValue{})), &nox::invalid_cast);
    EXPECT_EQ(&nox::to_string(boost::any(42)), &nox::invalid_cast);
    boost::any mutable_value = std::string("mutable");
    EXPECT_EQ(nox::to_string(mutable_value), "mutable");
    EXPECT_EQ(&nox::raw_string(boost::any()), &nox::invalid_cast);
}

TEST(Attributes, SortedByKeyValuesInInsertionOrderNoDuplicates)
{
    Attributes attributes;
    EXPECT_TRUE(attributes.add("b", "1"));
    EXPECT_TRUE(attributes.add("a", "2"));
    EXPECT_TRUE(attributes.add("b", "3"));
    EXPECT_FALSE(attributes.add("a", "2"));
    EXPECT_EQ(pairs_of(attributes), (Pairs{{"a", "2"}, {"b", "1"}, {"b", "3"}}));
    EXPECT_EQ(attributes.get_attribute("b"), "1");
    EXPECT_EQ(attributes.get_attribute("c"), "");
    EXPECT_TRUE(attributes.has_attribute("a"));
    EXPECT_FALSE(attributes.has_attribute("ab"));
    // A formatted value whose text equals a present text counts as identical.
    EXPECT_FALSE(attributes.add({"b", boost::any(nox::AttributeFormatValue{"3", ""})}));
    // Byte-wise order: upper case before lower case, a prefix first.
    Attributes ordered = list_of({{"ab", "x"}, {"a", "x"}, {"B", "x"}});
    EXPECT_EQ(pairs_of(ordered), (Pairs{{"B", "x"}, {"a", "x"}, {"ab", "x"}}));
}

TEST(Attributes, AddListCountsTheAddedEntries)
{
    Attributes target = list_of({{"a", "1"}});
    Attributes const other = list_of({{"a", "1"}, {"a", "2"}, {"c", "3"}});
    EXPECT_EQ(target.add(other), 2u);
    EXPECT_EQ(pairs_of(target), (Pairs{{"a", "1"}, {"a", "2"}, {"c", "3"}}));
    EXPECT_EQ(target.add(target), 0u);
}

TEST(Attributes, FilteredRemoval)
{
    struct Case {
        std::string filter;
        Pairs left;
    };
    // A filter between two slashes is an expression that must match the whole value; other text is
    // compared literally. So /3.+/ spares 3, which has no further character, and a lone slash
    // removes nothing here. The value 1 under a stays in every case, since only the named key is
    // searched.
    std::vector<Case> const cases{
        {"/1|3/", {{"a", "1"}, {"c", "9"}}},
        {"1", {{"a", "1"}, {"b", "3"}, {"c", "9"}}},
        {"/", {{"a", "1"}, {"b", "1"}, {"b", "3"}, {"c", "9"}}},
        {"/[13]/", {{"a", "1"}, {"c", "9"}}}, // rule-language bracket expression
        {"/3.+/", {{"a", "1"}, {"b", "1"}, {"b", "3"}, {"c", "9"}}},
    };
    // The second round finds every expression in the cache.
    for (int round = 0; round < 2; ++round) {
        for (Case const& c : cases) {
            Attributes attributes = list_of({{"a", "1"}, {"b", "1"}, {"b", "3"}, {"c", "9"}});
            attributes.remove_attribute("b", c.filter);
            EXPECT_EQ(pairs_of(attributes), c.left) << c.filter;
        }
    }
    // A filter is a rule-language pattern: "[^3]" reads as "(?:^|3)", not
    // as a negated class (which a condition of match, a plain expression,
    // keeps).
    Attributes filtered = list_of({{"b", "1"}, {"b", "3"}});
    // Matched against the whole value, the alternation takes 3 and leaves 1. A negated class would
    // do the reverse, and a mere search would find ^ in both.
    filtered.remove_attribute("b", "/[^3]/");
    EXPECT_EQ(pairs_of(filtered), (Pairs{{"b", "1"}}));
    Attributes attributes = list_of({{"a", "1"}, {"b", "1"}, {"b", "3"}});
    attributes.remove_attributes("b");
    EXPECT_EQ(pairs_of(attributes), (Pairs{{"a", "1"}}));
    attributes.remove_key("absent");
    EXPECT_EQ(attributes.size(), 1u);
    EXPECT_ANY_THROW(attributes.remove_attribute("a", "/(/"));
    EXPECT_ANY_THROW(attributes.remove_attribute("a", "/(/")); // nothing cached
}

TEST(Attributes, LinearScans)
{
    Attributes attributes = list_of({{"a", "1"}, {"b", "2"}});
    EXPECT_TRUE(nox::has(attributes, "b"));
    EXPECT_FALSE(nox::has(attributes, "c"));
    EXPECT_EQ(nox::get_value(attributes, "b"), "2");
    EXPECT_EQ(nox::get_value(attributes, "c"), "");
}

TEST(ConceptAttributes, UnderscoreKeysStayOwnOtherKeysGoToTheSharedBlock)
{
    nox::SharedAttributes first;
    ConceptAttributes second;
    // Both holders now point to one block, so an entry added through first is read through second.
    second.shared = first.shared;

    EXPECT_TRUE(first.add("_private", "p"));
    EXPECT_TRUE(first.add("name", "Anna"));
    EXPECT_TRUE(first.add("own_key", "o", ConceptAttributeStoreType::own));
    EXPECT_EQ(pairs_of(first.own), (Pairs{{"_private", "p"}, {"own_key", "o"}}));
    EXPECT_EQ(pairs_of(*first.shared), (Pairs{{"name", "Anna"}}));
    EXPECT_EQ(second.get_attribute("name"), "Anna");
    EXPECT_FALSE(second.has_attribute("_private"));

    // Own values win over shared ones.
    second.add("name", "Bea", ConceptAttributeStoreType::own);
    EXPECT_EQ(second.get_attribute("name"), "Bea");

    // Filtered removal reaches the block, and so every holder.
    first.remove_attribute("name", "Anna");
    EXPECT_FALSE(first.has_attribute("name"));
    // The answer comes from second's own list, which a removal through first does not touch.
    EXPECT_EQ(second.get_attribute("name"), "Bea");

    // Without a block, a key that would otherwise be shared goes to the own list.
    ConceptAttributes plain;
    EXPECT_TRUE(plain.add("name", "x"));
    EXPECT_EQ(pairs_of(plain.own), (Pairs{{"name", "x"}}));
    EXPECT_EQ(plain.add(list_of({{"a", "1"}, {"name", "x"}})), 1u);
}

// Clearing empties the own list alone. Other concepts may hold the same block, so its entries must
// survive.
TEST(ConceptAttributes, ClearAttributesKeepsTheSharedBlock)
{
    nox::Concept concept_("Person", 0, 4);
    concept_.attributes.shared = std::make_shared<Attributes>(list_of({{"gender", "female"}}));
    concept_.add("canonical", "Anna", ConceptAttributeStoreType::own);
    concept_.clear_attributes();
    EXPECT_EQ(concept_.get_attribute("gender"), "female");
    EXPECT_FALSE(concept_.has_attribute("canonical"));
    concept_.add("x", "1", ConceptAttributeStoreType::own);
    concept_.remove_attributes("gender"); // own list only
    EXPECT_EQ(concept_.get_attribute("gender"), "female");
}

// Entries are moved, not copied: the source loses what the new block gains, and the key with a
// leading underscore stays behind.
TEST(ConceptAttributes, ShareFromAList)
{
    ConceptAttributes holder;
    Attributes other = list_of({{"_id", "1"}, {"a", "x"}, {"b", "y"}});
    holder.share_from_this(other);
    ASSERT_TRUE(holder.shared);
    EXPECT_EQ(pairs_of(*holder.shared), (Pairs{{"a", "x"}, {"b", "y"}}));
    EXPECT_EQ(pairs_of(other), (Pairs{{"_id", "1"}}));
}

// The predicate filters both of other's lists. Own a moves to the new block while own drop stays;
// s is carried over from the old block, and the shared drop is left there when other lets that
// block go.
TEST(ConceptAttributes, ShareFromAnotherConceptWithAPredicate)
{
    ConceptAttributes holder;
    holder.add("k", "0", ConceptAttributeStoreType::own);
    ConceptAttributes other;
    other.shared = std::make_shared<Attributes>(list_of({{"drop", "d"}, {"s", "1"}}));
    auto const old_block = other.shared;
    other.own = list_of({{"_p", "1"}, {"a", "2"}, {"drop", "3"}});

    holder.share_from_this(other, [](std::string const& key) { return key != "drop"; });
    EXPECT_EQ(other.shared, holder.shared);
    EXPECT_EQ(pairs_of(*holder.shared), (Pairs{{"a", "2"}, {"s", "1"}}));
    EXPECT_EQ(pairs_of(other.own), (Pairs{{"_p", "1"}, {"drop", "3"}}));
    EXPECT_EQ(other.get_attribute("s"), "1");
    EXPECT_FALSE(other.has_attribute("k")); // holder's own list is not shared
    EXPECT_EQ(old_block.use_count(), 1);    // the old block is left to its last holder

    ConceptAttributes third;
    // third has no block, so z lands in its own list and is moved from there into the block that
    // holder already has.
    third.add("z", "9");
    holder.share_from_this(third, ConceptAttributes::CAFT_None);
    EXPECT_EQ(pairs_of(*holder.shared), (Pairs{{"a", "2"}, {"s", "1"}, {"z", "9"}}));
    EXPECT_EQ(third.shared, holder.shared);
    // Sharing with a concept that already holds the block changes nothing.
    holder.share_from_this(third, ConceptAttributes::CAFT_None);
    EXPECT_EQ(holder.shared->size(), 3u);
}

TEST(ConceptAttributes, ShareUniqAddsOnlyKeysTheBlockLacks)
{
    ConceptAttributes holder;
    // The parameter is a non-const reference because the source is changed. Dereferencing the
    // temporary pointer gives an lvalue that lives to the end of the statement.
    holder.share_from_this(*std::make_unique<Attributes>(list_of({{"k", "0"}})));
    ConceptAttributes other;
    other.own = list_of({{"k", "1"}, {"k", "2"}, {"m", "5"}});
    // Key k is already in the block, so both its values are discarded rather than moved, yet
    // other's own list still ends up empty.
    holder.share_from_this_uniq(other);
    EXPECT_EQ(pairs_of(*holder.shared), (Pairs{{"k", "0"}, {"m", "5"}}));
    EXPECT_TRUE(other.own.empty());
    EXPECT_EQ(other.shared, holder.shared);
}

TEST(ConceptAttributes, MatchConditions)
{
    nox::Concept concept_("Thing", 0, 3);
    concept_.add("key", "abc", ConceptAttributeStoreType::own);
    concept_.attributes.shared = std::make_shared<Attributes>(list_of({{"key", "shared"}}));
    // The first character of a condition picks the comparison: a quote asks for exactly the text
    // after it, an equals sign for an expression that matches the whole value. The empty condition
    // fails. Own and shared values are both tried, so =sh.red succeeds although get_attribute
    // prefers own values.
    struct Case {
        std::string key;
        std::string condition;
        bool expected;
    };
    std::vector<Case> const cases{
        {"key", "\"abc", true},   {"key", "\"ab", false},    {"key", "=ab.*", true},    {"key", "=b.*", false},
        {"key", "=sh.red", true}, {"key", "\"shared", true}, {"other", "\"abc", false}, {"key", "", false},
    };
    for (int round = 0; round < 2; ++round) { // the second from the cache
        for (Case const& c : cases) {
            EXPECT_EQ(concept_.match({c.key, boost::any(c.condition)}), c.expected) << c.key << " " << c.condition;
        }
    }
    // A condition is a plain expression: "[^a]" is a negated class.
    nox::Concept letters("Thing", 0, 1);
    letters.add("key", "b", ConceptAttributeStoreType::own);
    EXPECT_TRUE(letters.match({"key", boost::any(std::string("=[^a]"))}));
    EXPECT_FALSE(letters.match({"key", boost::any(std::string("=[^b]"))}));
    // A broken expression throws on the repeat as well, so a failed compile must not leave a
    // usable cache entry.
    EXPECT_ANY_THROW(concept_.match({"key", boost::any(std::string("=("))}));
    EXPECT_ANY_THROW(concept_.match({"key", boost::any(std::string("=("))}));
}

} // namespace
