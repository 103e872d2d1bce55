#pragma once
// The symbols and entry texts of a lexicon's plain entries, as the buckets
// building them into one network share them.

#include "compiler/builder/json_tables.hpp"
#include "core-afst/src/network.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nox::compiler {

// True when the path of an entry with this (stripped) text can be built
// without the pattern reader: valid UTF-8 without a zero byte and without any
// character the pattern reader or the wildcard test treats specially.
bool is_plain_lexicon_text(std::string_view text);

// The entry's text as its path reads it: a raw entry without its quotes.
std::string_view stripped_entry(EntryInfo const& entry);

// The input symbol of the end marker of this number: "#end<hex>".
std::string end_marker_symbol(std::uint32_t number);

// The symbols of both sides, shared by the buckets of one lexicon: "eps" 0,
// "EPS" 1, then in order of first use. Thread-safe (one lock; the buckets
// keep their own caches in front of it).
class LexiconSymbols {
public:
    LexiconSymbols();
    nox::afst::Label input(std::string const& text);
    nox::afst::Label output(std::string const& text);
    std::shared_ptr<fst::SymbolTable> lower_table() const;
    std::shared_ptr<fst::SymbolTable> upper_table() const;
    // Renumbers both sides in byte order of their texts ("eps" and "EPS" keep
    // 0 and 1), so that labels do not depend on which bucket met a symbol
    // first; answers the new label of each old one, per side.
    std::pair<std::vector<nox::afst::Label>, std::vector<nox::afst::Label>> sort_by_text();

private:
    struct Side {
        std::unordered_map<std::string, nox::afst::Label> ids;
        std::vector<std::string> texts;
        nox::afst::Label get(std::string const& text);
        std::shared_ptr<fst::SymbolTable> table(char const* name) const;
        std::vector<nox::afst::Label> sort_by_text();
    };
    mutable std::mutex mutex_;
    Side lower_;
    Side upper_;
};

} // namespace nox::compiler
