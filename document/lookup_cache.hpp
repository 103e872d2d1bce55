#pragma once
// The per-document cache of word lookups: the word exactly as asked (no case
// folding, no trimming) to the analysis list first stored for it. Every link
// of every lookup chain of one document consults the same cache, so a word
// that occurs many times is looked up in the networks once.

#include <string>
#include <unordered_map>
#include <vector>

namespace nox::core {

using LookupResults = std::vector<std::string>;

class ILookupCache {
public:
    // The stored list for the text, or null.
    virtual LookupResults const* lookup(std::string const& text) const = 0;
    // Stores the list unless the text already has one (the first stays).
    virtual void add(std::string const& text, LookupResults const& results) = 0;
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
    void add(std::string const& text, core::LookupResults const& results) override;
    void clear() override;

private:
    std::unordered_map<std::string, core::LookupResults const> entries_;
};

} // namespace nox
