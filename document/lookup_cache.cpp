#include "document/lookup_cache.hpp"

#include <algorithm>

namespace nox {

core::LookupResults const* LookupCache::lookup(std::string const& text) const
{
    Node const* const node = index_.find(WordIndex<Node>::hash_of(text), text);
    return node == nullptr ? nullptr : &node->entry.answers();
}

core::LookupEntry* LookupCache::entry(std::string const& text)
{
    Node* const node = index_.find(WordIndex<Node>::hash_of(text), text);
    return node == nullptr ? nullptr : &node->entry;
}

core::LookupEntry& LookupCache::emplace(std::string const& text, bool& added)
{
    std::uint64_t const hash = WordIndex<Node>::hash_of(text);
    Node* node = index_.find(hash, text);
    added = node == nullptr;
    if (added) {
        node = &nodes_.emplace_back(text);
        index_.add(hash, node);
    }
    return node->entry;
}

core::LookupEntry* LookupCache::add(std::string const& text, core::LookupResults const& results)
{
    bool added = false;
    core::LookupEntry& entry = emplace(text, added);
    if (added) {
        entry.own = results;
    }
    return &entry;
}

core::LookupEntry* LookupCache::add_kept(std::string const& text, core::KeptAnswers const& kept,
                                         std::shared_ptr<void const> const& owner)
{
    bool added = false;
    core::LookupEntry& entry = emplace(text, added);
    if (added) {
        entry.kept = &kept;
        if (std::find(owners_.begin(), owners_.end(), owner) == owners_.end()) {
            owners_.push_back(owner);
        }
    }
    return &entry;
}

void LookupCache::clear()
{
    index_.clear();
    nodes_.clear();
    owners_.clear();
    readings_.clear();
    singles_.clear();
    last_single_ = nullptr;
    extended_.clear();
}

std::size_t LookupCache::AnswersHash::operator()(core::LookupResults const& answers) const
{
    std::size_t hash = answers.size();
    for (std::string const& answer : answers) {
        hash = hash * 31 + std::hash<std::string>{}(answer);
    }
    return hash;
}

Readings const* LookupCache::readings(core::LookupResults const& answers) const
{
    auto const found = readings_.find(answers);
    return found == readings_.end() ? nullptr : &found->second;
}

Readings const& LookupCache::single_reading(std::string const& pos, std::string const& stem)
{
    if (last_single_ != nullptr) {
        std::string const& last = last_single_->first;
        if (last.size() == pos.size() + 1 + stem.size() && last.compare(0, pos.size(), pos) == 0 &&
            last[pos.size()] == '\x1f' && last.compare(pos.size() + 1, stem.size(), stem) == 0) {
            return last_single_->second;
        }
    }
    key_.assign(pos).append(1, '\x1f').append(stem);
    auto found = singles_.find(key_);
    if (found == singles_.end()) {
        found = singles_.emplace(key_, Readings{MorphData(pos, stem, 1.0)}).first;
    }
    last_single_ = &*found;
    return found->second;
}

Readings const& LookupCache::with_reading(Readings const& list, std::string const& pos, std::string const& stem)
{
    void const* const identity = list.identity();
    key_.assign(reinterpret_cast<char const*>(&identity), sizeof identity).append(pos).append(1, '\x1f').append(stem);
    auto found = extended_.find(key_);
    if (found == extended_.end()) {
        Readings extended = list;
        extended.emplace_back(pos, stem, 1.0);
        found = extended_.try_emplace(key_, list, std::move(extended)).first;
    }
    return found->second.second;
}

void LookupCache::add_readings(core::LookupResults const& answers, Readings const& readings)
{
    readings_.try_emplace(answers, readings);
}

} // namespace nox
