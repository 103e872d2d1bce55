#pragma once
// The shared, read-only data of one loaded language, cached by the engine
// under the path of the language's configuration file.

#include "segmentation/hmm_model.hpp"

#include <unicode/rbbi.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace nox {

class LanguageModuleData {
public:
    LanguageModuleData() = default;
    ~LanguageModuleData();
    LanguageModuleData(LanguageModuleData const&) = delete;
    LanguageModuleData& operator=(LanguageModuleData const&) = delete;

    // The iterator compiled from the rule text in this process; it owns the
    // rule bytes then. Empty when the rules came from the cache file.
    std::shared_ptr<icu::RuleBasedBreakIterator> compiled_tokenizer;
    std::uint32_t tokenizer_rules_size = 0;
    // The compiled tokenizer rules, or null. Every document's break iterator
    // reads them without a copy: they stay valid and unchanged while the data
    // live.
    std::uint8_t const* tokenizer_rules = nullptr;
    // The bytes were read from the cache file and are freed with the data.
    bool owns_tokenizer_rules = false;
    // Path text of the configuration file.
    std::string filename;
    // The same path text once loading is complete: the key of the engine's
    // language cache.
    std::string cache_key;
    // The tagger model; empty tables when the language has none.
    core::hmm::Resource hmm;
    // Modification time of the configuration file when it was loaded, whole
    // seconds since 1970; -1 when unknown.
    std::atomic<std::int64_t> last_write_time_stamp{-1};
    // Wall-clock seconds of the latest request that returned these data; -1
    // before the first. The cache policy reads it.
    std::atomic<std::int64_t> last_access{-1};
};

} // namespace nox
