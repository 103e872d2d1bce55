#include "lookup/lookup_chain.hpp"

#include "lookup/lookup_interface.hpp"

#include <mutex>
#include <utility>

namespace nox::core {

WalkMemo::WalkMemo(std::size_t capacity) : shard_capacity_(capacity / std::tuple_size_v<decltype(shards_)>) {}

WalkMemo::Shard& WalkMemo::shard_of(std::string const& word) const
{
    return shards_[std::hash<std::string>{}(word) % shards_.size()];
}

bool WalkMemo::find(std::string const& word, std::vector<std::string>& answer) const
{
    Shard& shard = shard_of(word);
    std::shared_lock lock(shard.mutex);
    auto const found = shard.answers.find(word);
    if (found == shard.answers.end()) {
        return false;
    }
    answer = found->second;
    return true;
}

void WalkMemo::add(std::string const& word, std::vector<std::string> const& answer)
{
    Shard& shard = shard_of(word);
    std::unique_lock lock(shard.mutex);
    if (shard.answers.size() < shard_capacity_) {
        shard.answers.emplace(word, answer);
    }
}

LookupProxy::LookupProxy(std::shared_ptr<afst::LookupInterface> lookup, ILookupCache* cache,
                         std::shared_ptr<WalkMemo> memo)
    : lookup_(std::move(lookup)), cache_(cache), memo_(std::move(memo))
{}

std::vector<std::string> LookupProxy::walk(std::string const& word) const
{
    std::vector<std::string> analyses;
    if (memo_ != nullptr && memo_->find(word, analyses)) {
        return analyses;
    }
    analyses = lookup_->up(word);
    if (!suffix.empty()) {
        for (std::string& analysis : analyses) {
            analysis += suffix;
        }
    }
    if (memo_ != nullptr) {
        memo_->add(word, analyses);
    }
    return analyses;
}

std::vector<std::string> LookupProxy::lookup(std::string const& word) const
{
    if (LookupResults const* stored = cache_->lookup(word)) {
        return *stored;
    }
    if (unknown_.count(word) != 0) {
        return {};
    }
    std::vector<std::string> analyses = walk(word);
    if (analyses.empty()) {
        unknown_.insert(word);
    } else {
        cache_->add(word, analyses);
    }
    return analyses;
}

std::vector<std::string> LookupProxy::lookup_no_cache(std::string const& word) const
{
    return walk(word);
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
