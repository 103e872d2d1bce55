#pragma once
// Two further JSON views of an analysed document: the internal result (every
// token and concept with its flags, then the text streams the domain lexicons
// ran over) and the metadata the rule functions collected.

#include <ostream>

namespace nox {

class Blackboard;

void stream_internal_results_json_format(Blackboard& document, std::ostream& out);
// "{}" when the document holds no metadata. Metadata that is not UTF-8 fail
// with the JSON library's type error.
void stream_json_api_metadata(Blackboard& document, std::ostream& out);

namespace v2 {

void stream_internal_results_json_format(Blackboard& document, std::ostream& out);
// The stream objects, without the surrounding brackets.
void jsonStreams(Blackboard& document, std::ostream& out);
void stream_json_api_metadata(Blackboard& document, std::ostream& out);
void jsonMetaData(Blackboard const& document, std::ostream& out);

} // namespace v2
} // namespace nox
