#pragma once
// A handle on one language's shared data, made anew for every request, and
// the per-document objects it hands out: the word break iterator and the
// abbreviation, apostrophe and measure expressions.

#include "foundation/regex.hpp"

#include <unicode/brkiter.h>
#include <unicode/rbbi.h>

#include <memory>
#include <string>

namespace nox {

class BreakTable;
class LanguageModuleData;

// One document's word break iterator. It reads the language's compiled rule
// bytes without a copy, so it keeps the language data alive.
class TokenizerFacade {
public:
    // The same object as `iterator` when built from rules; null when built
    // for a locale.
    icu::RuleBasedBreakIterator* rules_iterator = nullptr;
    std::unique_ptr<icu::BreakIterator> iterator;
    // The walk of the same rules' tables, which breaks a text as `iterator`
    // does; null when built for a locale or when the rules' form is not the
    // one it reads (a null table built from rules still holds the shared
    // parts, whose bytes the iterator reads).
    std::shared_ptr<BreakTable const> table;
    std::shared_ptr<LanguageModuleData const> data;
};

class LanguageModule {
public:
    // The language text exactly as requested.
    std::string language;
    // The configuration file's name relative to its data folder, without
    // ".language" ("english").
    std::string name;
    std::shared_ptr<LanguageModuleData> data;

    // Copies sharing the language's compiled expression; an empty Regex when
    // the language has no such list.
    Regex get_abbreviations() const;
    Regex get_apostrophes() const;
    Regex get_measures() const;

    // A new break iterator: from the compiled rules, or ICU's word iterator
    // for the configuration's "tokenizer_locale". Null without data. Raises
    // nox::Exception "ERROR: assigning tokenizer parser" or "ERROR: Could not
    // load tokenizer for locale :<locale>".
    std::shared_ptr<TokenizerFacade> get_tokenizer() const;
};

} // namespace nox
