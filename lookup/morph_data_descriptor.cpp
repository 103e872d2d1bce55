/*
 * Turns the lookup entries of a language configuration into links that answer words. Loading runs
 * from a section of the configuration through entry checks and file searches to create_descriptor,
 * which fetches and prepares the networks; the chains of "property_chain" take the same path one
 * by one. Documents then build their own links from the descriptors, with new lookup objects over
 * shared networks, converters and walk memos. Descriptors point into the configuration, so its
 * entries must stay in place as long as links are made from them. Within a chain, the first
 * non-empty answer ends a search.
 */
#include "lookup/morph_data_descriptor.hpp"

#include "core-afst/src/afst.hpp"
#include "engine/engine.hpp"
#include "engine/language_config.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "lookup/cleaner_lookup.hpp"
#include "lookup/compound_lookup.hpp"
#include "lookup/endings_lookup.hpp"
#include "lookup/guesser_lookup.hpp"
#include "lookup/icu_lookup.hpp"
#include "lookup/lookup_interface.hpp"
#include "lookup/prepared_network.hpp"
#include "lookup/tag_lookup.hpp"
#include "lookup/word_lookup.hpp"

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace nox::core {

namespace {

// The values must match the numbers of lookup_kinds(), because create_descriptor stores what
// get_lookup_type returns and make_lookup switches on it by these names.
enum Kind : std::int64_t {
    not_set = 0,
    plain = 1,
    compound = 2,
    compound_v2 = 3,
    compound_v3 = 4,
    compound_numbers = 5,
    cleaner = 6,
    guesser = 7,
    endings = 8,
    tag = 9,
    icu = 10,
};

// Makes a new object per call over the descriptor's shared networks and converter. compound_v3 and
// compound_numbers also dereference parameters, so the configuration entry must still exist when a
// document builds its links, not just at load time.
std::shared_ptr<afst::LookupInterface> make_lookup(MorphDataDescriptor const& d)
{
    switch (d.kind) {
    case not_set:
    case plain:
        return std::make_shared<afst::WordLookup>(d.prepared, d.converter);
    case compound_v2:
        return std::make_shared<afst::CompoundLookupV2>(d.prepared, d.converter);
    case compound_v3:
        return std::make_shared<afst::CompoundLookupV3>(d.prepared, d.converter, *d.parameters);
    case compound_numbers:
        return std::make_shared<afst::CompoundLookupNumbers>(d.prepared, d.converter, *d.parameters);
    case cleaner:
        return std::make_shared<afst::CleanerLookup>(d.prepared, d.converter);
    case guesser:
        return std::make_shared<afst::GuesserLookup>(d.prepared_guesser, d.prepared, d.converter);
    case endings:
        return std::make_shared<afst::EndingsLookup>(d.prepared, d.converter);
    case tag:
        return std::make_shared<afst::TagLookup>(d.prepared, d.converter);
    case icu:
        return std::make_shared<afst::ICULookup>(d.converter);
    default:
        raise("invalid lookup descriptor kind " + std::to_string(d.kind));
    }
}

// Chain order is priority, and answers are not merged. If three links would give no, two and five
// analyses, the caller gets the two and the third link is not asked. An empty range gives an empty
// result.
std::vector<std::string> first_answer(LookupChain::const_iterator begin, LookupChain::const_iterator end,
                                      std::string const& word)
{
    for (; begin != end; ++begin) {
        std::vector<std::string> analyses = (*begin)->lookup(word);
        if (!analyses.empty()) {
            return analyses;
        }
    }
    return {};
}

} // namespace

// Gathers one text or many into the same list, so that one loop checks and joins both forms. An
// empty array gives an empty suffix; null, a number or an object raises.
std::string get_additional_properties(nlohmann::json const& entry)
{
    if (!entry.is_object() || !entry.contains("properties")) {
        return {};
    }
    nlohmann::json const& properties = entry.at("properties");
    std::vector<nlohmann::json const*> texts;
    if (properties.is_string()) {
        texts.push_back(&properties);
    } else if (properties.is_array()) {
        for (nlohmann::json const& element : properties) {
            texts.push_back(&element);
        }
    }
    if (texts.empty() && !properties.is_array()) {
        raise("invalid config file format, properties should be string:");
    }
    std::string suffix;
    for (nlohmann::json const* text : texts) {
        if (!text->is_string()) {
            raise("invalid config file format, properties should be string:");
        }
        std::string const& property = text->get_ref<std::string const&>();
        // Nothing else separates the texts: ["Noun", "+x", "a"] gives "+Noun+xa". The size test
        // comes first, which also keeps front() from being called on an empty text.
        if (property.size() >= 2 && property.front() != '+') {
            suffix += '+';
        }
        suffix += property;
    }
    return suffix;
}

MorphDataDescriptor MorphData::create_descriptor(Engine const* engine, nlohmann::json const& entry)
{
    MorphDataDescriptor descriptor;
    std::string const kind_name = get_lookup_type_name(entry);
    descriptor.kind = get_lookup_type(kind_name);
    // Keeps the entry's address, not a copy, so a temporary must not be passed to this method.
    descriptor.parameters = &entry;
    std::string file;
    if (entry.is_object() && entry.contains("file")) {
        file = entry.at("file").get<std::string>();
    }
    descriptor.converter = get_convert(entry);
    // compound has a number but no case in make_lookup, so it is refused here, while the language
    // loads, and not when a document builds its links.
    if (descriptor.kind == compound || descriptor.kind > icu) {
        raise("invalid config file format, unknown lookup type. supported types are "
              "[plain,compound,compound_v2,compound_v3,compound_numbers,reverse] and not:" +
              kind_name);
    }
    if (descriptor.kind == guesser) {
        if (!entry.is_object() || !entry.contains("guesser")) {
            raise("Missing 'guesser' morph file in the language config file");
        }
        descriptor.guesser_file = entry.at("guesser").get<std::string>();
        descriptor.guesser_network = engine->get_afst(descriptor.guesser_file);
    }
    if (descriptor.kind != icu) {
        descriptor.file = file;
        descriptor.network = engine->get_afst(file);
        if (descriptor.network == nullptr) {
            raise("Invalid/Corrupt morph file:(get_fst)[" + file + "]");
        }
        descriptor.prepared = afst::prepare_network(descriptor.network);
        if (descriptor.kind == guesser && descriptor.guesser_network != nullptr) {
            descriptor.prepared_guesser = afst::prepare_network(descriptor.guesser_network);
        }
    }
    descriptor.property_suffix = get_additional_properties(entry);
    descriptor.walks = std::make_shared<WalkMemo>();
    return descriptor;
}

// The lookup object is new, but the walk memo is the one that all links of this descriptor share.
// The suffix is set before the link is returned, so no caller can look a word up without it.
std::shared_ptr<ILookup> MorphData::create(MorphDataDescriptor const& descriptor, ILookupCache* cache)
{
    auto proxy = std::make_shared<LookupProxy>(make_lookup(descriptor), cache, descriptor.walks);
    proxy->suffix = descriptor.property_suffix;
    return proxy;
}

std::vector<std::string> MorphData::first(std::string const& word) const
{
    return lookups.empty() ? std::vector<std::string>() : lookups.front()->lookup(word);
}

Readings const* MorphData::initial_readings(std::string const& word) const
{
    auto const found = initial_readings_.find(word);
    return found == initial_readings_.end() ? nullptr : &found->second;
}

// The first readings kept for a word stay: try_emplace leaves an existing element alone, and
// growth of the map does not move elements, so pointers from initial_readings remain valid. The
// map changes without a lock despite the const, so threads must not overlap here.
void MorphData::keep_initial_readings(std::string const& word, Readings const& readings) const
{
    initial_readings_.try_emplace(word, readings);
}

LookupEntry* MorphData::first_entry(std::string const& word) const
{
    return lookups.empty() ? nullptr : lookups.front()->entry(word);
}

// The size is tested first because begin() + 1 must not be formed on an empty chain.
std::vector<std::string> MorphData::others(std::string const& word) const
{
    return lookups.size() < 2 ? std::vector<std::string>() : first_answer(lookups.begin() + 1, lookups.end(), word);
}

std::vector<std::string> MorphData::lookup(std::string const& word) const
{
    return first_answer(lookups.begin(), lookups.end(), word);
}

std::vector<std::string> MorphData::guess(std::string const& word) const
{
    return first_answer(guessers.begin(), guessers.end(), word);
}

} // namespace nox::core

namespace nox {

namespace {

constexpr auto log_id = wlog::runtime_logger_id;

// Finds the entry's file named under `key` and writes the path found back.
void resolve_file(nlohmann::json& entry, char const* key, char const* trace, char const* missing,
                  std::vector<fs::path> const& folders)
{
    // A missing key is no error at this point, since the same calls serve entries of every kind;
    // create_descriptor raises if a guesser entry lacks "guesser".
    if (!entry.contains(key)) {
        return;
    }
    std::string const name = entry.at(key).get<std::string>();
    fs::path const found = core::generate_filename(name, folders);
    NOX_LOG(log_id, wlog::trace, trace << found);
    if (!fs::is_regular_file(found)) {
        std::ostringstream message;
        message << missing << name << "]";
        throw Exception(message);
    }
    // The key already exists, so this replaces a value without adding an element.
    // create_descriptor later reads the found path from the entry.
    entry[key] = found.string();
}

} // namespace

// Returns pointers into config so that resolve_file can write through them. An object section
// yields its values, not itself: {"a": {...}, "b": {...}} gives two entries. A section that is a
// single text is returned as well, which lets check_lookup_chain_entry reject it.
std::vector<nlohmann::json*> lookup_chain_entries(nlohmann::json& config, std::string const& key)
{
    std::vector<nlohmann::json*> entries;
    if (!config.is_object() || !config.contains(key)) {
        return entries;
    }
    nlohmann::json& section = config.at(key);
    if (section.is_array() || section.is_object()) {
        for (nlohmann::json& element : section) {
            entries.push_back(&element);
        }
    } else if (!section.is_null()) {
        entries.push_back(&section);
    }
    return entries;
}

void check_lookup_chain_entry(nlohmann::json const& entry)
{
    if (entry.is_string()) {
        std::ostringstream message;
        message << "Deprecated Config use new format." << entry.get_ref<std::string const&>()
                << "ex: { \"file\": \"english.morph\" , \"lookup\" : \"plain\" , \"transform\" : \"none\" }";
        throw Exception(message);
    }
    if (!entry.is_object()) {
        std::ostringstream message;
        message << "invalid config file format for ";
        throw Exception(message);
    }
}

std::vector<std::string> property_chain_names(nlohmann::json const& config)
{
    std::vector<std::string> names;
    if (!config.is_object() || !config.contains("property_chain")) {
        return names;
    }
    nlohmann::json const& chains = config.at("property_chain");
    if (chains.is_object()) {
        for (auto const& item : chains.items()) {
            names.push_back(item.key());
        }
    } else if (chains.is_array()) {
        for (std::size_t i = 0; i < chains.size(); ++i) {
            names.push_back(std::to_string(i));
        }
    }
    return names;
}

// The order matters: the check guarantees an object before resolve_file writes to it, and the
// paths must be replaced before create_descriptor reads them. The first bad entry throws and ends
// the chain, while entries before it keep their replaced paths in config.
core::MorphDataDescriptors create_lookup_chain_descriptors(Engine const* engine, nlohmann::json& config,
                                                           std::string const& key, std::vector<fs::path> const& folders)
{
    core::MorphDataDescriptors descriptors;
    for (nlohmann::json* entry : lookup_chain_entries(config, key)) {
        check_lookup_chain_entry(*entry);
        resolve_file(*entry, "file", "  -- morph_chain file: ", "Cannot find morph file:[", folders);
        resolve_file(*entry, "guesser", "  -- morph_chain : guesser ", "Cannot find guesser morph file:[", folders);
        descriptors.push_back(core::MorphData::create_descriptor(engine, *entry));
    }
    return descriptors;
}

core::NamedDescriptors create_named_lookup_descriptors(Engine const* engine, nlohmann::json& config,
                                                       std::vector<fs::path> const& folders)
{
    core::NamedDescriptors named;
    for (std::string const& name : property_chain_names(config)) {
        named.emplace(name, create_lookup_chain_descriptors(engine, config.at("property_chain"), name, folders));
    }
    return named;
}

// Keeps the descriptors' order, since that is the order in which the links will be asked.
core::LookupChain create_lookup_chain_from_descriptors(core::MorphDataDescriptors const& descriptors,
                                                       core::ILookupCache* cache)
{
    core::LookupChain chain;
    chain.reserve(descriptors.size());
    for (core::MorphDataDescriptor const& descriptor : descriptors) {
        chain.push_back(core::MorphData::create(descriptor, cache));
    }
    return chain;
}

core::NamedLookupChains create_named_lookup_from_descriptors(core::NamedDescriptors const& descriptors,
                                                             core::ILookupCache* cache)
{
    core::NamedLookupChains chains;
    for (auto const& [name, list] : descriptors) {
        chains.emplace(name, create_lookup_chain_from_descriptors(list, cache));
    }
    return chains;
}

} // namespace nox
