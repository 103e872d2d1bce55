#pragma once
// Debug printers: the raw dump of annotation lists (every sentence, token,
// reading, concept and end marker with offsets, flags and attributes) and the
// printers of attribute lists: plain (key=value;), verbose (l:/s: marking own
// and shared entries) and a JSON object of value arrays.

#include "document/annotation.hpp"
#include "document/attributes.hpp"
#include "document/visitor.hpp"

#include <functional>
#include <ostream>
#include <string>

namespace nox {

// Writes the dump of each annotation it visits, one line each (a sentence's
// list follows its own line), flushing after every line.
class RawAnnotationPrinter : public Visitor<RawAnnotationPrinter> {
public:
    using Visitor<RawAnnotationPrinter>::visit;
    explicit RawAnnotationPrinter(std::ostream& out_) : out(&out_) {}

    bool visit(Sentence const& sentence);
    bool visit(Concept const& concept_);
    // The token line with its readings; answers false.
    bool visit(Token const& token);
    bool visit(EndAnnotation const& end_marker);
    bool visit(EndOfStream const& end_of_stream);

    std::ostream* out; // not owned
};

// Prints, to standard output, the annotations from the concept up to (not
// including) its end marker; answers the end marker.
Annotation* print_annotaion_range(Concept* concept_);

// Selects the verbose attribute form when written to a stream.
struct print_verbose {
    ConceptAttributes const* attributes;
};

// key "=" value ";" for each entry.
std::ostream& operator<<(std::ostream& out, Attributes const& attributes);
// The own entries, then the shared block's.
std::ostream& operator<<(std::ostream& out, ConceptAttributes const& attributes);
// "l:" key ":" value ";" for own entries, "s:" ... for shared ones.
std::ostream& operator<<(std::ostream& out, print_verbose const& verbose);

// The accepted entries (own first, then shared) as one JSON object; values of
// consecutive entries with one key form one array: {"a":["1","2"],"b":["3"]}.
// A key in both lists is one member, written with the own keys: its own
// values, then the shared values the own list does not hold.
// An empty predicate throws std::bad_function_call at the first entry.
void to_json(std::ostream& out, ConceptAttributes const& attributes,
             std::function<bool(std::string const&)> const& accept);
// The same, appended to a text.
void to_json(std::string& out, ConceptAttributes const& attributes,
             std::function<bool(std::string const&)> const& accept);

} // namespace nox
