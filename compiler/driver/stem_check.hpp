#pragma once
// Judging a written stem against the compile analyzer: the text is analysed
// as a small document and the stems of its tokens' readings are compared,
// word by word, with the words of the text.

#include "velmor_analyzer.hpp"
#include "velmor_annotations.hpp"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace nox::compiler::analytics {

// Verdicts of is_valid_stem.
enum : std::int32_t {
    stem_is_valid = 0,  // the text is a stem the language knows
    stem_differs = 1,   // the words stem to something else
    stem_not_found = 2, // the language does not know a word
};

struct StemCollectorResults {
    std::int32_t status = stem_differs;
    // The stems found instead: per word that did not match, its readings'
    // stems each followed by a blank, then a ",".
    std::string stems;
    // The analysis, with its parsed annotations cached.
    velmor::analyzer::Results analysis;
};

// Compares the tokens of parsed annotations with the expected words, the
// n-th token with the n-th word; tokens after the last word are not looked
// at. A word matches when one of its token's readings has it as its stem
// (byte for byte); the verdict's status becomes 0, or 2 when the token
// carries "nf", and stays as it is for a word that does not match.
class StemCollector : public velmor::common::Visitor<StemCollector> {
public:
    StemCollector(StemCollectorResults& results, std::vector<std::string> expected);

    void visit_token(velmor::common::Token const& token);

private:
    StemCollectorResults& results_;
    std::vector<std::string> expected_;
    std::size_t index_ = 0;
};

// Analyses `text` with the analyzer (its own engine and options) and judges
// it: status 0 valid, 1 the stems differ, 2 a word is not known.
StemCollectorResults is_valid_stem(velmor::analyzer::Analyzer const& analyzer, std::string const& text);

// Writes the analysed words again, each followed by a blank, with the first
// letter of every word the language does not know ("nf") upper-cased when it
// is a lower-case letter; other unknown words are written unchanged.
class CapitalizeNotFounds : public velmor::common::Visitor<CapitalizeNotFounds> {
public:
    CapitalizeNotFounds() : Visitor(*this) {}

    void visit_token(velmor::common::Token const& token);
    std::string str() const { return out_.str(); }

private:
    std::ostringstream out_;
};

// The text with every code point that is neither a letter or digit nor one
// of U+0020 to U+002F spelled "<\u" hex ">" (lower-case, no leading zeros):
// a:b gives a<\u3a>b. Backslash escapes (\u and 4 hexadecimal digits, \x and
// 2, \U and 8) count as the code point they name; a malformed escape is
// reported on standard error and its backslash printed as <\u5c>. Invalid
// UTF-8 raises the UTF-8 reader's exception.
std::string unicode_print(std::string const& text);

} // namespace nox::compiler::analytics
