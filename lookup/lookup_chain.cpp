/*
 * Answers word look-ups through three layers: the document's cache, a link's own set of words
 * without an answer, and a memo shared across documents, with the network walked only when none of
 * them has the word. A link hashes the word once and passes the hash down. Answers from the memo
 * are added to the document's cache together with an owner that keeps the memo alive. A chain asks
 * its links in order and stops at the first that finds something.
 */
#include "lookup/lookup_chain.hpp"

#include "lookup/lookup_interface.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace nox::core {

namespace {

// A cache key no memo or link had before: distinct numbers spread over all
// 64 bits (an odd multiplier is one to one), never 0.
std::uint64_t new_cache_key()
{
    static std::atomic<std::uint64_t> next{1};
    // Relaxed order is enough, as only the distinctness of the numbers matters and no other data
    // is published through the counter.
    return next.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull;
}

} // namespace

// The capacity is split evenly: the default 65536 over 16 shards gives 4096 words each. One shard
// can therefore be full while others still take words, and a capacity below 16 stores nothing.
WalkMemo::WalkMemo(std::size_t capacity)
    : shard_capacity_(capacity / std::tuple_size_v<decltype(shards_)>), cache_key_(new_cache_key())
{}

// The shard by the high bits of the hash; its index takes the low ones.
WalkMemo::Shard& WalkMemo::shard_of(std::uint64_t hash) const
{
    // The top four bits give 0 to 15, one value per shard; the remainder keeps the index in range
    // for a smaller array.
    return shards_[(hash >> 60) % shards_.size()];
}

KeptAnswers const* WalkMemo::find(std::string const& word) const
{
    return find(word, ILookupCache::hash_of(word));
}

KeptAnswers const* WalkMemo::find(std::string const& word, std::uint64_t hash) const
{
    Shard& shard = shard_of(hash);
    std::shared_lock lock(shard.mutex);
    Node const* const node = shard.index.find(hash, word);
    return node == nullptr ? nullptr : &node->kept;
}

KeptAnswers const* WalkMemo::add(std::string const& word, std::uint64_t hash, std::vector<std::string> const& answer)
{
    Shard& shard = shard_of(hash);
    std::unique_lock lock(shard.mutex);
    // Looked up again under the exclusive lock: two threads may both have missed the word and
    // walked it, and the later one must get the stored node, not add a second.
    if (Node const* const node = shard.index.find(hash, word)) {
        return &node->kept;
    }
    if (shard.nodes.size() >= shard_capacity_) {
        return nullptr;
    }
    Node const& node = shard.nodes.emplace_back(word, answer);
    // The index keeps a pointer to the node, which stays valid because appending to a deque does
    // not move its elements.
    shard.index.add(hash, &node);
    return &node.kept;
}

// The initialisers of memo_owner_ and cache_key_ read memo_, so memo_ must stay declared ahead of
// both.
LookupProxy::LookupProxy(std::shared_ptr<afst::LookupInterface> lookup, ILookupCache* cache,
                         std::shared_ptr<WalkMemo> memo)
    : lookup_(std::move(lookup)), cache_(cache), memo_(std::move(memo)), memo_owner_(memo_),
      cache_key_(memo_ != nullptr ? memo_->cache_key() : new_cache_key())
{}

LookupEntry* ILookup::entry(std::string const& word) const
{
    answered_.own = lookup(word);
    // Readings made for the previous word must not survive into this answer.
    answered_.readings = Readings();
    answered_.read = false;
    return answered_.own.empty() ? nullptr : &answered_;
}

// The returned reference points into the memo's node when `kept` is set, else at the caller's
// `walked`, which must outlive its use.
std::vector<std::string> const& LookupProxy::walk(std::string const& word, std::uint64_t hash,
                                                  std::vector<std::string>& walked, KeptAnswers const*& kept) const
{
    kept = nullptr;
    if (memo_ != nullptr) {
        if ((kept = memo_->find(word, hash)) != nullptr) {
            return kept->answers;
        }
    }
    walked = lookup_->up(word);
    // The suffix is added before the memo stores the answer, so links sharing a memo must have the
    // same suffix.
    if (!suffix.empty()) {
        for (std::string& analysis : walked) {
            analysis += suffix;
        }
    }
    if (memo_ != nullptr) {
        if ((kept = memo_->add(word, hash, walked)) != nullptr) {
            return kept->answers;
        }
    }
    return walked;
}

LookupEntry* LookupProxy::entry(std::string const& word) const
{
    // Hashed once for the cache, the memo and the entry added.
    std::uint64_t const hash = ILookupCache::hash_of(word);
    // Links with different keys get different cache hashes for the same word and so do not take
    // each other's answers.
    std::uint64_t const keyed = hash ^ cache_key_; // ILookupCache::hash_of(word, cache_key_)
    if (LookupEntry* stored = cache_->entry(word, keyed)) {
        return stored;
    }
    if (unknown_.count(word) != 0) {
        return nullptr;
    }
    std::vector<std::string> walked;
    KeptAnswers const* kept = nullptr;
    std::vector<std::string> const& analyses = walk(word, hash, walked, kept);
    if (analyses.empty()) {
        // The cache gets no empty answers, so this set is what spares a repeated walk. It has no
        // lock: one link must not serve two threads at once.
        unknown_.insert(word);
        return nullptr;
    }
    // The memo lives with the links, longer than the document's cache.
    return kept != nullptr ? cache_->add_kept(word, keyed, *kept, memo_owner_) : cache_->add(word, keyed, analyses);
}

std::vector<std::string> LookupProxy::lookup(std::string const& word) const
{
    LookupEntry const* const stored = entry(word);
    return stored != nullptr ? stored->answers() : std::vector<std::string>();
}

// Passes by the document's cache and the set of unknown words, but still reads and fills the
// shared memo.
std::vector<std::string> LookupProxy::lookup_no_cache(std::string const& word) const
{
    std::vector<std::string> walked;
    KeptAnswers const* kept = nullptr;
    std::vector<std::string> const& analyses = walk(word, ILookupCache::hash_of(word), walked, kept);
    // Equal addresses mean the answer is the local list, which can be moved out; an answer held by
    // the memo has to be copied.
    if (&analyses == &walked) {
        return walked;
    }
    return analyses;
}

std::vector<std::string> lookup_chain(LookupChain const& chain, std::string const& word)
{
    for (auto const& link : chain) {
        std::vector<std::string> analyses = link->lookup(word);
        if (!analyses.empty()) {
            return analyses;
        }
    }
    return {};
}

std::vector<std::string> lookup_chain_no_cache(LookupChain const& chain, std::string const& word)
{
    for (auto const& link : chain) {
        std::vector<std::string> analyses = link->lookup_no_cache(word);
        if (!analyses.empty()) {
            return analyses;
        }
    }
    return {};
}

} // namespace nox::core
