#pragma once
// Language sections: a text cut at runs of line breaks into pieces, each
// piece identified on its own, neighbours of one language joined and weak
// sections folded into the one before, written as a JSON array
// [{"begin_offset":0,"end_offset":42,"language":"english"}, ...] whose
// offsets count bytes of the UTF-8 input. The sections are contiguous and
// cover the whole text; an empty text gives "[]".

#include "segmentation/language_identifier.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace nox::lid {

struct LidSection {
    // A code, or a language name when the identifier answers long names.
    std::string language;
    std::size_t begin = 0; // first byte
    std::size_t end = 0;   // just after the last byte
    double probability = 0;
};

// A piece counts when a language was decided from at least three words.
bool valid_condition(SectionDetectionResult const& result);

// Averages a confident piece (probability above 0.5) into the running
// section; the counts become the piece's in any case.
void update_probability(SectionDetectionResult& running, SectionDetectionResult const& piece);

namespace detail {

// The cutting, identifying and joining over `identify`, then the folding.
// A cut comes at the first byte after two or more line breaks (CR LF counts
// two; breaks add up until a cut) that lies more than 18 bytes after the
// section's start and begins a code point.
std::vector<LidSection> find_sections(LIDStoreInterface& identifier, std::string const& default_language,
                                      char const* text, std::size_t length);

// The JSON array of the sections; `text` only when `with_text` is set.
std::string write_sections(std::vector<LidSection> const& sections, char const* text, bool long_names, bool with_text);

} // namespace detail

} // namespace nox::lid
