#pragma once
// Readings from the Unicode general categories of a word's code points alone:
// punctuation, brackets and quotes, currency signs, digit numbers and
// capitalised words. Needs no network.

#include "lookup/lookup_interface.hpp"

namespace nox::afst {

class ICULookup : public LookupInterface {
public:
    // The converter is not used: categories are read from the word as written.
    explicit ICULookup(std::shared_ptr<ILookupConverter> const& converter = nullptr);

    int type() const override { return 10; }
    // At most one reading. Invalid UTF-8 raises the utf8:: exceptions.
    std::vector<std::string> up(std::string const& word) override;
    // One "  -g- reading" line per reading; no heading.
    std::int64_t print_results(std::string const& word) override;
};

} // namespace nox::afst
