/*
 * Checks a cache that maps a word to its list of analysis strings. A list goes in through add(),
 * directly or over the core interface, or through add_kept(), which refers to a list that another
 * object owns. The first list stored for a word stays, at one address, until clear() empties the
 * cache.
 */
#include "document/lookup_cache.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Results = nox::core::LookupResults;

TEST(LookupCache, FirstStoredListStaysUntilClear)
{
    nox::LookupCache cache;
    EXPECT_EQ(cache.lookup("word"), nullptr);
    cache.add("word", {"word+Nn-Std"});
    Results const* const stored = cache.lookup("word");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, (Results{"word+Nn-Std"}));

    cache.add("word", {"other+V"});
    EXPECT_EQ(cache.lookup("word"), stored); // no overwrite, no copy
    EXPECT_EQ(*cache.lookup("word"), (Results{"word+Nn-Std"}));

    EXPECT_EQ(cache.lookup("Word"), nullptr); // keys are compared byte for byte
    EXPECT_EQ(cache.lookup("word "), nullptr);

    cache.clear();
    EXPECT_EQ(cache.lookup("word"), nullptr);
    cache.add("word", {"other+V"});
    EXPECT_EQ(*cache.lookup("word"), (Results{"other+V"}));
    // An empty list counts as a stored answer: lookup() gives a pointer to it, while a word that
    // was never added gives null.
    cache.add("empty", {});
    ASSERT_NE(cache.lookup("empty"), nullptr);
    EXPECT_TRUE(cache.lookup("empty")->empty());
}

TEST(LookupCache, LinksOfADocumentShareOneCacheThroughTheInterface)
{
    auto const cache = std::make_shared<nox::LookupCache>();
    nox::core::ILookupCache& first_link = *cache;
    nox::core::ILookupCache& second_link = *cache;
    first_link.add("huis", {"huis+Nn"});
    second_link.add("huis", {"huis+V"});
    EXPECT_EQ(first_link.lookup("huis"), second_link.lookup("huis"));
    EXPECT_EQ(*second_link.lookup("huis"), (Results{"huis+Nn"}));
}

TEST(LookupCache, KeptListsAreHeldThroughTheirOwner)
{
    nox::LookupCache cache;
    std::weak_ptr<nox::core::KeptAnswers const> watch;
    {
        // The inner scope drops this last outside reference to the list. What keeps it alive
        // afterwards is the owner handed to add_kept(), so the weak pointer expires exactly when
        // clear() lets that owner go.
        auto const memo = std::make_shared<nox::core::KeptAnswers const>(Results{"dog+Nn"});
        watch = memo;
        nox::core::LookupEntry* const entry = cache.add_kept("dog", *memo, memo);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(&entry->answers(), &memo->answers) << "no copy";
        EXPECT_EQ(cache.add("dog", {"dog+V"}), entry) << "the first list stays";
        EXPECT_EQ(cache.add_kept("dog", *memo, memo), entry);
        EXPECT_EQ(cache.entry("dog"), entry);
    }
    ASSERT_FALSE(watch.expired()) << "the cache holds the owner while an entry keeps its list";
    EXPECT_EQ(*cache.lookup("dog"), (Results{"dog+Nn"}));
    cache.clear();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(cache.entry("dog"), nullptr);
}

} // namespace
