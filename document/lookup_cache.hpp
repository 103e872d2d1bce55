#pragma once
// The per-document cache of word lookups: the word exactly as asked (no case
// folding, no trimming) to the analysis list first stored for it. Every link
// of every lookup chain of one document consults the same cache, so a word
// that occurs many times is looked up in the networks once.

#include "document/readings.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace nox::core {

using LookupResults = std::vector<std::string>;

// A word's stored list, and the readings made from it once a token was given
// them (left empty when the list's readings cannot be shared).
struct LookupEntry {
    // The list: its own copy, or one kept elsewhere for longer than the
    // cache (a walk memo's).
    LookupResults const& answers() const { return kept != nullptr ? *kept : own; }

    LookupResults own;
    LookupResults const* kept = nullptr;
    Readings readings;
    bool read = false; // `readings` hold the readings of the list
};

class ILookupCache {
public:
    // The stored list for the text, or null.
    virtual LookupResults const* lookup(std::string const& text) const = 0;
    // The stored entry for the text, or null.
    virtual LookupEntry* entry(std::string const& text) = 0;
    // Stores the list unless the text already has one (the first stays);
    // answers the stored entry.
    virtual LookupEntry* add(std::string const& text, LookupResults const& results) = 0;
    // The same without a copy: `kept` lives as long as `owner`, which the
    // cache then holds.
    virtual LookupEntry* add_kept(std::string const& text, LookupResults const& kept,
                                  std::shared_ptr<void const> const& owner) = 0;
    // Forgets every entry.
    virtual void clear() = 0;
    virtual ~ILookupCache() = default;
};

} // namespace nox::core

namespace nox {

class LookupCache : public core::ILookupCache {
public:
    // A pointer into the cache, valid until the next clear() or the cache's
    // destruction.
    core::LookupResults const* lookup(std::string const& text) const override;
    core::LookupEntry* entry(std::string const& text) override;
    core::LookupEntry* add(std::string const& text, core::LookupResults const& results) override;
    core::LookupEntry* add_kept(std::string const& text, core::LookupResults const& kept,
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

    std::unordered_map<std::string, core::LookupEntry> entries_;
    // The owners of the lists entries keep (a language's walk memos; the
    // document may change its language while its entries stay).
    std::vector<std::shared_ptr<void const>> owners_;
    std::unordered_map<core::LookupResults, Readings const, AnswersHash> readings_;
    std::unordered_map<std::string, Readings const> singles_; // by pos '\x1f' stem
    // By the list's identity, pos '\x1f' stem: the list (held, so that no
    // other takes its identity) and the list with the reading.
    std::unordered_map<std::string, std::pair<Readings const, Readings const>> extended_;
    std::string key_; // reused for every key
};

} // namespace nox
