/*
 * Writes two JSON views of a document straight to a stream: the sentences followed by the text
 * streams, and the metadata alone. The functions outside v2 only forward to their namesakes inside
 * it. Brackets and commas are put by hand around the pieces, so the output is one valid object
 * only when the pieces come in this order.
 */
#include "analysis/internal_result_json.hpp"

#include "analysis/result_json_writer.hpp"
#include "document/blackboard.hpp"
#include "foundation/stream_type.hpp"
#include "runtime/stream_collection.hpp"

#include <nlohmann/json.hpp>

namespace nox {

void stream_internal_results_json_format(Blackboard& document, std::ostream& out)
{
    v2::stream_internal_results_json_format(document, out);
}

void stream_json_api_metadata(Blackboard& document, std::ostream& out)
{
    v2::stream_json_api_metadata(document, out);
}

namespace v2 {

void stream_internal_results_json_format(Blackboard& document, std::ostream& out)
{
    AttributeFilter const sentence_filter = json_printer_attribute_filter_dbg;
    out << '{';
    // The ',' in front of "streams" relies on this call having written at least one member of the
    // open object.
    jsonSentences<DebugJSONFormatter>(document, out, std::make_shared<FilterNothing>(), sentence_filter);
    out << ",\"streams\" : [";
    jsonStreams(document, out);
    out << "]}";
}

void jsonStreams(Blackboard& document, std::ostream& out)
{
    auto const collection = get_stream_collection(document);
    // Cleared only once an object is written, so skipped empty streams leave no stray comma: texts
    // "", "a", "b" give two objects and one ','.
    bool first = true;
    for (annotation_stream_info const& stream : *collection) {
        if (stream.text.empty()) {
            continue;
        }
        if (!first) {
            out << ',';
        }
        first = false;
        out << "{ \"type\":" << encoded_quoted_string{get_stream_name(stream.type)}
            << ",\"text\":" << encoded_quoted_string{stream.text} << '}';
    }
}

void stream_json_api_metadata(Blackboard& document, std::ostream& out)
{
    jsonMetaData(document, out);
}

void jsonMetaData(Blackboard const& document, std::ostream& out)
{
    if (document.metadata == nullptr) {
        out << "{}";
        return;
    }
    out << *document.metadata;
}

} // namespace v2
} // namespace nox
