#pragma once
// A language's lookup chains in two stages: descriptors made once when the
// language loads (entries checked, files found, networks loaded through the
// engine's cache), and per document one link per descriptor over the
// document's lookup cache.

#include "lookup/lookup_chain.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace nox {
class Engine;
} // namespace nox

namespace nox::afst {
class AFst;
class ILookupConverter;
class PreparedNetwork;
} // namespace nox::afst

namespace nox::core {

class MorphDataDescriptor {
public:
    std::int64_t kind = 0;    // lookup kind number (lookup_kinds())
    std::string file;         // network path; empty for icu
    std::string guesser_file; // guesser kind only
    std::shared_ptr<afst::ILookupConverter> converter;
    std::shared_ptr<afst::AFst> network;
    std::shared_ptr<afst::AFst> guesser_network;
    // The configuration entry; it lives in the language's configuration as
    // long as the descriptor, which must not change its elements.
    nlohmann::json const* parameters = nullptr;
    std::string property_suffix;
    // The networks prepared once for every document's links (the guesser's
    // own network only for the guesser kind).
    std::shared_ptr<afst::PreparedNetwork const> prepared;
    std::shared_ptr<afst::PreparedNetwork const> prepared_guesser;
    // The walk answers of every document's links, made with the descriptor.
    std::shared_ptr<WalkMemo> walks;
};

using MorphDataDescriptors = std::vector<MorphDataDescriptor>;
using NamedDescriptors = std::map<std::string, MorphDataDescriptors>;

// "+tag" per text of the entry's "properties" (a text or an array of texts);
// a text of one character, or one starting with '+', is taken as it is.
std::string get_additional_properties(nlohmann::json const& entry);

// A document's lookups: the main chain and the guessers.
class MorphData {
public:
    // The descriptor of one entry; networks come from the engine's cache (the
    // caller holds the engine mutex).
    static MorphDataDescriptor create_descriptor(Engine const* engine, nlohmann::json const& entry);
    // A new link for one document: a new lookup object over the descriptor's
    // shared network, its answers cached in `cache`.
    static std::shared_ptr<ILookup> create(MorphDataDescriptor const& descriptor, ILookupCache* cache);

    // The first link's answer only.
    std::vector<std::string> first(std::string const& word) const;
    // The same as the document's cache keeps it (see ILookup::entry); null
    // when the answer is empty.
    LookupEntry* first_entry(std::string const& word) const;
    // The first non-empty answer of the links after the first.
    std::vector<std::string> others(std::string const& word) const;
    std::vector<std::string> lookup(std::string const& word) const;
    std::vector<std::string> guess(std::string const& word) const;
    void add(std::shared_ptr<ILookup> const& link) { lookups.push_back(link); }
    LookupChain::const_iterator begin() const { return lookups.begin(); }
    LookupChain::const_iterator end() const { return lookups.end(); }

    // The readings a capitalised word at a sentence start was given through
    // its lower-case retry, when they are the document's shared readings of
    // the merged answers; null when not kept. The links answer a word alike
    // all through the document, so a later sentence starting with the word
    // gets the same readings without the retry.
    Readings const* initial_readings(std::string const& word) const;
    void keep_initial_readings(std::string const& word, Readings const& readings) const;

    std::shared_ptr<afst::AFst> postagger;
    LookupChain lookups;
    LookupChain guessers;

private:
    mutable std::unordered_map<std::string, Readings const> initial_readings_;
};

} // namespace nox::core

namespace nox {

// The entries of the chain section `key` of `config` ("morph_chain",
// "not_found", or a chain of "property_chain"): an array's or object's
// elements, a single entry, none when the section is absent or null.
std::vector<nlohmann::json*> lookup_chain_entries(nlohmann::json& config, std::string const& key);
// Raises nox::Exception for a chain entry that is a text (the deprecated
// form) or no object.
void check_lookup_chain_entry(nlohmann::json const& entry);
// The names of the chains of the section "property_chain" of `config`: an
// object's keys, an array's indexes.
std::vector<std::string> property_chain_names(nlohmann::json const& config);

// The descriptors of the section `key` ("morph_chain", "not_found"): each
// entry's "file" and "guesser" are found over `folders` and replaced by the
// paths found in `config`.
core::MorphDataDescriptors create_lookup_chain_descriptors(Engine const* engine, nlohmann::json& config,
                                                           std::string const& key,
                                                           std::vector<std::filesystem::path> const& folders);
// The named chains of "property_chain", by name.
core::NamedDescriptors create_named_lookup_descriptors(Engine const* engine, nlohmann::json& config,
                                                       std::vector<std::filesystem::path> const& folders);

core::LookupChain create_lookup_chain_from_descriptors(core::MorphDataDescriptors const& descriptors,
                                                       core::ILookupCache* cache);
core::NamedLookupChains create_named_lookup_from_descriptors(core::NamedDescriptors const& descriptors,
                                                             core::ILookupCache* cache);

} // namespace nox
