#pragma once
// Checks of names and values in rules: concept and group names (which may
// name a built-in "qel::" function or a "::" plug-in function), attribute
// keys in strict mode, variable names, and formatted attribute values f"...".

#include "compiler/driver/source_range.hpp"

namespace nox::compiler::parser::action {

// False, with an error, for a keyword (lexicon, namespace, define, rule), a
// one-byte name or an unknown "qel::" function. A "::" plug-in name is
// accepted, with an error recorded when the compilation disables plug-in
// calls (or there is no compilation).
bool check_concept_names(SourceRange const& range);

// In strict mode an error for a key with a byte other than "_" and a-z.
// Always true.
bool check_attribute_key_names(SourceRange const& range);

// A warning at the name of a "define" that no reference can use: ${A} and
// ${_ab} are text, not references (see is_reference_name). Always true: the
// definition stands, as it always did.
bool check_variable_name(SourceRange const& range);

// True when the value (from its "f" to its closing quote) is a valid
// formatted string. Faults are reported through invalid_statement, so only
// the first error of a compilation shows.
bool check_formated_attributes_fn(SourceRange const& range);

namespace detail {
bool check_formatted_value(SourceRange const& range);
}

template <typename Range>
bool check_formated_attributes_template(Range const& range)
{
    return detail::check_formatted_value(SourceRange(range.begin(), range.end()));
}

} // namespace nox::compiler::parser::action
