/*
 * Carries out a rule's deletion. The "concept" attribute of the function concept becomes a filter,
 * the function concept is aligned to an accepted concept on the same span, and the annotations
 * from there to that concept's end marker are walked. The number of counted attribute values picks
 * the branch: one value deletes whole concepts, more values remove attribute values instead.
 * delete_concept only sets flags and unlinks nothing. The function concept is flagged in both
 * branches, but not when the call returns early for lack of a usable filter.
 */
#include "functions/filter.hpp"

#include "document/blackboard.hpp"
#include "foundation/regex_cache.hpp"
#include "functions/conjecture.hpp"
#include "runtime/concept_list.hpp"

#include <exception>
#include <iostream>

namespace nox {

namespace {

std::string const concept_key = "concept";
std::string const rule_key = "_rule";
std::string const domain_key = "_domain";

bool same_span(Annotation const* annotation, Concept const* concept_)
{
    return annotation != nullptr && annotation->type == annotation_concept && annotation->begin == concept_->begin &&
           annotation->end == concept_->end;
}

// Removed concepts get both flags, whereas a function concept that is not itself the target gets
// concept_deleted alone.
void flag_deleted_and_filtered(Concept* concept_)
{
    concept_->flags.set(concept_deleted);
    concept_->flags.set(concept_deleted_by_function);
}

void mark_nested_deleted_and_filtered(Concept const* concept_)
{
    mark_childeren_as_deleted(concept_, concept_deleted);
    mark_childeren_as_deleted(concept_, concept_deleted_by_function);
}

// The first concept of a sentence's list, "Sentence" over the whole
// sentence, stands for the sentence itself: no rule deletes it.
bool is_sentence_head(Annotation const* annotation)
{
    return annotation->prev == nullptr && annotation->next != nullptr;
}

// The position just after a concept's span: its end marker, or the list's
// end for a concept that has none.
AnnotationPosition span_end(Concept const* concept_)
{
    return AnnotationPosition(concept_->end_marker);
}

} // namespace

std::shared_ptr<BaseFilter> get_filter(std::string const& text)
{
    // "/" and "//" hold no pattern: they are compared as they are.
    if (text.size() < 3 || text.front() != '/' || text.back() != '/') {
        return std::make_shared<EqualFilter>(text);
    }
    std::string pattern = strip_filter_slashes(text);
    try {
        Regex const& regex = RegexFactory::cached_rule_regex(pattern);
        // The lookup above must come first, because the pattern is moved away here.
        return std::make_shared<RegexFilter>(std::move(pattern), regex);
    } catch (std::exception const& error) {
        std::cerr << "Could not parse regular expression. " << error.what() << ":" << text << "\n";
        return nullptr;
    }
}

Concept* algin_to_top_sibling(std::shared_ptr<BaseFilter> const& filter, Concept* concept_)
{
    if (concept_ == nullptr) {
        return nullptr;
    }
    // Starts at concept_ itself, so it wins over its neighbours if the filter accepts it. The run
    // ends at the list's end or at the first annotation that is no concept or has another span.
    for (Annotation* at = concept_; same_span(at, concept_); at = at->next) {
        if ((*filter)(at)) {
            return static_cast<Concept*>(at);
        }
    }
    for (Annotation* at = concept_; same_span(at, concept_); at = at->prev) {
        if ((*filter)(at)) {
            return static_cast<Concept*>(at);
        }
    }
    return concept_;
}

// For "concept", "_rule" and "_domain" the count goes 3, 2, 1, so a function concept with debug
// attributes still takes the whole-concept branch.
unsigned count_valid_attributes(ConceptAttributes const& attributes)
{
    auto count = static_cast<unsigned>(attributes.own.size() + (attributes.shared ? attributes.shared->size() : 0));
    if (count <= 1) {
        return count;
    }
    if (attributes.has_attribute(rule_key)) {
        --count;
        // Stops at one: "_rule" and "_domain" alone give 2, then 1, and do not fall to 0.
        if (count == 1) {
            return count;
        }
    }
    if (attributes.has_attribute(domain_key)) {
        --count;
    }
    return count;
}

void delete_concept(std::shared_ptr<BaseFilter> const& filter, AnnotationPosition first, AnnotationPosition end)
{
    for (AnnotationPosition at = first; at != end && at != AnnotationPosition(); ++at) {
        if ((*filter)(*at) && !is_sentence_head(*at)) {
            auto* const found = static_cast<Concept*>(*at);
            flag_deleted_and_filtered(found);
            mark_nested_deleted_and_filtered(found);
        }
    }
}

void delete_concept_attributes(std::shared_ptr<BaseFilter> const& filter, AnnotationPosition first,
                               AnnotationPosition end, ConceptAttributes const& function_attributes)
{
    for (AnnotationPosition at = first; at != end && at != AnnotationPosition(); ++at) {
        if (!(*filter)(*at)) {
            continue;
        }
        auto* const found = static_cast<Concept*>(*at);
        for (AttributeEntry const& entry : function_attributes.own) {
            if (found->has_attribute(entry.first)) {
                found->remove_attribute(entry.first, to_string(entry.second));
            }
        }
    }
}

std::string FilterHandler::operator()(runtime::Context const& context) const
{
    Concept* const function = context.concept;
    if (function == nullptr) {
        return {};
    }
    std::string const selection = function->get_attribute(concept_key);
    if (selection.empty()) {
        return {};
    }
    std::shared_ptr<BaseFilter> const filter = get_filter(selection);
    // A pattern that did not compile changes nothing: not even the function concept is flagged.
    if (filter == nullptr) {
        return {};
    }
    // Without an accepted sibling the target is the function concept itself, and its own span is
    // walked.
    Concept* const target = algin_to_top_sibling(filter, function);
    if (count_valid_attributes(function->attributes) == 1) {
        delete_concept(filter, AnnotationPosition(target), span_end(target));
        function->flags.set(concept_deleted);
        // delete_concept already spared a sentence head; returning here keeps the steps below from
        // flagging it after all.
        if (is_sentence_head(target)) {
            return {};
        }
        if (context.blackboard != nullptr) {
            delete_conjecture(*context.blackboard, target, target->uri);
        }
        // Needed when the filter accepted no sibling: delete_concept then passed over the target,
        // which is the function concept.
        flag_deleted_and_filtered(target);
        mark_nested_deleted_and_filtered(target);
        return {};
    }
    function->flags.set(concept_deleted);
    delete_concept_attributes(filter, AnnotationPosition(target), span_end(target), function->attributes);
    return {};
}

} // namespace nox
