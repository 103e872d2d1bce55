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

} // namespace
