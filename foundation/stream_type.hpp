#pragma once
// The kinds of text stream built over a document, and their names.

#include <cstdint>
#include <map>
#include <string>

namespace nox {

enum class text_stream_type : std::uint32_t {
    literal = 0,
    stem = 1,
    normalized_literal = 2,
    normalized_stem = 3,
    component = 4,
    head = 5,
    canonical = 6,
    no_stream = 7, // the answer for an unknown name
};

// Name -> kind; "lemma" and "normalized_lemma" are the second names of stem
// and normalized_stem.
std::map<std::string, text_stream_type> const& stream_types();

// The first name (alphabetically) of the kind: stem gives "lemma"; a kind
// without a name gives "literal".
std::string const& get_stream_name(text_stream_type const& type);
// The kind named by `name` (case-sensitive), no_stream when unknown. A text
// longer than two characters that begins with '"' loses its first and last
// characters first.
text_stream_type get_stream_type(std::string const& name);

} // namespace nox
