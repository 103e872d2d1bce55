#pragma once
// A hand-written result JSON for the readers of the class wrapper and what
// walks their model. Header-only: also used by programs that link only the
// shared library.
//
// Sentence 1 "The leaves zorp ‽." holds a "Sentence" concept with attributes,
// "The" (one reading), the concept "Animal" over "leaves zorp" with a key
// written twice in its attributes, "leaves" (two readings with the stem
// "leave" and a third "leaf" with a component), "zorp" (unknown: "nf"),
// "‽" (no readings) and "."; sentence 2 "Paris" has no "Sentence" concept.

namespace velmor_test {

inline char const* const result_json_sample = R"({
  "id": "doc-7",
  "language": "xx",
  "sentences": [
    [1, 0, 18, [
      [2, 0, 18, "Sentence", {"lang": ["xx"]}],
      [3, 0, 3, "The", ["init-cap"], [["the", "Det"]]],
      [2, 4, 15, "Animal", {"b": ["2"], "a": ["1", "1"]}],
      [3, 4, 10, "leaves", ["b", "a", "a"],
        [["leave", "V", "3sg"], ["leave", "Nn", "Pl", "Pl"], ["leaf", "Nn", "Pl", [["leaf", "Nn", "Sg"]], 7]]],
      [3, 11, 15, "zorp", ["nf"], [["zorp", "Nn-Std"]]],
      [3, 16, 17, "‽", [], []],
      [3, 17, 18, ".", ["punct"], [[".", "Punct"]]]
    ], {"ignored": ["yes"]}],
    [1, 19, 24, [
      [3, 19, 24, "Paris", [], [["Paris", "Prop"]]]
    ]]
  ]
})";

} // namespace velmor_test
