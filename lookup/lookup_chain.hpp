#pragma once
// The links of a document's lookup chains and the walks over a chain. Each
// link wraps one word lookup over a language's shared network and shares the
// document's lookup cache with every other link of the document.

#include "document/lookup_cache.hpp"
#include "foundation/word_index.hpp"

#include <map>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace nox::afst {
class LookupInterface;
} // namespace nox::afst

namespace nox::core {

// The answers of the walks over one network, shared by the links of every
// document and thread: a network never changes once loaded, so a word is
// walked once per language rather than once per document. Bounded: once full
// it keeps what it has and adds nothing.
class WalkMemo {
public:
    explicit WalkMemo(std::size_t capacity = std::size_t{1} << 16);

    // The stored answer of `word` (possibly empty), or null when the word
    // was not stored. Stored answers never change or go while the memo
    // lives, so the pointer stays valid without the lock; the readings made
    // of an answer are kept with it.
    KeptAnswers const* find(std::string const& word) const;
    // The same for a word whose ILookupCache::hash_of is `hash`.
    KeptAnswers const* find(std::string const& word, std::uint64_t hash) const;
    // Stores the answer for a word whose ILookupCache::hash_of is `hash`,
    // unless the word has one or the memo is full; answers the stored one,
    // or null when full.
    KeptAnswers const* add(std::string const& word, std::uint64_t hash, std::vector<std::string> const& answer);

    // The key under which the links walking with this memo keep their
    // words in a document's lookup cache (ILookupCache::hash_of): they
    // answer alike, so they share their entries; no other memo or link of
    // the process has it.
    std::uint64_t cache_key() const { return cache_key_; }

private:
    struct Node {
        Node(std::string text, LookupResults const& answer) : word(std::move(text)), kept(answer) {}

        std::string const word;
        KeptAnswers kept;
    };
    struct Shard {
        mutable std::shared_mutex mutex;
        WordIndex<Node const> index;
        std::deque<Node> nodes; // never move
    };
    Shard& shard_of(std::uint64_t hash) const;

    std::size_t shard_capacity_;
    std::uint64_t const cache_key_;
    mutable std::array<Shard, 16> shards_;
};

class ILookup {
public:
    // The word's analyses, through the document's lookup cache.
    virtual std::vector<std::string> lookup(std::string const& word) const = 0;
    // The same, neither reading nor filling the cache.
    virtual std::vector<std::string> lookup_no_cache(std::string const& word) const = 0;
    // The word's analyses as the document's cache stores them, where the
    // readings made of them are kept too; null when there are none. A link
    // without a cache answers in an entry of its own that its next answer
    // replaces.
    virtual LookupEntry* entry(std::string const& word) const;
    virtual ~ILookup() = default;

    // Appended to every analysis the link returns ("+Tag+Tag" or empty); set
    // by the chain builder right after construction.
    std::string suffix;

private:
    mutable LookupEntry answered_;
};

using LookupChain = std::vector<std::shared_ptr<ILookup>>;
// The lookup chains of a language by name ("abbrev", "initial", ...).
using NamedLookupChains = std::map<std::string, LookupChain>;

// A link over one word lookup. The document owns the cache and the chains
// holding the proxy, so the proxy only points at the cache.
class LookupProxy : public ILookup {
public:
    // `memo`, when given, keeps the walk answers for every document.
    LookupProxy(std::shared_ptr<afst::LookupInterface> lookup, ILookupCache* cache,
                std::shared_ptr<WalkMemo> memo = nullptr);

    // A stored list is returned without walking the network; a non-empty
    // answer of the word lookup (suffix added) is stored under the word and
    // the link's key (its memo's, else one of its own), an empty one is not.
    // So the link reads only lists that it, or a link walking with the same
    // memo, stored. A word this link's walk found nothing for is
    // remembered by the link, which then answers it without walking again
    // (the network never changes under a document).
    std::vector<std::string> lookup(std::string const& word) const override;
    std::vector<std::string> lookup_no_cache(std::string const& word) const override;
    LookupEntry* entry(std::string const& word) const override;

private:
    // The memo's answer (in `kept`) when it has or takes one, else the
    // network's, walked into `walked`.
    std::vector<std::string> const& walk(std::string const& word, std::uint64_t hash, std::vector<std::string>& walked,
                                         KeptAnswers const*& kept) const;

    std::shared_ptr<afst::LookupInterface> lookup_;
    ILookupCache* cache_;
    std::shared_ptr<WalkMemo> memo_;
    std::shared_ptr<void const> memo_owner_; // the memo, as the cache holds it
    std::uint64_t cache_key_;                // see WalkMemo::cache_key
    struct UnknownHash {
        std::size_t operator()(std::string const& word) const { return ILookupCache::hash_of(word); }
    };
    mutable std::unordered_set<std::string, UnknownHash> unknown_;
};

// The first non-empty answer of the links in order; empty when none answers.
std::vector<std::string> lookup_chain(LookupChain const& chain, std::string const& word);
std::vector<std::string> lookup_chain_no_cache(LookupChain const& chain, std::string const& word);

} // namespace nox::core
