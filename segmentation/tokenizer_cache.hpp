#pragma once
// Compiled tokenizer rules. Compiling ICU break rules is slow, so the binary
// form lies beside the rule file as "<rule file>_cache", exactly the bytes of
// getBinaryRules(); a cache that ICU rejects is compiled and written again.

#include <filesystem>
#include <string>

namespace nox {

class LanguageModuleData;

// Fills the tokenizer members of `data` from the cache when ICU accepts it,
// else by compiling. `name` is only shown in the console line of compiling.
void check_tokenizer_cache_file(std::filesystem::path const& rule_file, std::string const& name,
                                LanguageModuleData& data);

// Compiles the rule text into `data` and writes the cache. An empty rule file
// changes nothing; a syntax error raises nox::Exception "Loading regex parser
// :\n - file:<rule file>\n - line:<line>:<offset>" and leaves `data` as it
// was. The file errors are the stream library's or nox::file::load's.
void create_tokenizer_cache_file(std::filesystem::path const& rule_file, std::string const& name,
                                 LanguageModuleData& data);

// The public entry's step: checks one rule file with scratch data, so it
// compiles and writes only when the cache is missing or rejected.
void create_tokenizer_cache_file(std::string const& rule_file);

} // namespace nox
