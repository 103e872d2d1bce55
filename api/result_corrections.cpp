// Small corrections a host makes to a result before or between domain runs:
// find a concept, add one over whole tokens, drop readings of a part of
// speech. A failed search is an answer (NULL or no change), not an error.

#include "api/c_arguments.hpp"
#include "api/error_guard.hpp"
#include "document/blackboard.hpp"
#include "foundation/exception.hpp"
#include "foundation/unicode.hpp"
#include "nox_api.h"
#include "runtime/add_concept.hpp"
#include "runtime/annotation_navigation.hpp"
#include "segmentation/offset_table.hpp"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <stdexcept>

using nox::api::guarded;

namespace {

nox::Blackboard& document_of(nox_object* result)
{
    return *nox::api::result_handle(result, nox::api::result_not_initialized).blackboard;
}

// Code-point offsets become byte offsets only where the document has a table
// (a result read from JSON has none and takes them as they are).
std::uint32_t byte_offset(nox::Blackboard const& document, std::uint32_t offset, bool unicode)
{
    if (unicode && document.offset_table != nullptr) {
        return nox::from_unicode_2_utf8_offset(document.offset_table.get(), offset);
    }
    return offset;
}

// The annotation list of the sentence holding `begin`; null when there is no
// such sentence or it holds nothing.
nox::AnnotationCollection* sentence_list(nox::Blackboard const& document, std::uint32_t begin)
{
    auto const* info = nox::get_sentence(document, begin);
    if (info == nullptr || info->annotations == nullptr || info->annotations->empty()) {
        return nullptr;
    }
    return info->annotations;
}

nox::AnnotationPosition first_token_from(nox::AnnotationPosition position, std::uint32_t begin)
{
    for (; position != nox::AnnotationPosition(); ++position) {
        if (position->type == nox::annotation_token && position->begin == begin) {
            break;
        }
    }
    return position;
}

// While it lives, the document's own collector records the concept of the
// same name inside or across which the overlap policy drops an insertion,
// for the message that tells the host why nothing was added.
class ExplainedDrops {
public:
    explicit ExplainedDrops(nox::IAddConcept& collector)
        : collector_(dynamic_cast<nox::AddConceptToCollection*>(&collector))
    {
        if (collector_ != nullptr) {
            collector_->explain_drops(true);
        }
    }
    ~ExplainedDrops()
    {
        if (collector_ != nullptr) {
            collector_->explain_drops(false);
        }
    }
    ExplainedDrops(ExplainedDrops const&) = delete;
    ExplainedDrops& operator=(ExplainedDrops const&) = delete;

    // The drop recorded; `in_the_way` is null when there is none.
    nox::AddConceptToCollection::Drop drop() const
    {
        return collector_ != nullptr ? collector_->drop() : nox::AddConceptToCollection::Drop{};
    }

private:
    nox::AddConceptToCollection* collector_;
};

// Raises the error that names the concept the host asked for (offsets as the
// host gave them) and the concept of its name in the way, which stays.
[[noreturn]] void raise_dropped(nox::Blackboard const& document, std::string const& name, unsigned int begin,
                                unsigned int end, bool unicode, nox::AddConceptToCollection::Drop const& drop)
{
    nox::Concept const& kept = *drop.in_the_way;
    auto const offset = [&](std::uint32_t byte) -> std::uint32_t {
        if (unicode && document.offset_table != nullptr && byte < document.offset_table->size()) {
            return document.offset_table->utf8_to_unicode(byte);
        }
        return byte;
    };
    std::ostringstream message;
    message << "The concept \"" << name << "\" [" << begin << ',' << end << ") was not added: it "
            << (drop.crosses ? "crosses" : "lies inside") << " the concept \"" << kept.uri << "\" ["
            << offset(kept.begin) << ',' << offset(kept.end) << ") of the same name, and a concept "
            << (drop.crosses ? "crossing an earlier one of its name is dropped (the earlier one stays)."
                             : "inside a longer one of its name is dropped (the longer one stays).");
    throw nox::Exception(message);
}

nox_concept* as_handle(nox::Concept* concept_)
{
    // The C type is opaque; hosts pass it on to the accessors unchanged.
    return reinterpret_cast<nox_concept*>(concept_);
}

} // namespace

extern "C" {

VELMOR_API nox_concept* nox_api_get_concept(nox_object* result, unsigned int begin, unsigned int end, const char* uri,
                                            bool unicode, nox_exception* error)
{
    return guarded(error, static_cast<nox_concept*>(nullptr), [&]() -> nox_concept* {
        auto& document = document_of(result);
        std::string const wanted = nox::api::required_text(uri, "uri");
        std::uint32_t const from = byte_offset(document, begin, unicode);
        std::uint32_t const to = byte_offset(document, end, unicode);
        auto const* info = nox::get_sentence(document, from);
        if (info == nullptr || info->annotations == nullptr) {
            return nullptr;
        }
        for (auto* annotation : *info->annotations) {
            if (annotation->type != nox::annotation_concept) {
                continue;
            }
            if (annotation->begin > from) {
                return nullptr;
            }
            auto* found = static_cast<nox::Concept*>(annotation);
            if (found->begin == from && found->end == to && found->uri == wanted) {
                return as_handle(found);
            }
        }
        return nullptr;
    });
}

VELMOR_API nox_concept* nox_api_add_concept(nox_object* result, unsigned int begin, unsigned int end, const char* uri,
                                            bool unicode, nox_exception* error)
{
    return guarded(error, static_cast<nox_concept*>(nullptr), [&]() -> nox_concept* {
        auto& document = document_of(result);
        std::string const name = nox::api::required_text(uri, "uri");
        // The name is written into result JSON and concept lists as it stands.
        if (!nox::string::unicode::is_utf8(name)) {
            throw std::invalid_argument("uri: the concept name is not valid UTF-8.");
        }
        if (document.concept_collector == nullptr) {
            nox::raise("Cannot add a concept: the result's document has no concept collector to add it through.");
        }
        auto& collector = *document.concept_collector;
        // A concept covers at least one token (as the plug-in callbacks
        // hold): an empty or reversed range would make one that is deleted.
        // Judged as the host gave the range: several code points past the
        // text can become one byte offset past it.
        if (end < begin) {
            throw std::invalid_argument("The concept's range ends before it begins.");
        }
        if (end == begin) {
            throw std::invalid_argument("The concept's range is empty: it ends where it begins.");
        }
        std::uint32_t const from = byte_offset(document, begin, unicode);
        std::uint32_t const to = byte_offset(document, end, unicode);
        auto* list = sentence_list(document, from);
        if (list == nullptr) {
            return nullptr;
        }
        ExplainedDrops const drops(collector);
        auto const none = nox::AnnotationPosition();
        for (auto first = first_token_from(list->begin(), from); first != none;
             first = first_token_from(std::next(first), from)) {
            // The concept ends before the first token starting at or after `to`.
            auto last = first;
            while (last != none && !(last->type == nox::annotation_token && last->begin >= to)) {
                ++last;
            }
            if (last != none) {
                auto* added = collector(first, last, name, std::string(), nullptr, "api");
                if (added != nullptr) {
                    added->flags.set(nox::concept_import);
                    return as_handle(added);
                }
                break;
            }
            // No such token: up to the sentence's end-of-stream marker. When
            // the collector refuses, a later token starting at `from` is tried.
            auto* added = collector(first, nox::AnnotationPosition(list->tail), name, std::string(), nullptr, "api");
            if (added != nullptr) {
                added->flags.set(nox::concept_import);
                return as_handle(added);
            }
        }
        // Dropped inside or across a concept of its name: the answer stays
        // NULL, and the host learns why.
        if (auto const drop = drops.drop(); drop.in_the_way != nullptr) {
            raise_dropped(document, name, begin, end, unicode, drop);
        }
        return nullptr;
    });
}

VELMOR_API void nox_api_remove_pos(nox_object* result, unsigned int begin, unsigned int end, const char* pos,
                                   bool unicode, nox_exception* error)
{
    guarded(error, [&] {
        auto& document = document_of(result);
        std::string const part_of_speech = nox::api::required_text(pos, "part of speech");
        std::uint32_t const from = byte_offset(document, begin, unicode);
        std::uint32_t const to = byte_offset(document, end, unicode);
        auto* list = sentence_list(document, from);
        if (list == nullptr) {
            return;
        }
        auto position = list->begin();
        auto const none = nox::AnnotationPosition();
        while (position != none && !(position->type == nox::annotation_token && position->begin >= from)) {
            ++position;
        }
        for (; position != none; ++position) {
            if (position->type != nox::annotation_token) {
                continue;
            }
            auto& token = static_cast<nox::Token&>(**position);
            if (token.begin < from || token.end > to) {
                return;
            }
            token.morph_data.remove_if([&](nox::MorphData const& reading) { return reading.pos == part_of_speech; });
        }
    });
}

} // extern "C"
