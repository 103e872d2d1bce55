// The callbacks plug-ins call into while one of their operations runs: thin,
// unlocked accessors on the document model. They never throw: a plug-in's
// operations are noexcept, so an exception would end the process. NULL and
// annotations of the wrong kind answer the neutral value; a failure inside
// answers it too and is recorded for the call route to raise.

#include "api/error_guard.hpp"
#include "api/thread_texts.hpp"
#include "document/annotation.hpp"
#include "document/attributes.hpp"
#include "document/blackboard.hpp"
#include "foundation/exception.hpp"
#include "foundation/unicode.hpp"
#include "functions/plugin_calls.hpp"
#include "runtime/add_concept.hpp"
#include "velmor_plugin.hpp"
#include "velmor_plugin_callbacks.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Callbacks that return text answer this on bad input and not null, so a plug-in can read the
// result without testing it.
char const* const empty_text = "";

// Runs `work`; on an exception records the first failure of the current
// plug-in operation and answers `neutral`.
template <typename Result, typename Work>
Result protect(Result neutral, Work&& work) noexcept
{
    try {
        return work();
    } catch (...) {
        nox_exception& recorded = nox::plugins::callback_error();
        // The recorded codes run from 1 to 5, so 0 means nothing is recorded yet. The first
        // failure is kept: after a code 4, a later library error leaves the record alone until the
        // code is set back to 0.
        if (recorded.code == 0) {
            nox::api::record_current_exception(&recorded);
        }
    }
    return neutral;
}

nox::Annotation* annotation_of(void const* pointer)
{
    // The cast checks nothing. The pointer must be the address of an annotation, because the
    // callers go on to read its fields.
    return static_cast<nox::Annotation*>(const_cast<void*>(pointer));
}

// The concept or token behind a pointer; null for NULL or another kind.
nox::Concept* concept_of(void const* pointer)
{
    nox::Annotation* const annotation = annotation_of(pointer);
    // The type field decides, so a token passed to a concept callback gives null here and then the
    // neutral answer there.
    return annotation != nullptr && annotation->type == nox::annotation_concept ? static_cast<nox::Concept*>(annotation)
                                                                                : nullptr;
}

nox::Token const* token_of(void const* pointer)
{
    nox::Annotation const* const annotation = annotation_of(pointer);
    return annotation != nullptr && annotation->type == nox::annotation_token
               ? static_cast<nox::Token const*>(annotation)
               : nullptr;
}

nox::Blackboard* document_of(void const* context)
{
    // The context carries no tag to test, so any pointer other than null must really be a
    // MatchContext. Its document may still be null, which callers check.
    return context == nullptr ? nullptr : static_cast<velmor::plugins::MatchContext const*>(context)->document;
}

nox::MorphData const* reading_of(nox::Token const* token, int index)
{
    // Readings count from 0. With two of them, 0 and 1 are accepted, while 2 and -1 give null. The
    // token is tested first because the size is read from it.
    if (token == nullptr || index < 0 || static_cast<std::size_t>(index) >= token->morph_data.size()) {
        return nullptr;
    }
    return &token->morph_data[static_cast<std::size_t>(index)];
}

// The index-th attribute entry: the own list first, then the shared block.
nox::AttributeEntry const* attribute_at(void const* pointer, int index)
{
    nox::Concept const* const concept_ = concept_of(pointer);
    if (concept_ == nullptr || index < 0) {
        return nullptr;
    }
    // The two lists form one run of indexes. With 3 own entries, index 2 is the last own one and
    // index 4 becomes entry 1 of the shared block. Adding an own attribute therefore moves the
    // index of every shared one.
    auto at = static_cast<std::size_t>(index);
    nox::Attributes const& own = concept_->attributes.own;
    if (at < own.size()) {
        return &own.entries[at];
    }
    // Cannot wrap around, since `at` is at least own.size() once the branch above was not taken.
    at -= own.size();
    auto const& shared = concept_->attributes.shared;
    if (shared == nullptr || at >= shared->size()) {
        return nullptr;
    }
    return &shared->entries[at];
}

// Joins what `text_of` gives for each token from `begin` up to `end` (or the
// end of the list) into the thread's range text. The walk follows the list
// and so ends at its end even when `end` lies elsewhere.
template <typename TextOf>
char const* join_range(void const* begin, void const* end, char const* separator, TextOf const& text_of) noexcept
{
    // Returns before the buffer is cleared, so the text of an earlier range call stays intact.
    if (begin == nullptr) {
        return empty_text;
    }
    return protect(empty_text, [&] {
        // Stem and literal ranges share this buffer, so each call overwrites the text of the one
        // before. A plug-in that needs two ranges must copy the first.
        local_string_buffer.clear();
        bool first = true;
        // The range stops before `end`, so equal begin and end give an empty text and a null `end`
        // runs to the end of the list.
        for (nox::Annotation const* at = annotation_of(begin); at != nullptr && at != end; at = at->next) {
            if (at->type != nox::annotation_token) {
                continue;
            }
            // Depends on earlier tokens and not on whether text was added, so a token that
            // contributes nothing still gets its separator. Stems "a", none and "c" joined with
            // "-" give "a--c".
            if (!first && separator != nullptr) {
                local_string_buffer += separator;
            }
            first = false;
            text_of(static_cast<nox::Token const&>(*at), local_string_buffer);
        }
        return local_string_buffer.c_str();
    });
}

} // namespace

extern "C" {

// The 0 for a null pointer looks the same as the offset of an annotation at the start of the text,
// so a plug-in has to test the pointer itself.
VELMOR_API unsigned int velmor_plugin_get_begin_offset(const void* annotation)
{
    return annotation == nullptr ? 0U : annotation_of(annotation)->begin;
}

VELMOR_API unsigned int velmor_plugin_get_end_offset(const void* annotation)
{
    return annotation == nullptr ? 0U : annotation_of(annotation)->end;
}

VELMOR_API int velmor_plugin_get_type(const void* annotation)
{
    return annotation == nullptr ? 0 : static_cast<int>(annotation_of(annotation)->type);
}

// Steps through the list as it is, so tokens, concepts and concepts marked as deleted all turn up.
// Null marks the end.
VELMOR_API void* velmor_plugin_get_next(const void* annotation)
{
    return annotation == nullptr ? nullptr : annotation_of(annotation)->next;
}

VELMOR_API void* velmor_plugin_get_prev(const void* annotation)
{
    return annotation == nullptr ? nullptr : annotation_of(annotation)->prev;
}

VELMOR_API void* velmor_plugin_sentence_begin(const void* sentence)
{
    auto const* const info = static_cast<nox::SentenceInfo const*>(sentence);
    return info == nullptr || info->annotations == nullptr ? nullptr : info->annotations->head;
}

// This is the last annotation itself, not a position behind it. Passed as the end of a range call,
// it is left out of the joined text.
VELMOR_API void* velmor_plugin_sentence_end(const void* sentence)
{
    auto const* const info = static_cast<nox::SentenceInfo const*>(sentence);
    return info == nullptr || info->annotations == nullptr ? nullptr : info->annotations->tail;
}

// Finds the first of the neighbours that cover the same span. For spans 0-3, 4-7, 4-7, starting at
// the third gives the second, as 0-3 differs. If the annotation is also the limit, it is returned
// unmoved.
VELMOR_API void* velmor_plugin_align_begin(const void* annotation, const void* limit)
{
    nox::Annotation* at = annotation_of(annotation);
    if (at == nullptr || annotation == limit) {
        return at;
    }
    // Bounded by the list: the walk stops at its head.
    while (at->prev != nullptr && at->prev->begin == at->begin && at->prev->end == at->end) {
        at = at->prev;
    }
    return at;
}

// The text belongs to the concept and is not copied, so the pointer must not be used once the
// concept is gone.
VELMOR_API const char* velmor_plugin_concept_uri(const void* concept_)
{
    nox::Concept const* const found = concept_of(concept_);
    return found == nullptr ? empty_text : found->uri.c_str();
}

VELMOR_API void* velmor_plugin_concept_get_end(const void* concept_)
{
    nox::Concept const* const found = concept_of(concept_);
    return found == nullptr ? nullptr : found->end_marker;
}

VELMOR_API bool velmor_plugin_concept_has_attribute(const void* concept_, const char* key)
{
    nox::Concept const* const found = concept_of(concept_);
    if (found == nullptr || key == nullptr) {
        return false;
    }
    // The lookup may throw while it builds its key, so it runs under protect. False then means
    // either no such attribute or a recorded failure.
    return protect(false, [&] { return found->has_attribute(key); });
}

VELMOR_API const char* velmor_plugin_concept_get_attribute(const void* concept_, const char* key)
{
    nox::Concept const* const found = concept_of(concept_);
    if (found == nullptr || key == nullptr) {
        return empty_text;
    }
    return protect(empty_text, [&] { return found->get_attribute(key).c_str(); });
}

// False covers a null argument, a wrong kind, text that is not UTF-8 and a refusal by add. Only
// the exceptions among these leave a record.
VELMOR_API bool velmor_plugin_concept_add_attribute(void* concept_, const char* key, const char* value)
{
    nox::Concept* const found = concept_of(concept_);
    if (found == nullptr || key == nullptr || value == nullptr) {
        return false;
    }
    return protect(false, [&] {
        // Attributes are written into result JSON as they stand.
        if (!nox::string::unicode::is_utf8(key) || !nox::string::unicode::is_utf8(value)) {
            throw std::invalid_argument("The attribute key or value is not valid UTF-8.");
        }
        return found->add(key, value, nox::ConceptAttributeStoreType::automatic);
    });
}

// Gives the address of the key inside the entry, not its characters. Raising the index from 0
// until null comes back visits the own entries and then the shared ones.
VELMOR_API const void* velmor_plugin_concept_attribute_key(const void* concept_, int index)
{
    nox::AttributeEntry const* const entry = attribute_at(concept_, index);
    return entry == nullptr ? nullptr : &entry->first;
}

VELMOR_API const void* velmor_plugin_concept_attribute_value(const void* concept_, int index)
{
    nox::AttributeEntry const* const entry = attribute_at(concept_, index);
    return entry == nullptr ? nullptr : &entry->second;
}

VELMOR_API const char* velmor_plugin_string_to_string(const void* key)
{
    // Nothing marks what the pointer refers to, so it must be the address of a std::string. A C
    // text passed here would be misread.
    return key == nullptr ? empty_text : static_cast<std::string const*>(key)->c_str();
}

VELMOR_API const char* velmor_plugin_any_to_string(const void* value)
{
    return value == nullptr ? empty_text : nox::to_string(*static_cast<boost::any const*>(value)).c_str();
}

VELMOR_API void velmor_plugin_concept_remove(void* concept_)
{
    if (nox::Concept* const found = concept_of(concept_)) {
        // Only marks the concept. It is not unlinked or freed, so pointers to it and a walk over
        // the list stay valid.
        found->flags.set(nox::concept_deleted);
    }
}

VELMOR_API int velmor_plugin_concept_is_deleted(const void* concept_)
{
    nox::Concept const* const found = concept_of(concept_);
    return found != nullptr && found->is_deleted() ? 1 : 0;
}

// Adds a concept from `begin` up to `end` and returns it, or null. A null `end` is allowed and
// skips both range checks. The checks compare begin offsets: from 10, an end annotation at 4 is
// reversed, one at 10 is empty and one at 12 is accepted.
VELMOR_API void* velmor_plugin_update_concept_in_collection(const void* context, const void* begin, const void* end,
                                                            const char* uri)
{
    nox::Blackboard* const document = document_of(context);
    if (document == nullptr || begin == nullptr || uri == nullptr) {
        return nullptr;
    }
    return protect(static_cast<void*>(nullptr), [&]() -> void* {
        // Tested inside protect, so raising here leaves a record for the call route and does not
        // escape into the plug-in.
        if (document->concept_collector == nullptr) {
            nox::raise("The document has no concept collector.");
        }
        // The name is written into result JSON as it stands, and a range
        // must not end before it begins (as the host's nox_api_add_concept).
        if (!nox::string::unicode::is_utf8(uri)) {
            throw std::invalid_argument("uri: the concept name is not valid UTF-8.");
        }
        if (end != nullptr && annotation_of(end)->begin < annotation_of(begin)->begin) {
            throw std::invalid_argument("The concept's range ends before it begins.");
        }
        if (end != nullptr && annotation_of(end)->begin == annotation_of(begin)->begin) {
            throw std::invalid_argument("The concept's range is empty: it ends where it begins.");
        }
        nox::Concept* const added = (*document->concept_collector)(annotation_of(begin), annotation_of(end), uri,
                                                                   std::string(), nullptr, "api");
        // A null from the collector is passed on without a record, so null with a code of 0 means
        // that no concept was added, not that something threw.
        if (added == nullptr) {
            return nullptr;
        }
        added->flags.set(nox::concept_import);
        return added;
    });
}

VELMOR_API const char* velmor_plugin_token_literal(const void* token)
{
    nox::Token const* const found = token_of(token);
    return found == nullptr ? empty_text : found->literal.c_str();
}

VELMOR_API bool velmor_plugin_token_has_attribute(const void* token, const char* property)
{
    nox::Token const* const found = token_of(token);
    if (found == nullptr || property == nullptr) {
        return false;
    }
    // Tests only whether the property is present, so one with an empty value counts as well.
    return protect(false, [&] { return found->properties.find(property) != found->properties.end(); });
}

VELMOR_API const char* velmor_plugin_token_pos(const void* token, int index)
{
    nox::MorphData const* const reading = reading_of(token_of(token), index);
    return reading == nullptr ? empty_text : reading->pos.c_str();
}

VELMOR_API const char* velmor_plugin_token_stem(const void* token, int index)
{
    nox::MorphData const* const reading = reading_of(token_of(token), index);
    return reading == nullptr ? empty_text : reading->stem.c_str();
}

VELMOR_API const char* velmor_plugin_token_head(const void* token)
{
    nox::Token const* const found = token_of(token);
    // Uses the last component of the last reading, whereas velmor_plugin_range_stem uses the first
    // reading. Both lists must be tested, since back() on an empty one is undefined.
    if (found == nullptr || found->morph_data.empty() || found->morph_data.back().components.empty()) {
        return empty_text;
    }
    return found->morph_data.back().components.back().stem.c_str();
}

// Unlike the text callbacks, this gives null for an index out of range. A plug-in can so tell the
// end of the readings from a reading whose stem is empty.
VELMOR_API const void* find_morph_data(const void* token, int index)
{
    return reading_of(token_of(token), index);
}

VELMOR_API const char* velmor_plugin_range_stem(const void* begin, const void* end, const char* separator)
{
    return join_range(begin, end, separator, [](nox::Token const& token, std::string& out) {
        // A token without readings adds no text here, though join_range has already placed its
        // separator.
        if (!token.morph_data.empty()) {
            out += token.morph_data.front().stem;
        }
    });
}

VELMOR_API const char* velmor_plugin_range_literal(const void* begin, const void* end, const char* separator)
{
    return join_range(begin, end, separator, [](nox::Token const& token, std::string& out) { out += token.literal; });
}

VELMOR_API const char* velmor_plugin_property(const void* context, const char* name)
{
    nox::Blackboard const* const document = document_of(context);
    // "language" is the one name answered, and case matters, so "Language" gives the empty text
    // like any unknown name.
    if (document == nullptr || name == nullptr || std::strcmp(name, "language") != 0) {
        return empty_text;
    }
    return document->language.c_str();
}

} // extern "C"
