/*
 * Remembers lookup answers per text, and the readings built from them, until clear() drops
 * everything. Texts go through index_, which finds a node in nodes_ by hash and text; an entry
 * holds its own results or points to kept ones whose owner is held in owners_. Readings are cached
 * apart: by whole answer list, by single pos and stem, and by a list extended with one more
 * reading.
 */
#include "document/lookup_cache.hpp"

#include <algorithm>

namespace nox {

// Null means the text was never added; a text cached with no answers still gives a pointer, to an
// empty list.
core::LookupResults const* LookupCache::lookup(std::string const& text) const
{
    Node const* const node = index_.find(hash_of(text), text);
    return node == nullptr ? nullptr : &node->entry.answers();
}

core::LookupEntry* LookupCache::entry(std::string const& text)
{
    return entry(text, hash_of(text));
}

// `hash` must equal hash_of(text), as the overloads without a hash compute it; otherwise entries
// added one way are not found the other way.
core::LookupEntry* LookupCache::entry(std::string const& text, std::uint64_t hash)
{
    Node* const node = index_.find(hash, text);
    return node == nullptr ? nullptr : &node->entry;
}

core::LookupEntry& LookupCache::emplace(std::string const& text, std::uint64_t hash, bool& added)
{
    Node* node = index_.find(hash, text);
    added = node == nullptr;
    if (added) {
        // index_ keeps the node's address, so nodes_ must not move its elements as it grows.
        node = &nodes_.emplace_back(text);
        index_.add(hash, node);
    }
    return node->entry;
}

core::LookupEntry* LookupCache::add(std::string const& text, core::LookupResults const& results)
{
    return add(text, hash_of(text), results);
}

core::LookupEntry* LookupCache::add(std::string const& text, std::uint64_t hash, core::LookupResults const& results)
{
    bool added = false;
    core::LookupEntry& entry = emplace(text, hash, added);
    // A text already present keeps its first answers, and `results` is ignored.
    if (added) {
        entry.own = results;
    }
    return &entry;
}

core::LookupEntry* LookupCache::add_kept(std::string const& text, core::KeptAnswers const& kept,
                                         std::shared_ptr<void const> const& owner)
{
    return add_kept(text, hash_of(text), kept, owner);
}

core::LookupEntry* LookupCache::add_kept(std::string const& text, std::uint64_t hash, core::KeptAnswers const& kept,
                                         std::shared_ptr<void const> const& owner)
{
    bool added = false;
    core::LookupEntry& entry = emplace(text, hash, added);
    if (added) {
        // Only the address is stored, so the owner is held below to keep the answers alive; each
        // distinct owner is held once.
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
    recent_singles_.fill(nullptr);
    extended_.clear();
}

std::size_t LookupCache::AnswersHash::operator()(core::LookupResults const& answers) const
{
    // Order counts: two answers hashing to 5 and 7 give 2, then 67, then 2084.
    std::size_t hash = answers.size();
    for (std::string const& answer : answers) {
        hash = hash * 31 + hash_of(answer);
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
    std::size_t const size = pos.size() + 1 + stem.size();
    // Slots fill from the front, so the first null ends the search.
    for (std::size_t at = 0; at < recent_singles_.size() && recent_singles_[at] != nullptr; ++at) {
        std::string const& key = recent_singles_[at]->first;
        // Compares in place without building a key: for pos "NN" and stem "run" the size is 6 and
        // the separator stands at index 2.
        if (key.size() == size && key[pos.size()] == '\x1f' &&
            std::char_traits<char>::compare(key.data(), pos.data(), pos.size()) == 0 &&
            std::char_traits<char>::compare(key.data() + pos.size() + 1, stem.data(), stem.size()) == 0) {
            auto const* const entry = recent_singles_[at];
            // The latest first.
            std::move_backward(recent_singles_.begin(), recent_singles_.begin() + static_cast<std::ptrdiff_t>(at),
                               recent_singles_.begin() + static_cast<std::ptrdiff_t>(at) + 1);
            recent_singles_[0] = entry;
            return entry->second;
        }
    }
    key_.assign(pos).append(1, '\x1f').append(stem);
    auto found = singles_.find(key_);
    if (found == singles_.end()) {
        found = singles_.emplace(key_, Readings{MorphData(pos, stem, 1.0)}).first;
    }
    // The oldest slot drops out, but its reading stays in singles_.
    std::move_backward(recent_singles_.begin(), recent_singles_.end() - 1, recent_singles_.end());
    recent_singles_[0] = &*found;
    return found->second;
}

Readings const& LookupCache::with_reading(Readings const& list, std::string const& pos, std::string const& stem)
{
    // The key starts with the bytes of the list's identity, not its contents, so equal lists with
    // different identities get separate entries.
    void const* const identity = list.identity();
    key_.assign(reinterpret_cast<char const*>(&identity), sizeof identity).append(pos).append(1, '\x1f').append(stem);
    auto found = extended_.find(key_);
    if (found == extended_.end()) {
        // The reading is appended to a copy, leaving the caller's list as it was.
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
