#pragma once
// All state of one document under analysis: the analyzer and engine it is
// analysed with, its options, annotations, language module and the lookup
// objects made from it, its text and offset tables, and the bookkeeping of the
// later stages (domains, rule functions, plug-ins, profiler, instance and
// memory stores, metadata). The C interface makes one per analysed document;
// the analyzer fills it; domains, rule functions and plug-in calls read and
// change it. No locking: one thread uses a document at a time.
//
// Members are destroyed in the reverse of their declaration order, after the
// plug-ins have released their state for the document: the lookup chains go
// before the cache they point to, the sentence index before the annotations,
// the option view and flags before the analyzer guard they read through.

#include "analysis/analyzer.hpp"
#include "api/object.hpp"
#include "document/annotation.hpp"
#include "document/blackboard_options.hpp"
#include "document/lookup_cache.hpp"
#include "engine/engine_interface.hpp"
#include "foundation/regex.hpp"
#include "foundation/text_buffer.hpp"
#include "lookup/lookup_chain.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace nox {

class DomainFacade;
class IAddConcept;
class LanguageModule;
class MementoStore;
class OffsetTable;
class TokenizerFacade;

namespace api {
class Analyzer;
} // namespace api

namespace anaphora {
class Store;
} // namespace anaphora

namespace core {
class MorphData;
} // namespace core

namespace conjecture {
class Conjector;
} // namespace conjecture

namespace core::hmm {
class EngineInterface;
} // namespace core::hmm

namespace instances {
class Instance;
class IStore;
} // namespace instances

namespace profiler {
class ProfilerInterface;
} // namespace profiler

namespace runtime {
// The queue of rule-language calls whose run waits until the rule that
// produced them is done.
class DelayedFunctions;
} // namespace runtime

// Keeps the analyzer a document was made with alive for the document's life.
class AnalyzerGuard {
public:
    explicit AnalyzerGuard(std::shared_ptr<Analyzer> analyzer_) : analyzer(std::move(analyzer_)) {}

    std::shared_ptr<Analyzer> analyzer;
};

// A span the analyzer's sentence splitter marked for the tokenizer.
struct MarkedSpan {
    std::uint32_t begin;
    std::uint32_t end;
    // 1: the span matched the abbreviation expression.
    std::uint32_t kind;
};

// A word the analyzer's sentence splitter joined across a hyphen at a line
// end: the letters of its rest were moved back over the hyphen and the line
// break, to [dash, joined_end) of the text the tokenizer reads, and end at
// `end` in the document.
struct JoinedWord {
    std::uint32_t dash;
    std::uint32_t joined_end;
    std::uint32_t end;
};

class Blackboard : public api::BlackboardInterface {
public:
    // The text is not read here: the analyzer attaches it. Throws
    // std::bad_weak_ptr when the handle's analyzer no longer exists. Null
    // document options read as an empty map.
    Blackboard(api::Analyzer* analyzer_handle, std::shared_ptr<IOptions> const& options, char const* text,
               unsigned long length);
    // The plug-ins release their state for the document first; a failure
    // there is logged and destruction goes on.
    ~Blackboard() override;
    Blackboard(Blackboard const&) = delete;
    Blackboard& operator=(Blackboard const&) = delete;

    // Makes `analyzer` current, takes its engine and sets up its language
    // module. Every analysis run calls it again; the lookup cache stays.
    void set_analyzer(std::shared_ptr<Analyzer> const& analyzer);
    // Sets up the document's lookup chains, tokenizer and expressions from
    // `module` (all empty for an empty module).
    void set_languge_module(std::shared_ptr<LanguageModule> const& module);
    // For a result read back from JSON: records the language in the document
    // options and asks the engine for its module. Nothing for the current one.
    void set_language(std::string const& language);
    // Drops the current analyzer; the guard keeps the one the document was
    // made with.
    void release_analyzer();

    // Null before set_analyzer.
    EngineInterface* engine() const { return engine_ptr.get(); }
    // The setting of the analyzer the document was made with.
    bool allow_plugins() const;
    // The document's own option "id" when not empty (the analyzer's "id" is not
    // read), else a hash of the text.
    std::string id() const;
    // The byte offset of a code-point offset; one past the text stays past
    // it (see from_unicode_2_utf8_offset).
    // Throws nox::Exception without an offset table.
    std::uint32_t get_byte_offset(std::uint32_t offset) const;
    // "file:/<file>:<line>" for a rule's "<file id>:<line>" when the file id
    // is known and rule_info_short is not set; the name otherwise.
    std::string full_rule_name(std::string const& name);
    // With rule_info set, also reads the rule-file names from the domain's
    // ".dom_inc" companion when it exists.
    void set_current_domain(std::shared_ptr<DomainFacade> const& facade);
    // True the first time a lexicon name is asked for in this document.
    bool can_run_lexicon(std::string const& name) const;
    // Appends `value` to the list under `key`. On a JSON type error the
    // metadata stay as they were.
    void set_metadata(std::string const& key, nlohmann::json const& value);

    std::shared_ptr<EngineInterface> engine_ptr;
    std::shared_ptr<Analyzer> analyzer;
    std::shared_ptr<AnalyzerGuard> analyzer_guard;
    std::shared_ptr<IOptions> document_options;
    // Handed out as the document's IOptions.
    std::shared_ptr<OptionAnywhere> option_view;
    dbg_options_wrapper dbg_options;
    BlackboardOptions options;
    std::shared_ptr<AnnotationCollection> annotations;
    std::string language;
    std::shared_ptr<LanguageModule> language_module;
    // The domains being applied, in run order.
    DomainCollection domains;
    std::shared_ptr<DomainFacade> current_domain;
    std::shared_ptr<TokenizerFacade> tokenizer;
    std::shared_ptr<IAddConcept> concept_collector;
    // The generation of the sentences' lists: bumped by every pass that may
    // unlink or free their annotations (a domain's removal of concepts, an
    // analysis run over the document); what the collector keeps about the
    // lists' places is dropped when it changes.
    std::uint64_t concepts_removed = 0;
    std::shared_ptr<conjecture::Conjector> conjecture_collector;
    SentenceIndex sentence_index;
    // The last result and metadata JSON handed out.
    TextBuffer result_text;
    std::string metadata_text;
    std::shared_ptr<runtime::DelayedFunctions> delayed_functions;
    Regex abbreviations;
    Regex apostrophes;
    Regex measures;
    std::shared_ptr<profiler::ProfilerInterface> profiler;
    std::shared_ptr<instances::IStore> instance_store;
    std::map<std::string, std::shared_ptr<instances::Instance>> instance_cache;
    std::shared_ptr<anaphora::Store> anaphora_store;
    std::shared_ptr<core::hmm::EngineInterface> tagger;
    std::shared_ptr<LookupCache> lookup_cache;
    std::queue<MarkedSpan> marked_spans;
    // In text order; the tokenizer maps its tokens' offsets through them.
    std::queue<JoinedWord> joined_words;
    std::string genitive;
    std::shared_ptr<OffsetTable> offset_table;
    // Document properties handed to plug-ins.
    std::map<std::string, std::string> property_values;
    std::set<std::string> domains_done;
    mutable std::set<std::string> lexicons_run;
    // The caller's text: not owned, not copied.
    char const* text = nullptr;
    bool open_doc_sent = false;
    std::set<std::string> passed_properties;
    std::uint64_t text_length = 0;
    std::shared_ptr<MementoStore> memento_store;
    // Rule file id to file name, over every domain applied.
    std::map<std::string, std::string> rule_files;
    std::shared_ptr<nlohmann::json> metadata;
    std::shared_ptr<plugins::PluginCollection> plugins;
    std::shared_ptr<core::MorphData> lookup_chain;
    core::NamedLookupChains named_lookup_chains;
    // Objects other stages keep with the document, by short name ("asi": the
    // domain lexicons' text streams).
    std::map<std::string, std::shared_ptr<void>> extensions;
};

// A new owning reference to the analyzer behind the handle; throws
// std::bad_weak_ptr when it no longer exists.
std::shared_ptr<Analyzer> get_analyzer(api::Analyzer* handle);

// Makes `analyzer` the document's current one for the guard's scope; nothing
// is undone when it ends beyond releasing its own reference.
class SetAnalyzerGuard {
public:
    SetAnalyzerGuard(std::shared_ptr<Analyzer> analyzer, Blackboard* blackboard);

private:
    std::shared_ptr<Analyzer> analyzer_;
    Blackboard* blackboard_;
};

} // namespace nox
