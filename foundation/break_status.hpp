#pragma once
// The default meaning of the word-break rule statuses of the tokenizer rules:
// for each status, the texts a token found by such a rule receives ("+Num"
// names a part-of-speech reading, "abbrev" a token property).

#include <cstdint>
#include <map>
#include <string>

namespace nox::icu_detail {

using TokenMap = std::multimap<std::int32_t, std::string>;

// The default map, built on first use; texts of one status keep their
// insertion order. Language modules copy it and extend the copy.
TokenMap const& init_token_map();

// The property a token gets from its rule status when the token map has no
// entry for the status: "prop_" and the status in decimal for a status above
// 999, else none (empty). The tokenizer gives it, and the rule compiler knows
// a language's by it. Inline: the tokenizer asks for every token.
inline std::string unmapped_status_property(std::int32_t status)
{
    return status > 999 ? "prop_" + std::to_string(status) : std::string();
}

} // namespace nox::icu_detail
