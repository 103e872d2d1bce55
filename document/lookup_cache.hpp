#pragma once
// The per-document cache of word lookups: the word exactly as asked (no case
// folding, no trimming) to the analysis list first stored for it. Every link
// of every lookup chain of one document consults the same cache, so a word
// that occurs many times is looked up in the networks once. Each link keeps
// its words apart from the other links' (see ILookupCache::hash_of): links
// answer differently (a guesser's guess is not the lexicon's answer), and a
// cache must never change what a link answers.

#include "document/readings.hpp"
#include "foundation/word_hash.hpp"
#include "foundation/word_index.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nox::core {

using LookupResults = std::vector<std::string>;

// Readings set once and then read without a lock, by any thread. Threads
// keep copies of their own, one per slot of threads: the copies' reference
// counts and list heads are written by every token given them, so one copy
// for all threads would bounce its cache line between cores at every token.
// In each slot the first set wins and later sets change nothing.
class ReadingsOnce {
public:
    static constexpr std::size_t slots = 8;

    ReadingsOnce() = default;
    ReadingsOnce(ReadingsOnce const&) = delete;
    ReadingsOnce& operator=(ReadingsOnce const&) = delete;

    // The readings this thread's slot holds, else null.
    Readings const* get() const
    {
        std::size_t const at = slot();
        return states_[at].load(std::memory_order_acquire) == set_ ? &readings_[at] : nullptr;
    }
    void set(Readings const& readings)
    {
        std::size_t const at = slot();
        std::uint8_t expected = empty_;
        if (states_[at].compare_exchange_strong(expected, setting_, std::memory_order_acquire)) {
            readings_[at] = readings;
            states_[at].store(set_, std::memory_order_release);
        }
    }

private:
    static constexpr std::uint8_t empty_ = 0;
    static constexpr std::uint8_t setting_ = 1;
    static constexpr std::uint8_t set_ = 2;

    // The calling thread's slot: threads take the slots in turn.
    static std::size_t slot()
    {
        static std::atomic<std::size_t> next{0};
        thread_local std::size_t const mine = next.fetch_add(1, std::memory_order_relaxed) % slots;
        return mine;
    }

    std::array<std::atomic<std::uint8_t>, slots> states_{};
    std::array<Readings, slots> readings_;
};

// A list kept for longer than a document (a walk memo's, for every document
// of a language), with the readings made of it once, shared by every
// document.
struct KeptAnswers {
    explicit KeptAnswers(LookupResults list) : answers(std::move(list)) {}

    LookupResults const answers;
    mutable ReadingsOnce readings;
};

// A word's stored list, and the readings made from it once a token was given
// them (left empty when the list's readings cannot be shared).
struct LookupEntry {
    // The list: its own copy, or one kept elsewhere for longer than the
    // cache.
    LookupResults const& answers() const { return kept != nullptr ? kept->answers : own; }

    LookupResults own;
    KeptAnswers const* kept = nullptr;
    Readings readings;
    bool read = false; // `readings` hold the readings of the list
};

class ILookupCache {
public:
    // The hash the calls with a hash take: a caller that asks several
    // stores for one word (a link asks its cache and then a walk memo) hashes
    // it once. The stores index their words by WordIndex::hash_of: both
    // are word_hash, and must stay the same (a hash of another kind would
    // not be refused, only never found).
    static std::uint64_t hash_of(std::string_view text) { return word_hash(text); }
    // The hash under which a link with the key `link` keeps the text: links
    // with different keys never find each other's entries of a text (their
    // hashes differ, and an entry is found only under its own hash). A
    // link's key is any number its answers alone have (see
    // LookupProxy); 0 keys the texts the calls without a hash store.
    static std::uint64_t hash_of(std::string_view text, std::uint64_t link) { return word_hash(text) ^ link; }

    // The stored list for the text, or null.
    virtual LookupResults const* lookup(std::string const& text) const = 0;
    // The stored entry for the text, or null.
    virtual LookupEntry* entry(std::string const& text) = 0;
    // The same for a text whose hash_of is `hash`.
    virtual LookupEntry* entry(std::string const& text, std::uint64_t hash) = 0;
    // Stores the list unless the text already has one (the first stays);
    // answers the stored entry.
    virtual LookupEntry* add(std::string const& text, LookupResults const& results) = 0;
    // The same for a text whose hash_of is `hash`.
    virtual LookupEntry* add(std::string const& text, std::uint64_t hash, LookupResults const& results) = 0;
    // The same without a copy: `kept` lives as long as `owner`, which the
    // cache then holds.
    virtual LookupEntry* add_kept(std::string const& text, KeptAnswers const& kept,
                                  std::shared_ptr<void const> const& owner) = 0;
    // The same for a text whose hash_of is `hash`.
    virtual LookupEntry* add_kept(std::string const& text, std::uint64_t hash, KeptAnswers const& kept,
                                  std::shared_ptr<void const> const& owner) = 0;
    // Forgets every entry.
    virtual void clear() = 0;
    virtual ~ILookupCache() = default;
};

} // namespace nox::core

namespace nox {

class LookupCache : public core::ILookupCache {
public:
    LookupCache() = default;
    // Not copied: the last single reading answered points into the cache.
    LookupCache(LookupCache const&) = delete;
    LookupCache& operator=(LookupCache const&) = delete;

    // A pointer into the cache, valid until the next clear() or the cache's
    // destruction.
    core::LookupResults const* lookup(std::string const& text) const override;
    core::LookupEntry* entry(std::string const& text) override;
    core::LookupEntry* entry(std::string const& text, std::uint64_t hash) override;
    core::LookupEntry* add(std::string const& text, core::LookupResults const& results) override;
    core::LookupEntry* add(std::string const& text, std::uint64_t hash, core::LookupResults const& results) override;
    core::LookupEntry* add_kept(std::string const& text, core::KeptAnswers const& kept,
                                std::shared_ptr<void const> const& owner) override;
    core::LookupEntry* add_kept(std::string const& text, std::uint64_t hash, core::KeptAnswers const& kept,
                                std::shared_ptr<void const> const& owner) override;
    // Forgets the readings made too.
    void clear() override;

    // The readings made from an answer list, shared by every token of the
    // document given the same list; null when none were made yet.
    Readings const* readings(core::LookupResults const& answers) const;
    void add_readings(core::LookupResults const& answers, Readings const& readings);
    // The one reading (pos, stem, weight 1) shared the same way.
    Readings const& single_reading(std::string const& pos, std::string const& stem);
    // A shared list with that reading added at its end, made once per list,
    // pos and stem and shared the same way (a name that also has readings
    // of its own gets "Prop-Std" at every occurrence).
    Readings const& with_reading(Readings const& list, std::string const& pos, std::string const& stem);

private:
    struct AnswersHash {
        std::size_t operator()(core::LookupResults const& answers) const;
    };

    // The entries by word: nodes that never move (a pointer to an entry
    // stays valid until clear()), indexed by an open-addressing table.
    struct Node {
        explicit Node(std::string const& text) : word(text) {}

        std::string const word;
        core::LookupEntry entry;
    };
    // The entry of `text` (whose hash is `hash`), added empty when the cache
    // lacks it (`added`).
    core::LookupEntry& emplace(std::string const& text, std::uint64_t hash, bool& added);

    WordIndex<Node> index_;
    std::deque<Node> nodes_;
    // The owners of the lists entries keep (a language's walk memos; the
    // document may change its language while its entries stay).
    std::vector<std::shared_ptr<void const>> owners_;
    std::unordered_map<core::LookupResults, Readings const, AnswersHash> readings_;
    std::unordered_map<std::string, Readings const> singles_; // by pos '\x1f' stem
    // The entries single_reading answered last, the latest first: a
    // document's punctuation asks for a handful of readings over and over.
    std::array<std::unordered_map<std::string, Readings const>::value_type const*, 8> recent_singles_{};
    // By the list's identity, pos '\x1f' stem: the list (held, so that no
    // other takes its identity) and the list with the reading.
    std::unordered_map<std::string, std::pair<Readings const, Readings const>> extended_;
    std::string key_; // reused for every key
};

} // namespace nox
