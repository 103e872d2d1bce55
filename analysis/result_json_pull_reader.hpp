#pragma once
// The fast path of the result reader: a pull parser that reads a result JSON
// of the usual shape straight into annotations, without building a JSON tree.
// It takes only what it can read with exactly the result of the tree reader;
// anything else (a syntax error, an unexpected type, a short array, a
// repeated key, a number with a fraction or exponent, a byte-order mark)
// makes it give up without having changed anything, and the caller reads the
// text through the JSON library, which then yields the same annotations or
// the library's own error.

#include "analysis/result_json_reader.hpp"

#include <string_view>

namespace nox {

// Appends the sentences of `text` to the result's list and sets its language
// and id; false, with the result untouched, when the text is not of the usual
// shape.
bool pull_result_json(JsonToResult& result, std::string_view text);

} // namespace nox
