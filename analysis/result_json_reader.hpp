#pragma once
// Reads a result JSON (the public result layout) back into a document: its
// sentences, tokens, readings and concepts, then the end markers, the
// sentence index, the language and the id. The text comes from hosts: parse,
// type and range errors surface with the JSON library's texts, and no array
// is read past its end. Nothing is rolled back on an error, but no list is
// left malformed.
//
// Texts of the usual shape are read by a pull parser straight into the
// annotations (result_json_pull_reader.hpp); any other text goes through the
// JSON library's tree, which gives the same annotations and the errors.

#include "document/annotation.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace nox {

class Blackboard;

// The deepest nesting of component readings read (a token's readings are
// level 1); deeper ones raise std::runtime_error.
constexpr int max_reading_depth = 256;

struct JsonToResult {
    AnnotationCollection* annotations = nullptr; // not owned
    std::string language;
    std::string id;
};

// Reads the text up to its first NUL, but at most `length` bytes.
void json_to_annotations_v2(Blackboard& document, char const* text, unsigned long length);
// Parses a NUL-terminated text and appends its sentences to the result's list.
void json_to_nox_results_v2(JsonToResult& result, char const* text);
// The same from a parsed value.
void json_to_nox_results_v2(JsonToResult& result, nlohmann::json const& value);
// Builds one sentence with its annotations and appends it.
void add_sentence(nlohmann::json const& sentence, AnnotationCollection& annotations);
// Completes the document from a read result: language, id, sentence index,
// end markers (each in the list of the concept's own sentence) and
// end-of-stream markers.
void results_to_annotations_v2(Blackboard& document, JsonToResult& result);

} // namespace nox
