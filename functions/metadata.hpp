#pragma once
// Document metadata and dates set from rules. The date functions hand their
// work to plug-in functions (the analyzer's set_document_date_function and
// resolve_date_function); before the first date call of a document, its
// date options are passed to every plug-in as document properties, after one
// "open_doc" trigger.

#include "functions/call_context.hpp"

#include <array>
#include <string>

namespace nox {

// The date options, in the order they are passed.
extern std::array<std::string, 4> const date_option_keys;
// Triggered once per document before its first document property.
extern std::string const open_doc_function;

// qel::set_document_date: asks the date plug-in for the document's date and
// appends its answer (also an empty one) to the metadata "document_date".
struct SetDocumentDateAttHandler {
    std::string operator()(runtime::Context const& context) const;
};

// qel::resolve_date: triggers the date plug-in's resolution for the match.
struct ResolveDateAttHandler {
    std::string operator()(runtime::Context const& context) const;
};

// qel::set_metadata: appends the function concept's own attributes to the
// document's metadata, each value as a JSON string under its key; the debug
// attributes "_rule" and "_domain" stay out.
struct SetMetaDataHandler {
    std::string operator()(runtime::Context const& context) const;
};

// Passes each date option the document's option view holds to the plug-ins,
// at most once per document. Nothing is passed when the document does not
// allow plug-ins; a key whose pass fails is passed again at the next call.
void set_arguments(runtime::Context const& context);

} // namespace nox
