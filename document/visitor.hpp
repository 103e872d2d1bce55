#pragma once
// The base of every walker over a document's annotations (text streams, text
// functions, the debug dump, the rule runtime's encoders). The non-virtual
// visit(annotation) dispatches on the type code to the derived visitor's
// handler for that type; a sentence's handler answers whether its own list is
// walked next (through the virtual visit(collection)). A derived visitor
// declares `using Visitor<Derived>::visit;` and the handlers it needs; the
// defaults here walk sentences and ignore everything else.

#include "document/annotation.hpp"

namespace nox {

template <typename Derived>
class Visitor {
public:
    Visitor() = default;
    // A copy would still point at the original visitor.
    Visitor(Visitor const&) = delete;
    Visitor& operator=(Visitor const&) = delete;
    virtual ~Visitor() = default;

    // Every annotation of the list, head to tail.
    virtual void visit(AnnotationCollection const& annotations)
    {
        for (Annotation const* a = annotations.head; a != nullptr; a = a->next) {
            visit(a);
        }
    }

    // One annotation (a sentence with its whole list).
    void visit(Annotation const* a)
    {
        switch (a->type) {
        case annotation_sentence: {
            auto const& sentence = static_cast<Sentence const&>(*a);
            if (derived()->visit(sentence)) {
                visit(sentence.annotations);
            }
            break;
        }
        case annotation_concept:
            derived()->visit(static_cast<Concept const&>(*a));
            break;
        case annotation_token:
            derived()->visit(static_cast<Token const&>(*a));
            break;
        case annotation_end:
            derived()->visit(static_cast<EndAnnotation const&>(*a));
            break;
        case annotation_end_of_stream:
            derived()->visit(static_cast<EndOfStream const&>(*a));
            break;
        default:
            break;
        }
    }

    // Default handlers: true walks the sentence's list; the others' answers
    // are not used by the walk.
    bool visit(Sentence const& /*sentence*/) { return true; }
    bool visit(Concept const& /*concept*/) { return false; }
    bool visit(Token const& /*token*/) { return false; }
    bool visit(EndAnnotation const& /*end_marker*/) { return false; }
    bool visit(EndOfStream const& /*end_of_stream*/) { return false; }

protected:
    // The derived visitor; converted on use, because during the base's
    // construction the derived object does not exist yet.
    Derived* derived() { return static_cast<Derived*>(this); }
};

} // namespace nox
