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

} // namespace nox::icu_detail
