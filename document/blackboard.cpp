/*
 * Sets up the state of one document and re-targets it when its analyzer or language changes. The
 * constructor takes an owning reference to the analyzer and builds the option views, stores and
 * collector, but leaves the engine and lookup chains unset. set_analyzer fills these in, after
 * which set_language has an engine to ask for another module. Both go through set_languge_module,
 * which builds new chains over the one lookup cache kept for the document. Domains made current
 * add to the rule-file names that full_rule_name reads.
 */
#include "document/blackboard.hpp"

#include "analysis/profiler.hpp"
#include "api/handles.hpp"
#include "compiler/builder/debug_id.hpp"
#include "compiler/builder/json_tables.hpp"
#include "core-afst/src/object_rows.hpp"
#include "engine/language_module_data.hpp"
#include "foundation/exception.hpp"
#include "foundation/language_table.hpp"
#include "foundation/logger.hpp"
#include "functions/plugin_collection.hpp"
#include "functions/short_term_instances.hpp"
#include "lookup/language_module.hpp"
#include "runtime/add_concept.hpp"
#include "runtime/domain_facade.hpp"
#include "segmentation/offset_table.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>

namespace nox {

namespace {

// The key whose value names the companion's rule files by id.
char const* const rule_files_key = "uniq_id_2_filename_map";

} // namespace

std::shared_ptr<Analyzer> get_analyzer(api::Analyzer* handle)
{
    // An empty handle throws the same exception as shared_from_this does for an object no
    // shared_ptr owns, so callers have one failure to handle.
    if (handle == nullptr || handle->analyzer == nullptr) {
        throw std::bad_weak_ptr();
    }
    return handle->analyzer->shared_from_this();
}

// The initialisers run in the members' declaration order, and `options` depends on it: its
// constructor reads flags through the analyzer guard, the document options and the debug words, so
// these must stay declared before it.
Blackboard::Blackboard(api::Analyzer* analyzer_handle, std::shared_ptr<IOptions> const& options_, char const* /*text*/,
                       unsigned long /*length*/)
    : analyzer(get_analyzer(analyzer_handle)), analyzer_guard(std::make_shared<AnalyzerGuard>(analyzer)),
      document_options(options_ != nullptr ? options_ : std::make_shared<Options>()),
      option_view(std::make_shared<OptionAnywhere>(*this)), dbg_options(analyzer.get()), options(*this)
{
    annotations = make_annotation_collection();
    instance_store = instances::short_term::create_store(*this);
    lookup_cache = std::make_shared<LookupCache>();
    // Read from the analyzer, because engine_ptr is still null until set_analyzer runs.
    if (analyzer->engine != nullptr) {
        plugins = analyzer->engine->get_plugins_ptr();
    }

    NOX_LOG(wlog::runtime_logger_id, wlog::trace, "[Blackboard] Options" << document_options->str());

    if (option_view->get_bool("profiler", false)) {
        profiler = std::make_shared<profiler::Profiler>();
    }

    if (!option_view->has("detect_headers")) {
        auto const& module = analyzer->language_module;
        if (module != nullptr && module->data != nullptr) {
            options.detect_headers = module->data->detect_headers;
        }
    }

    concept_collector = create_collector(*this);
}

Blackboard::~Blackboard()
{
    // An exception leaving a destructor would end the host.
    try {
        plugins::release_document(*this);
    } catch (std::exception const& error) {
        // Building or writing the log message can throw as well, so it has its own handler.
        try {
            NOX_LOG(wlog::runtime_logger_id, wlog::error,
                    "[Blackboard] a plug-in failed to release the document: " << error.what());
        } catch (...) {}
    } catch (...) {
        try {
            NOX_LOG(wlog::runtime_logger_id, wlog::error, "[Blackboard] a plug-in failed to release the document");
        } catch (...) {}
    }
}

void Blackboard::set_analyzer(std::shared_ptr<Analyzer> const& analyzer_)
{
    // Checked before anything is assigned, so a refused call leaves the current analyzer and
    // engine in place.
    if (analyzer_ == nullptr) {
        raise("[Blackboard] no analyzer to set");
    }
    // Assigned before the module is set up, because set_languge_module reads the current
    // analyzer's options.
    analyzer = analyzer_;
    engine_ptr = analyzer_->engine;
    set_languge_module(analyzer_->language_module);
}

void Blackboard::set_languge_module(std::shared_ptr<LanguageModule> const& module)
{
    language_module = module;
    if (module == nullptr) {
        tokenizer.reset();
        abbreviations = Regex();
        apostrophes = Regex();
        measures = Regex();
        return;
    }
    // The module names the language only while none is set; one chosen through set_language, or
    // kept from an earlier run, stays.
    if (language.empty()) {
        language = module->name;
    }

    // A module may come without data. The new chain then has no lookups, guessers or tagger set
    // from it, while the tokenizer and expressions are still taken from the module.
    LanguageModuleData const* data = module->data.get();
    auto chain = std::make_shared<core::MorphData>();
    lookup_chain = chain;
    if (data != nullptr) {
        chain->lookups = create_lookup_chain_from_descriptors(data->morph_chain, lookup_cache.get());
        named_lookup_chains = create_named_lookup_from_descriptors(data->property_chain, lookup_cache.get());
    } else {
        named_lookup_chains.clear();
    }

    // Only the analyzer's own options decide on the guessers.
    Analyzer const* owner = analyzer != nullptr ? analyzer.get() : analyzer_guard->analyzer.get();
    // Guessers are on unless switched off: missing options count as true, and so does a missing
    // "guesser" key.
    bool const guesser = owner->options == nullptr || owner->options->get_bool("guesser", true);
    if (guesser && data != nullptr) {
        chain->guessers = create_lookup_chain_from_descriptors(data->not_found, lookup_cache.get());
    }
    if (data != nullptr) {
        chain->postagger = data->postagger;
    }

    tokenizer = module->get_tokenizer();
    abbreviations = module->get_abbreviations();
    apostrophes = module->get_apostrophes();
    measures = module->get_measures();
}

void Blackboard::set_language(std::string const& language_)
{
    if (language_ == language) {
        return;
    }
    // The engine is handed the options, not the language itself, so the option must be written
    // before the module is requested below. The options object is shared with whoever passed it
    // in, who sees the change too.
    document_options->add("language", language_);
    language = language_;
    genitive = language::get_genitive_form(language_);
    if (engine_ptr == nullptr) {
        raise("[Blackboard] no engine to load the language '" + language_ + "' from");
    }
    set_languge_module(engine_ptr->get_language_module(document_options));
}

void Blackboard::release_analyzer()
{
    // Only this reference goes; the engine, language module and lookup chains stay set.
    analyzer.reset();
}

bool Blackboard::allow_plugins() const
{
    return analyzer_guard->analyzer->allow_plugins;
}

std::string Blackboard::id() const
{
    // Without a given id the hash starts at 5381 and takes hash * 33 + byte for each byte,
    // wrapping at 64 bits. The text "a" (97) gives 177573 + 97 = "177670", and an empty or null
    // text gives "5381".
    std::string given = document_options->get(id_option);
    if (!given.empty()) {
        return given;
    }
    // The text comes with its length; a NUL before the end stops the hash
    // where a C string would end.
    std::uint64_t hash = 5381;
    if (text != nullptr) {
        for (std::uint64_t at = 0; at < text_length && text[at] != '\0'; ++at) {
            // Bytes from 0x80 up count as negative whether or not the platform's char is signed,
            // so ids agree across platforms: 0xC3 adds -61.
            auto const byte = static_cast<std::int64_t>(static_cast<signed char>(text[at]));
            hash = hash * 33 + static_cast<std::uint64_t>(byte);
        }
    }
    return std::to_string(hash);
}

std::uint32_t Blackboard::get_byte_offset(std::uint32_t offset) const
{
    if (offset_table == nullptr) {
        raise("unkown unicode offset mapping");
    }
    return from_unicode_2_utf8_offset(offset_table.get(), offset);
}

std::string Blackboard::full_rule_name(std::string const& name)
{
    if (options.rule_info_short) {
        return name;
    }
    // With id "12" known as "a.txt", "12:7" becomes "file:/a.txt:7". Without a colon the whole
    // name is taken as the id, and "12" becomes "file:/a.txt".
    auto const colon = name.find(':');
    auto const file = rule_files.find(name.substr(0, colon));
    if (file == rule_files.end()) {
        return name;
    }
    return "file:/" + file->second + (colon == std::string::npos ? std::string() : name.substr(colon));
}

void Blackboard::set_current_domain(std::shared_ptr<DomainFacade> const& facade)
{
    // Set before the early returns: the domain becomes current even when no rule-file names are
    // read, and null clears it.
    current_domain = facade;
    if (!options.rule_info || facade == nullptr || facade->get_sqlite_filename().empty()) {
        return;
    }
    std::filesystem::path companion = facade->get_sqlite_filename();
    companion.replace_extension(".dom_inc");
    // With an error code, exists does not throw on a file system error; a path that cannot be
    // examined counts as absent.
    std::error_code error;
    if (!std::filesystem::exists(companion, error)) {
        return;
    }
    auto const db = afst::serialization::open_shared_db(companion.c_str(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    // Shown in results, which are UTF-8: a file name that is not has its
    // bad bytes spelt.
    for (auto const& [id, file] : afst::serialization::get_object<compiler::StringStringMap>(db, rule_files_key)) {
        // emplace leaves a known id alone, so making the same domain current again changes
        // nothing, and the first name read for an id holds.
        rule_files.emplace(id, compiler::shown_name(file));
    }
}

bool Blackboard::can_run_lexicon(std::string const& name) const
{
    // Asking is what records the name, so ask only when the lexicon will really be run: a second
    // call answers false either way.
    return lexicons_run.insert(name).second;
}

void Blackboard::set_metadata(std::string const& key, nlohmann::json const& value)
{
    if (metadata == nullptr) {
        metadata = std::make_shared<nlohmann::json>();
    }
    nlohmann::json& data = *metadata;
    // Both JSON calls check the type before they change anything.
    if (data.is_object() && data.contains(key)) {
        data[key].push_back(value);
        return;
    }
    // The first value is wrapped in a list so that later ones can be appended: 1 and then 2 under
    // one key give [1,2]. A fresh null value turns into an object here.
    data[key] = nlohmann::json::array({value});
}

SetAnalyzerGuard::SetAnalyzerGuard(std::shared_ptr<Analyzer> analyzer, Blackboard* blackboard)
    : analyzer_(std::move(analyzer)), blackboard_(blackboard)
{
    // Passes the member, since the parameter has been moved from. A null analyzer raises here, and
    // no guard comes into being.
    blackboard_->set_analyzer(analyzer_);
}

} // namespace nox
