/*
 * Exercises the links that stand between a document and its word lookups. A link appends its
 * suffix to the analyses, stores found answers in the document's cache and, where one is given,
 * uses a walk memo that several documents can share. A chain asks its links in order and stops at
 * the first answer. The table lookup counts how often it is reached, which is how the tests tell a
 * kept answer from a new walk. These counts run on through a test, so adding or moving a lookup
 * shifts the later expectations.
 */
#include "lookup/lookup_chain.hpp"

#include "document/lookup_cache.hpp"
#include "lookup/lookup_interface.hpp"
#include "lookup/word_lookup.hpp"
#include "support/lexicon_network.hpp"

#include <gtest/gtest.h>

#include <map>

using nox::core::LookupChain;
using nox::core::LookupProxy;
using Analyses = std::vector<std::string>;

namespace {

// Answers from a table and counts the calls.
class TableLookup : public nox::afst::LookupInterface {
public:
    explicit TableLookup(std::map<std::string, Analyses> table) : table_(std::move(table)) {}
    int type() const override { return 1; }
    Analyses up(std::string const& word) override
    {
        // Counted before the search, so a word missing from the table counts as a walk too.
        ++calls;
        auto const found = table_.find(word);
        return found == table_.end() ? Analyses() : found->second;
    }
    int calls = 0;

private:
    std::map<std::string, Analyses> table_;
};

// Owns the cache its links point to, so it has to outlive every use of them. Links made from one
// Document share that cache and are given no walk memo.
struct Document {
    nox::LookupCache cache;

    std::shared_ptr<LookupProxy> link(std::shared_ptr<TableLookup> const& lookup, std::string suffix = "")
    {
        auto proxy = std::make_shared<LookupProxy>(lookup, &cache);
        proxy->suffix = std::move(suffix);
        return proxy;
    }
};

} // namespace

TEST(LookupProxy, SuffixAndCache)
{
    Document document;
    auto const table = std::make_shared<TableLookup>(std::map<std::string, Analyses>{{"dogs", {"dog+Nn", "dog+V"}}});
    auto const proxy = document.link(table, "+Cap+X");

    EXPECT_EQ(proxy->lookup("dogs"), (Analyses{"dog+Nn+Cap+X", "dog+V+Cap+X"}));
    EXPECT_EQ(proxy->lookup("dogs"), (Analyses{"dog+Nn+Cap+X", "dog+V+Cap+X"}));
    EXPECT_EQ(table->calls, 1) << "the second lookup is answered by the cache";
    EXPECT_EQ(proxy->lookup("Dogs"), Analyses()) << "the word as asked, not folded";

    // The table has been reached twice by now, for "dogs" and for "Dogs". The first "cat" makes
    // three and the second adds nothing.
    EXPECT_EQ(proxy->lookup("cat"), Analyses());
    EXPECT_EQ(proxy->lookup("cat"), Analyses());
    EXPECT_EQ(table->calls, 3) << "a word without analyses is walked once by the link";
    EXPECT_EQ(document.cache.lookup("cat"), nullptr) << "and stored nowhere the other links read";
    EXPECT_EQ(document.link(table)->lookup("cat"), Analyses());
    EXPECT_EQ(table->calls, 4) << "another link walks for itself";

    EXPECT_EQ(document.link(table)->lookup_no_cache("dogs"), (Analyses{"dog+Nn", "dog+V"}));
    // The first document's cache already holds "dogs", so only a new one can show that nothing was
    // stored.
    Document fresh;
    auto const uncached = fresh.link(table);
    uncached->lookup_no_cache("dogs");
    EXPECT_EQ(fresh.cache.lookup("dogs"), nullptr) << "lookup_no_cache never fills the cache";
    // Nothing above fixes how many walks the uncached calls took, so the count is read here and
    // only the difference is checked.
    int const before = table->calls;
    EXPECT_EQ(uncached->lookup("dogs"), (Analyses{"dog+Nn", "dog+V"}));
    EXPECT_EQ(table->calls, before + 1);
}

TEST(LookupProxy, TheWalkMemoServesEveryDocument)
{
    auto const table = std::make_shared<TableLookup>(std::map<std::string, Analyses>{{"dogs", {"dog+Nn"}}});
    auto const memo = std::make_shared<nox::core::WalkMemo>();
    Document first;
    Document second;
    auto const one = std::make_shared<LookupProxy>(table, &first.cache, memo);
    auto const other = std::make_shared<LookupProxy>(table, &second.cache, memo);
    // A memo belongs to one network and one suffix, so links sharing it need the same suffix, set
    // before the first lookup.
    one->suffix = other->suffix = "+X";

    EXPECT_EQ(one->lookup("dogs"), Analyses{"dog+Nn+X"});
    EXPECT_EQ(one->lookup("cat"), Analyses());
    EXPECT_EQ(table->calls, 2);
    EXPECT_EQ(other->lookup("dogs"), Analyses{"dog+Nn+X"}) << "another document's link reads the memo";
    EXPECT_EQ(other->lookup("cat"), Analyses()) << "empty answers are kept too";
    EXPECT_EQ(other->lookup_no_cache("dogs"), Analyses{"dog+Nn+X"});
    EXPECT_EQ(table->calls, 2);
    // The cache is asked with a hash made from the word and the memo's key. Hashing with another
    // memo's key would look for another link's entry.
    EXPECT_NE(second.cache.entry("dogs", nox::core::ILookupCache::hash_of("dogs", memo->cache_key())), nullptr)
        << "each document still fills its own cache";

    // A full memo keeps what it has and walks the rest every time.
    auto const small = std::make_shared<nox::core::WalkMemo>(0);
    auto const bounded = std::make_shared<LookupProxy>(table, &first.cache, small);
    bounded->lookup_no_cache("dogs");
    bounded->lookup_no_cache("dogs");
    // Both calls walk, taking the count from 2 to 4, since a memo made with size 0 keeps no word.
    EXPECT_EQ(table->calls, 4);
    EXPECT_EQ(small->find("dogs"), nullptr);
}

TEST(LookupChain, FirstAnswerAndTheSharedCache)
{
    Document document;
    auto const a = std::make_shared<TableLookup>(std::map<std::string, Analyses>{{"x", {"x+A"}}});
    auto const b = std::make_shared<TableLookup>(std::map<std::string, Analyses>{{"x", {"x+B"}}, {"y", {"y+B"}}});
    auto const c = std::make_shared<TableLookup>(std::map<std::string, Analyses>{{"z", {"z+C"}}});
    // Only the second link adds a suffix, so an answer shows who gave it: "y" misses in a and
    // comes back from b as "y+B" plus "+b".
    LookupChain const chain = {document.link(a), document.link(b, "+b")};
    LookupChain const named = {document.link(c)};

    EXPECT_EQ(nox::core::lookup_chain({}, "x"), Analyses());
    EXPECT_EQ(nox::core::lookup_chain(chain, "x"), Analyses{"x+A"});
    EXPECT_EQ(b->calls, 0) << "links after the first answer are not asked";
    EXPECT_EQ(nox::core::lookup_chain(chain, "y"), Analyses{"y+B+b"});
    // One cache, but each link reads only what it stored: the cache never
    // changes an answer (a guesser's guess is not the lexicon's).
    EXPECT_EQ(chain[0]->lookup("y"), Analyses()) << "a link does not answer what another link stored";
    EXPECT_EQ(chain[0]->entry("y"), nullptr);
    EXPECT_EQ(nox::core::lookup_chain(named, "y"), Analyses()) << "nor does another chain";
    // c is walked for "y" even though b's answer for the same word already lies in the shared
    // cache.
    EXPECT_EQ(c->calls, 1);
    EXPECT_EQ(nox::core::lookup_chain(chain, "y"), Analyses{"y+B+b"});
    EXPECT_EQ(b->calls, 1) << "the link that stored it reads it";
    EXPECT_EQ(nox::core::lookup_chain(chain, "q"), Analyses());

    EXPECT_EQ(nox::core::lookup_chain_no_cache(named, "y"), Analyses());
    EXPECT_EQ(nox::core::lookup_chain_no_cache(chain, "y"), Analyses{"y+B+b"});
}

TEST(LookupProxy, LinksKeepTheirWordsApartInTheDocumentsCache)
{
    // A guesser answers a name the lexicon does not know; the lexicon asked
    // for it later still knows nothing, however often. Links walking with
    // one memo (one network, one suffix) share their entries.
    Document document;
    auto const lexicon = std::make_shared<TableLookup>(std::map<std::string, Analyses>{{"fell", {"fall+V-Past"}}});
    auto const guesser =
        std::make_shared<TableLookup>(std::map<std::string, Analyses>{{"Gomorrah", {"gomorrah+Nn-Sg"}}});
    auto const lexicon_memo = std::make_shared<nox::core::WalkMemo>();
    auto const guesser_memo = std::make_shared<nox::core::WalkMemo>();
    auto const word_link = std::make_shared<LookupProxy>(lexicon, &document.cache, lexicon_memo);
    auto const guess_link = std::make_shared<LookupProxy>(guesser, &document.cache, guesser_memo);
    // The first round asks the lexicon while the cache is empty, the second after the guess has
    // been stored there. Only the second would expose a link that reads the other's entry.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(word_link->lookup("Gomorrah"), Analyses());
        EXPECT_EQ(word_link->entry("Gomorrah"), nullptr);
        EXPECT_EQ(guess_link->lookup("Gomorrah"), Analyses{"gomorrah+Nn-Sg"});
    }
    // The same check the other way round: the guesser's empty answer must not hide the word from
    // the lexicon asked after it.
    EXPECT_EQ(guess_link->lookup("fell"), Analyses());
    EXPECT_EQ(word_link->lookup("fell"), Analyses{"fall+V-Past"});

    auto const same_network = std::make_shared<LookupProxy>(lexicon, &document.cache, lexicon_memo);
    // Compares pointers, not texts: the new link has looked nothing up, yet finds the very entry
    // word_link stored, because both use lexicon_memo.
    EXPECT_EQ(same_network->entry("fell"), word_link->entry("fell"));
    EXPECT_NE(lexicon_memo->cache_key(), guesser_memo->cache_key());
}

TEST(LookupChain, OverALexiconNetwork)
{
    nox::LookupCache cache;
    auto const network = velmor_test::loaded_lexicon({{"walked", "walk+V+Past"}, {"dogs", "dog+Nn+Pl"}});
    auto proxy = std::make_shared<LookupProxy>(std::make_shared<nox::afst::WordLookup>(network, nullptr), &cache);
    proxy->suffix = "+Lex";
    LookupChain const chain = {proxy};
    EXPECT_EQ(nox::core::lookup_chain(chain, "walked"), Analyses{"walk+V+Past+Lex"});
    // The stored entry holds the analyses with the suffix already appended, so reading it needs no
    // further step.
    nox::core::LookupEntry const* const walked = proxy->entry("walked");
    ASSERT_NE(walked, nullptr);
    EXPECT_EQ(walked->answers(), Analyses{"walk+V+Past+Lex"});
    EXPECT_EQ(proxy->entry("walked"), walked) << "kept in the cache";
    // "walk" is only the beginning of the entry "walked", and a word has to match an entry to its
    // end.
    EXPECT_EQ(nox::core::lookup_chain(chain, "walk"), Analyses());
}
