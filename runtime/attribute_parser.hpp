#pragma once
// Attribute strings: "@" followed by name=value items separated by ";".
// Two grammars read them into an attribute list, in the order of the text
// (repeated keys and pairs all kept):
// - insertion (parse_attributes): the attributes a rule or a lexicon entry
//   gives a new concept. A value is a quoted text ("..."; \" stands for a
//   quote), a raw text ("""..."""), a formatted value (f"..." or f"""...""",
//   an AttributeFormatValue resolved later against the match) or plain text
//   up to the next ';'. Nothing is skipped inside the text.
// - matcher (parse_attributes_matcher): the conditions an ATT label puts on
//   a concept. A value keeps the mark of its kind: an exact value "..." is
//   read as '"' and the text, a pattern /.../ as '/' and the text, a raw
//   text """...""" as the text alone. Blanks are skipped before '@', after
//   '=' and around ';'.
// Surrounding blanks are skipped. A text that does not parse as a whole
// writes "ERROR:[" text "]" on standard output and gives the items read
// before the fault. A broken formatted value (insertion) or a backslash not
// followed by a quote in an exact value (matcher) throws
// AttributeExpectationError.

#include "document/attributes.hpp"
#include "foundation/exception.hpp"

#include <optional>
#include <string>

namespace nox {

class AttributeExpectationError : public Exception {
public:
    explicit AttributeExpectationError(std::string const& message);
};

Attributes parse_attributes(std::string const& text);
Attributes parse_attributes_matcher(std::string const& text);
// The matcher grammar for texts read once at load: the list, or none (and
// nothing written) when the text does not parse as a whole.
std::optional<Attributes> parse_attributes_matcher_checked(std::string const& text);

} // namespace nox
