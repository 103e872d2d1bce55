#pragma once
// The analyzer of one language: an engine, the language module the engine
// handed out and the analyzer options. Read-only after construction, so one
// analyzer serves any number of documents on any threads at once.

#include "api/object.hpp"
#include "foundation/options.hpp"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace nox {

class Blackboard;
class EngineInterface;
class LanguageModule;

namespace instances {
class IStore;
} // namespace instances

namespace args {

// Inserts every piece of `text` between commas, empty pieces included; an
// empty text inserts nothing.
template <typename Collection>
void insert_comma_pieces(Collection& collection, std::string const& text)
{
    if (text.empty()) {
        return;
    }
    std::string::size_type start = 0;
    while (true) {
        auto const comma = text.find(',', start);
        collection.insert(collection.end(), text.substr(start, comma - start));
        if (comma == std::string::npos) {
            return;
        }
        start = comma + 1;
    }
}

// Adds the pieces of the comma-separated option `key` to `collection` (no
// trimming; an empty piece between two commas is the empty word). An empty
// value adds nothing; an absent key splits `default_value` instead. The
// collection is only added to.
template <typename Collection>
void parse_option_collection(Collection& collection, std::shared_ptr<IOptions> const& options, char const* key,
                             std::string const& default_value)
{
    if (options != nullptr && options->has(key)) {
        insert_comma_pieces(collection, options->get(key));
    } else {
        insert_comma_pieces(collection, default_value);
    }
}

} // namespace args

// Analyzer option keys.
extern char const* const disambiguate_option;
extern char const* const hmm_option;
extern char const* const dbg_option;
extern char const* const id_option;
extern char const* const input_type_option;
extern char const* const multiline_option;
extern char const* const allow_plugins_option;
// The two top-level keys the result reader looks for.
extern char const* const document_key;
extern char const* const sentences_key;

extern char const* const default_formatted_attribute_function;
extern char const* const default_document_date_function;
extern char const* const default_resolve_date_function;

class Analyzer : public api::AnalyzerInterface, public std::enable_shared_from_this<Analyzer> {
public:
    // Only ever made owned by a shared pointer. Option errors (a value that is
    // not a JSON string) pass through and no analyzer is made.
    Analyzer(std::shared_ptr<EngineInterface> engine, std::shared_ptr<LanguageModule> module,
             std::shared_ptr<IOptions> options);
    Analyzer(Analyzer const&) = delete;
    Analyzer& operator=(Analyzer const&) = delete;

    // The analysis of one document (analysis/analysis_run.cpp). The text is
    // not copied: it must outlive the document unchanged. Both runs attach
    // this analyzer to the document and call its open- and close-document
    // hooks; false means the open-document hook refused the document and
    // nothing else was done. Malformed UTF-8 raises nox::Exception "Invalid
    // utf8 character at byte N." (N: the offset of the first malformed byte
    // of the text); a text of 2 GiB or more is refused before anything is
    // built.
    bool generate(Blackboard& document, char const* text, std::uint64_t length);
    // Lookups, disambiguation and tagging again over the document's sentences.
    bool generate(Blackboard& document);
    // Sentences, tokens and readings from raw text, with the splitter the
    // option "sentyziser" chooses.
    void text_to_annotations(Blackboard& document, char const* text, std::uint64_t length) const;
    // The ICU sentence splitter (analysis/icu_sentence_splitter.hpp) with the
    // document's tokenizer locale and the analyzer option "multiline".
    void text_to_annotations_icu(Blackboard& document, char const* text, std::uint64_t length) const;

    // The analyzer options' value of `key` (empty when absent).
    std::string option(char const* key) const;
    std::string option(std::string const& key) const;
    std::string option(char const* key, char const* default_value) const;
    // The language module's file name; empty without module data.
    std::string const& filename() const;

    // The engine's own sentence splitter (segmentation/sentence_scanner.cpp):
    // cuts the text into sentences, tokenises each at once and records them in
    // the document's sentence list and index; the spans that must become one
    // token go to its token-span queue. On failure (invalid UTF-8 raises the
    // utf8:: errors, a bad `sentyziser` std::invalid_argument or
    // std::out_of_range) the document keeps nothing of this call.
    void text_to_annotations_v2(Blackboard& blackboard, char const* text, unsigned long length) const;
    // The document's option of that key when its option chain has it, else
    // the language configuration's value (empty when absent); "3" and ""
    // when the analyzer has no language data.
    std::string get_sentyziser_option(Blackboard& blackboard) const;
    std::string get_tokenizer_locale(Blackboard& blackboard) const;

    // May be null: the document option view treats that as "no options".
    std::shared_ptr<IOptions> options;
    std::shared_ptr<EngineInterface> engine;
    std::shared_ptr<LanguageModule> language_module;
    // The cross-document instance store; empty when there is none.
    std::shared_ptr<instances::IStore> long_term_store;
    // The words of option "dbg", split at ','.
    std::set<std::string> debug_words;
    // Plug-in function URIs.
    std::string formatted_attribute_function;
    std::string document_date_function;
    std::string resolve_date_function;
    bool allow_plugins = true;
};

// The debug words of a document's analyzer. The document keeps the analyzer
// alive for as long as it holds this view.
class dbg_options_wrapper {
public:
    explicit dbg_options_wrapper(Analyzer const* analyzer) : analyzer_(analyzer) {}

    // True when `word` is one of the debug words exactly; false without an
    // analyzer.
    bool operator[](std::string const& word) const;

private:
    Analyzer const* analyzer_;
};

} // namespace nox
