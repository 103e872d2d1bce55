#pragma once
// Document metadata and dates set from rules.

#include "functions/call_context.hpp"

#include <string>

namespace nox {

// qel::set_document_date: sets the document date through the date plug-in.
struct SetDocumentDateAttHandler {
    std::string operator()(runtime::Context const& context) const;
};

// qel::resolve_date: resolves a date concept through the date plug-in.
struct ResolveDateAttHandler {
    std::string operator()(runtime::Context const& context) const;
};

// qel::set_metadata: records the function concept's attributes as document metadata.
struct SetMetaDataHandler {
    std::string operator()(runtime::Context const& context) const;
};

} // namespace nox
