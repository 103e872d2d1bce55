#include "lookup/lookup_chain.hpp"

#include "foundation/fnv1a.hpp"
#include "lookup/lookup_interface.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

namespace nox::core {

WalkMemo::WalkMemo(std::size_t capacity) : shard_capacity_(capacity / std::tuple_size_v<decltype(shards_)>) {}

std::uint64_t WalkMemo::hash_of(std::string const& word)
{
    return fnv1a_folded(word.data(), word.size());
}

// The shard by the high bits, the slot by the low ones.
WalkMemo::Shard& WalkMemo::shard_of(std::uint64_t hash) const
{
    return shards_[(hash >> 60) % shards_.size()];
}

std::size_t WalkMemo::Shard::place(std::uint64_t hash, std::string const& word) const
{
    std::size_t const mask = slots.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
        Slot const& slot = slots[at];
        if (slot.node == nullptr || (slot.hash == hash && slot.node->word == word)) {
            return at;
        }
    }
}

void WalkMemo::Shard::grow()
{
    std::vector<Slot> old = std::move(slots);
    slots.assign(std::max<std::size_t>(64, 2 * old.size()), Slot());
    std::size_t const mask = slots.size() - 1;
    for (Slot const& entry : old) {
        if (entry.node != nullptr) {
            std::size_t at = static_cast<std::size_t>(entry.hash) & mask;
            while (slots[at].node != nullptr) {
                at = (at + 1) & mask;
            }
            slots[at] = entry;
        }
    }
}

KeptAnswers const* WalkMemo::find(std::string const& word) const
{
    std::uint64_t const hash = hash_of(word);
    Shard& shard = shard_of(hash);
    std::shared_lock lock(shard.mutex);
    if (shard.slots.empty()) {
        return nullptr;
    }
    Node const* const node = shard.slots[shard.place(hash, word)].node;
    return node == nullptr ? nullptr : &node->kept;
}

KeptAnswers const* WalkMemo::add(std::string const& word, std::vector<std::string> const& answer)
{
    std::uint64_t const hash = hash_of(word);
    Shard& shard = shard_of(hash);
    std::unique_lock lock(shard.mutex);
    if (!shard.slots.empty()) {
        if (Node const* const node = shard.slots[shard.place(hash, word)].node) {
            return &node->kept;
        }
    }
    if (shard.nodes.size() >= shard_capacity_) {
        return nullptr;
    }
    if (2 * (shard.nodes.size() + 1) > shard.slots.size()) {
        shard.grow();
    }
    Node& node = shard.nodes.emplace_back(word, answer);
    shard.slots[shard.place(hash, word)] = {hash, &node};
    return &node.kept;
}

LookupProxy::LookupProxy(std::shared_ptr<afst::LookupInterface> lookup, ILookupCache* cache,
                         std::shared_ptr<WalkMemo> memo)
    : lookup_(std::move(lookup)), cache_(cache), memo_(std::move(memo)), memo_owner_(memo_)
{}

LookupEntry* ILookup::entry(std::string const& word) const
{
    answered_.own = lookup(word);
    answered_.readings = Readings();
    answered_.read = false;
    return answered_.own.empty() ? nullptr : &answered_;
}

std::vector<std::string> const& LookupProxy::walk(std::string const& word, std::vector<std::string>& walked,
                                                  KeptAnswers const*& kept) const
{
    kept = nullptr;
    if (memo_ != nullptr) {
        if ((kept = memo_->find(word)) != nullptr) {
            return kept->answers;
        }
    }
    walked = lookup_->up(word);
    if (!suffix.empty()) {
        for (std::string& analysis : walked) {
            analysis += suffix;
        }
    }
    if (memo_ != nullptr) {
        if ((kept = memo_->add(word, walked)) != nullptr) {
            return kept->answers;
        }
    }
    return walked;
}

LookupEntry* LookupProxy::entry(std::string const& word) const
{
    if (LookupEntry* stored = cache_->entry(word)) {
        return stored;
    }
    if (unknown_.count(word) != 0) {
        return nullptr;
    }
    std::vector<std::string> walked;
    KeptAnswers const* kept = nullptr;
    std::vector<std::string> const& analyses = walk(word, walked, kept);
    if (analyses.empty()) {
        unknown_.insert(word);
        return nullptr;
    }
    // The memo lives with the links, longer than the document's cache.
    return kept != nullptr ? cache_->add_kept(word, *kept, memo_owner_) : cache_->add(word, analyses);
}

std::vector<std::string> LookupProxy::lookup(std::string const& word) const
{
    LookupEntry const* const stored = entry(word);
    return stored != nullptr ? stored->answers() : std::vector<std::string>();
}

std::vector<std::string> LookupProxy::lookup_no_cache(std::string const& word) const
{
    std::vector<std::string> walked;
    KeptAnswers const* kept = nullptr;
    std::vector<std::string> const& analyses = walk(word, walked, kept);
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
