#pragma once
// The names one language gives its tokens and readings, read from the parts
// of its files that hold them, without loading the language: its name, the
// token map of its configuration, the statuses of its compiled tokenizer
// rules, the "properties" of its lookup chains and the output labels of the
// chains' networks. Their arcs, the tagger model and the word-list
// expressions a load builds are never read.

#include "foundation/break_status.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nox {

struct LanguageLabels {
    // The name a module loaded from the configuration has.
    std::string name;
    // The default token map and the configuration's "tokenizer_mapper".
    icu_detail::TokenMap token_map;
    // The rule statuses of the compiled tokenizer rules (see
    // BreakTable::rule_statuses); empty without rules.
    std::vector<std::int32_t> rule_statuses;
    // Per chain entry, the suffix its "properties" give every answer.
    std::vector<std::string> property_suffixes;
    // The output labels of each network file the chains name (lexicons and
    // guessers), each file once.
    std::vector<std::vector<std::string>> output_labels;
};

// The labels of the language configuration file `config_path` of the data
// folders `folders`; the files it names are found as a load finds them,
// first in the configuration's own folder. The tokenizer rules are read from
// their cache, compiled (and the cache written) as a load does when it does
// not match. Raises nox::Exception, or the JSON library's errors, for what
// keeps a name from being read: a configuration that is no JSON, a
// malformed "tokenizer_mapper" or chain entry, a file it names that is
// missing, tokenizer rules that do not compile, a network file whose header
// and symbol tables cannot be read.
LanguageLabels read_language_labels(std::string const& config_path, std::vector<std::filesystem::path> const& folders);

} // namespace nox
