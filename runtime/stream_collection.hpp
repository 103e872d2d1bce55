#pragma once
// The text streams the domain lexicons of a document ran over, one record per
// stream type, kept in the document's object store under "asi".

#include "document/text_stream.hpp"

#include <array>
#include <memory>

namespace nox {

class Blackboard;

// Indexed by text_stream_type; a record never filled has an empty text.
using stream_collection_type = std::array<annotation_stream_info, 7>;

// The document's collection, made empty (types set, texts empty) and stored
// on first use.
std::shared_ptr<stream_collection_type> get_stream_collection(Blackboard& document);

} // namespace nox
