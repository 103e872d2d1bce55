#pragma once
// The shared, read-only data of one loaded language, cached by the engine
// under the path of the language's configuration file.

#include "foundation/break_status.hpp"
#include "foundation/regex.hpp"
#include "lookup/morph_data_descriptor.hpp"
#include "runtime/lookup_conditions.hpp"
#include "segmentation/break_table.hpp"
#include "segmentation/hmm_model.hpp"

#include <nlohmann/json.hpp>
#include <unicode/rbbi.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace nox {

class LanguageModuleData {
public:
    LanguageModuleData() = default;
    ~LanguageModuleData();
    LanguageModuleData(LanguageModuleData const&) = delete;
    LanguageModuleData& operator=(LanguageModuleData const&) = delete;

    // The value of a text option of the configuration; empty when absent. A
    // value that is not a text raises the JSON library's type error.
    std::string get_config_option(std::string const& key) const;

    // The three expressions compiled once (after convert_range, case-
    // sensitive) and shared by every copy; empty Regex for an empty text.
    Regex const& abbreviation_expression() const;
    Regex const& apostrophe_expression() const;
    Regex const& measure_expression() const;
    // What every document's tokenizer shares of the compiled rules: an
    // iterator whose clones share its rule data (an iterator made from the
    // bytes converts the rules' source text again), and the walk of the
    // rules' tables (null when their form is not the one it reads). Made
    // once for the rules the data hold, again when they change; null
    // without rules or when ICU refuses them.
    struct TokenizerParts {
        std::uint8_t const* rules = nullptr;
        std::uint32_t size = 0;
        std::shared_ptr<void const> owner; // of the bytes, so that no others take their place
        std::unique_ptr<icu::RuleBasedBreakIterator const> prototype;
        std::unique_ptr<BreakTable const> table;
    };
    std::shared_ptr<TokenizerParts const> tokenizer_parts() const;

    // The parsed configuration file; the lookup-chain sections hold the
    // resolved file paths, and the descriptors point into them.
    std::shared_ptr<nlohmann::json> config = std::make_shared<nlohmann::json>();
    // Tokenizer rule status to token tags: the default table followed by the
    // configuration's "tokenizer_mapper".
    icu_detail::TokenMap token_map;
    // The iterator compiled from the rule text in this process; it owns the
    // rule bytes then. Empty when the rules came from the cache file.
    std::shared_ptr<icu::RuleBasedBreakIterator> compiled_tokenizer;
    std::uint32_t tokenizer_rules_size = 0;
    // The compiled tokenizer rules, or null. Every document's break iterator
    // reads them without a copy: they stay valid and unchanged while the data
    // live.
    std::uint8_t const* tokenizer_rules = nullptr;
    // The bytes were read from the cache file and are held by
    // `cached_tokenizer_rules`.
    bool owns_tokenizer_rules = false;
    // The cache's bytes, shared with every language of the process whose
    // cache holds the same rules; freed with the last holder.
    std::shared_ptr<std::uint8_t const> cached_tokenizer_rules;
    core::MorphDataDescriptors morph_chain;
    core::MorphDataDescriptors not_found;
    core::NamedDescriptors property_chain;
    // Path text of the configuration file.
    std::string filename;
    // The same path text once loading is complete: the key of the engine's
    // language cache.
    std::string cache_key;
    // Word-list alternations; empty when the language has none.
    std::string abbreviations;
    std::string apostrophes;
    std::string measures;
    // The tagger model, shared with the other engines that load the same
    // model file; empty tables when the language has none.
    std::shared_ptr<core::hmm::Resource const> hmm = std::make_shared<core::hmm::Resource const>();
    std::shared_ptr<afst::AFst> postagger;
    // Which tokens get a second lookup ("conditions" of the configuration).
    LookupConditions conditions;
    // Default of the document option detect_headers.
    bool detect_headers = true;
    // Modification time of the configuration file when it was loaded, whole
    // seconds since 1970; -1 when unknown.
    std::atomic<std::int64_t> last_write_time_stamp{-1};
    // Wall-clock seconds of the latest request that returned these data; -1
    // before the first. The cache policy reads it.
    std::atomic<std::int64_t> last_access{-1};

private:
    struct CompiledExpression {
        std::once_flag once;
        Regex regex;
    };
    static Regex const& compiled(CompiledExpression& slot, std::string const& text);

    mutable CompiledExpression abbreviation_regex_;
    mutable CompiledExpression apostrophe_regex_;
    mutable CompiledExpression measure_regex_;
    mutable std::mutex parts_mutex_;
    mutable std::shared_ptr<TokenizerParts const> parts_;
};

} // namespace nox
