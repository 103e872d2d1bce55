#pragma once
// Formatted attribute values (f-strings) are computed per match: the library
// hands each template to the plug-in function the analyzer names (option
// "resolve_formated_attribute_function"), which reads the match through the
// thread's plug-in match context and answers the text. Values that cannot be
// resolved leave the list.

#include "document/attributes.hpp"
#include "functions/call_context.hpp"

#include <string>

namespace nox {

class Blackboard;

// The plug-in's text for one template; empty for a template without
// variables (or a malformed one) and when the document allows no plug-ins.
// Errors of the plug-in call pass out; an answer that is not valid UTF-8 is
// refused (plugins::checked_answer).
std::string resolve_attribute(Blackboard& blackboard, std::string const& pattern, runtime::Context& context);

// Resolves every formatted value of the list not resolved yet, in order, and
// removes those that stay empty; text values and resolved values stay.
void resolve_attributes(Blackboard& blackboard, Attributes& attributes, runtime::Context& context);

} // namespace nox
