#pragma once
// Compiled tokenizer rules. Compiling ICU break rules is slow, so the binary
// form lies beside the rule file as "<rule file>_cache": the bytes of
// getBinaryRules() followed by a digest of them, of the rule text and of the
// ICU version. A cache whose digest does not match (damaged, from other rules
// or another ICU) or that ICU rejects is compiled and written again; ICU never
// sees bytes the digest does not vouch for.

#include <filesystem>
#include <string>

namespace nox {

class LanguageModuleData;

// Fills the tokenizer members of `data` from the cache when it matches the
// rule file, else by compiling. `name` is only shown in the log line of
// compiling.
void check_tokenizer_cache_file(std::filesystem::path const& rule_file, std::string const& name,
                                LanguageModuleData& data);

// Compiles the rule text into `data` and writes the cache. An empty rule file
// changes nothing; a syntax error raises nox::Exception "Loading regex parser
// :\n - file:<rule file>\n - line:<line>:<offset>" and leaves `data` as it
// was. An unreadable rule file raises nox::file::load's error; a cache that
// cannot be written is logged at warning level and the rules stay in memory.
void create_tokenizer_cache_file(std::filesystem::path const& rule_file, std::string const& name,
                                 LanguageModuleData& data);

// Checks one rule file with scratch data, so it compiles and writes only when
// the cache is missing or rejected.
void create_tokenizer_cache_file(std::string const& rule_file);

// The public entry's step: compiles one rule file with scratch data and
// writes its cache, whatever cache lies there. A host asking for a
// compilation gets one, and the errors of its rules.
void compile_tokenizer_rules(std::string const& rule_file);

} // namespace nox
