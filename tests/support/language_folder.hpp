#pragma once
// A language-data folder for tests: a complete small language "xx", the
// "generic" language and, for the language listing, a versioned copy of "xx"
// and a configuration that is not valid JSON.

#include <nlohmann/json.hpp>

#include <filesystem>

namespace velmor_test {

// Writes into `folder` (which must exist):
// - xx.language: morph_chain (lexicon xx.fst: "dog", "walks", "Paris"),
//   not_found (xx-guess.fst) and property_chain "names" (xx-names.fst),
//   abbreviations, apostrophe and measure lists, the tagger model xx.hmm, the
//   postagger network xx-pos.fst, the rule file xx.rules, tokenizer_mapper,
//   conditions and "detect_headers": false;
// - generic.language: tokenizer_locale "en" and nothing else;
// - xx@1.2.language (tokenizer_locale and morph_chain) and yy.language
//   (invalid JSON).
void write_language_folder(std::filesystem::path const& folder);

// The configuration that xx.language holds.
nlohmann::json xx_language_config();

} // namespace velmor_test
