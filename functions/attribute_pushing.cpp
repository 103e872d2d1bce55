/*
 * Copies attributes from one concept of a match to others. Both handlers read where the entries
 * come from and go to, look the concepts up from the function concept and leave the copying to
 * inherit_attributes. They return an empty string on each path, as their effect lies in the
 * receivers' attributes. PushAttHandler picks concepts with filters and can reach several
 * receivers in a capture, while InheritAttHandler compares names exactly and joins one source to
 * one receiver.
 */
#include "functions/attribute_pushing.hpp"

#include "document/printers.hpp"
#include "foundation/logger.hpp"
#include "functions/filter.hpp"

#include <memory>

namespace nox {

namespace {

std::string const from_key = "from";
std::string const to_key = "to";
std::string const attributes_key = "attributes";

// The first value of `key`: from the call's arguments when it carries them,
// else the function concept's attribute.
std::string argument(runtime::Context const& context, std::string const& key)
{
    // The choice is made for the whole call, not per key: a key absent from the arguments is not
    // looked up on the function concept.
    if (context.arguments) {
        return get_attribute(*context.arguments, key);
    }
    return context.concept->get_attribute(key);
}

bool shares_span(Annotation const* annotation, Concept const* concept_)
{
    return annotation->begin == concept_->begin && annotation->end == concept_->end;
}

} // namespace

void inherit_attributes(Concept const* source, Concept* receiver, std::string const& key_filter)
{
    // A filter left null lets every key pass below, whereas a filter text for which get_filter
    // gives null copies nothing at all.
    std::shared_ptr<BaseFilter> filter;
    if (!key_filter.empty()) {
        filter = get_filter(key_filter);
        if (filter == nullptr) {
            return;
        }
    }
    // A copy first: the receiver may be the source, and adding to a list
    // while walking it would move its entries.
    std::vector<AttributeEntry> entries;
    auto const take = [&](Attributes const& list) {
        for (AttributeEntry const& entry : list) {
            if (filter == nullptr || (*filter)(entry.first)) {
                entries.push_back(entry);
            }
        }
    };
    take(source->attributes.own);
    if (source->attributes.shared) {
        take(*source->attributes.shared);
    }
    for (AttributeEntry const& entry : entries) {
        receiver->add(entry, ConceptAttributeStoreType::automatic);
    }
}

std::vector<Concept*> find_concepts(Concept* concept_, std::string const& name)
{
    std::vector<Concept*> found;
    Annotation* start = concept_;
    Annotation* before = concept_->prev;
    // Only direct neighbours with exactly the same begin and end are stepped over; the first one
    // that differs ends the walk back.
    while (before != nullptr && shares_span(before, concept_)) {
        start = before;
        before = before->prev;
    }
    if (before == nullptr) {
        // The walk reached the head of the sentence's list.
        start = concept_;
    }
    // The end marker itself is not examined, and without one the walk runs to the end of the list.
    Annotation const* const stop = concept_->end_marker;
    for (Annotation* at = start; at != nullptr && at != stop; at = at->next) {
        if (at->type != annotation_concept) {
            continue;
        }
        auto* const candidate = static_cast<Concept*>(at);
        if (!candidate->is_deleted() && candidate->uri == name) {
            found.push_back(candidate);
        }
    }
    return found;
}

std::string PushAttHandler::operator()(runtime::Context const& context) const
{
    Concept* const function = context.concept;
    if (function == nullptr) {
        return {};
    }
    std::string const to = argument(context, to_key);
    std::string const from = argument(context, from_key);
    if (to.empty() || from.empty()) {
        NOX_LOG(wlog::runtime_logger_id, wlog::error,
                "qel::push_att function requires a 'from' and 'to' attribute !" << function->attributes);
        return {};
    }
    std::shared_ptr<BaseFilter> const source_filter = get_filter(from);
    if (source_filter == nullptr) {
        return {};
    }
    Concept* const source = algin_to_top_sibling(source_filter, function);
    std::shared_ptr<BaseFilter> const receiver_filter = get_filter(to);
    if (receiver_filter == nullptr) {
        return {};
    }
    // The key filter is read from the function concept even when "from" and "to" came from the
    // arguments.
    std::string const key_filter = function->get_attribute(attributes_key);
    if (context.capture == nullptr) {
        // Without a capture there is a single receiver, sought from the source rather than from
        // the function concept.
        inherit_attributes(source, algin_to_top_sibling(receiver_filter, source), key_filter);
        return {};
    }
    Annotation const* const stop = context.capture->end_marker;
    for (Annotation* at = context.capture; at != nullptr && at != stop; at = at->next) {
        // The source may pass the receiver filter too and is then handed its own entries, which
        // inherit_attributes allows by copying them first.
        if ((*receiver_filter)(at)) {
            inherit_attributes(source, static_cast<Concept*>(at), key_filter);
        }
    }
    return {};
}

std::string InheritAttHandler::operator()(runtime::Context const& context) const
{
    Concept* const function = context.concept;
    if (function == nullptr) {
        return {};
    }
    std::string const to = function->get_attribute(to_key);
    std::string const from = function->get_attribute(from_key);
    if (to.empty() || from.empty()) {
        NOX_LOG(wlog::runtime_logger_id, wlog::error, "qel::inherit function requires a from and to attributes !");
        return {};
    }
    std::vector<Concept*> const receivers = find_concepts(function, to);
    if (receivers.empty()) {
        return {};
    }
    std::vector<Concept*> const sources = find_concepts(function, from);
    if (sources.empty()) {
        return {};
    }
    // Further matches are ignored: with two concepts named by "to", only the earlier in the list
    // receives. The same name in "from" and "to" makes one concept both source and receiver.
    inherit_attributes(sources.front(), receivers.front(), function->get_attribute(attributes_key));
    return {};
}

} // namespace nox
