/*
 * Turns a range of annotations into text by walking it once while a string visitor appends each
 * annotation's share to one output string. The public functions differ in the visitor they choose
 * and in what they do to the result: literal and canonical texts are trimmed, the part-of-speech
 * sequence is returned as built. The two canonical lookups prefer the concept's stored attribute
 * and render its own range only when that is empty.
 */
#include "document/annotation_text.hpp"

#include "document/text_stream.hpp"
#include "foundation/case_folding.hpp"
#include "foundation/string_utils.hpp"

namespace nox {

namespace {

template <typename StringVisitor>
std::string render(AnnotationPosition first, AnnotationPosition const& last)
{
    std::string out;
    StringVisitor visitor(out);
    // Equality is the only stop, so `last` must be reachable by stepping forward from `first`;
    // equal positions give an empty string.
    for (; first != last; ++first) {
        visitor.visit(static_cast<Annotation const*>(*first));
    }
    return out;
}

AnnotationPosition own_range_end(Concept const* concept_)
{
    return AnnotationPosition(concept_->end_marker);
}

AnnotationPosition own_range_begin(Concept const* concept_)
{
    return AnnotationPosition(const_cast<Concept*>(concept_)); // positions hold mutable pointers; nothing is changed
}

} // namespace

std::string get_annotation_string(AnnotationPosition const& first, AnnotationPosition const& last)
{
    return std::string(string::trim_blanks_and_controls(render<visit_literal_string<>>(first, last)));
}

std::string get_annotation_real_string(AnnotationPosition const& first, AnnotationPosition const& last)
{
    return std::string(string::trim_blanks_and_controls(render<visit_canonical_string<>>(first, last)));
}

std::string get_canonical(Concept const* concept_)
{
    std::string const& canonical = concept_->get_attribute("canonical");
    if (!canonical.empty()) {
        return canonical;
    }
    return get_annotation_string(own_range_begin(concept_), own_range_end(concept_));
}

std::string get_person_canonical(Concept const* concept_)
{
    std::string const& canonical = concept_->get_attribute("canonical");
    if (!canonical.empty()) {
        return canonical;
    }
    return string::camel_case_word(get_annotation_real_string(own_range_begin(concept_), own_range_end(concept_)), ' ');
}

std::string get_pos_sequence(Concept const* concept_)
{
    return render<visit_pos_string<>>(own_range_begin(concept_), own_range_end(concept_));
}

std::string cleanup_input(std::string const& text)
{
    return string::cleanup_input(text);
}

} // namespace nox
