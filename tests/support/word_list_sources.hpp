#pragma once
// Rule sources of the shape people write around a word list: one source
// defines the list as a variable, `UNIT` = ( <"word0"> | <"word1"> | ... ), and
// another holds rules that each use it once, `rule:{ <"item7"> ${UNIT} } =
// Amount7;`. Substituted, the rules grow to the list's size times their
// count: megabytes from a few dozen kilobytes of sources. With phrases, a
// source between them defines `PHRASE` as that many alternatives, each a
// title followed by the list (`<"title3"> ${UNIT}`), and the rules use
// `${PHRASE}`: a list of names after each of a few dozen titles makes one
// value of megabytes.

#include <cstddef>
#include <ostream>
#include <string>

namespace velmor_test {

struct WordListShape {
    std::size_t alternatives = 100; // words of the list
    std::size_t rules = 100;        // rules that use it
    std::size_t phrases = 0;        // alternatives of PHRASE; none: the rules use the list itself
    std::string word = "word";      // the words are this followed by their number
};

struct WordListSources {
    std::string definitions; // "a_defs.qel"
    std::string rules;       // "b_rules.qel"
    std::string phrases;     // "ab_phrases.qel", with phrases only (empty otherwise)
};

WordListSources word_list_sources(WordListShape const& shape);

// "100 words x 2500 rules", as tests name a shape.
void PrintTo(WordListShape const& shape, std::ostream* out);

} // namespace velmor_test
