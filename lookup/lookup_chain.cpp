#include "lookup/lookup_chain.hpp"

#include "lookup/lookup_interface.hpp"

#include <utility>

namespace nox::core {

LookupProxy::LookupProxy(std::shared_ptr<afst::LookupInterface> lookup, ILookupCache* cache)
    : lookup_(std::move(lookup)), cache_(cache)
{}

std::vector<std::string> LookupProxy::walk(std::string const& word) const
{
    std::vector<std::string> analyses = lookup_->up(word);
    if (!suffix.empty()) {
        for (std::string& analysis : analyses) {
            analysis += suffix;
        }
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
