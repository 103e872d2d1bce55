#ifndef VELMOR_PLUGIN_CALLBACKS_H
#define VELMOR_PLUGIN_CALLBACKS_H
/* The callbacks a plug-in (see velmor_plugin.hpp) calls while one of its
   operations runs, to read the document it was called for and change it.
   C99; a plug-in in C++ includes it as well.

   Pointers. The library's objects are passed untyped:
   - an annotation: any element of a sentence's list (sentence, concept,
     token, end marker, end of stream), as the callbacks below return them;
     a `nox_concept*` from nox_api_get_concept or nox_api_add_concept is one;
   - a sentence record: the `sentence` member of the match context;
   - a match context: the address of the plug-in's own copy of the record
     set_context passed (only its first member, the document, is read);
   - an attribute key or value: what velmor_plugin_concept_attribute_key and
     velmor_plugin_concept_attribute_value return;
   - a reading: what find_morph_data returns.
   Use them only within the operation that received the context: the library
   removes annotations in its own passes.

   Answers. No callback throws or reports through a record. A NULL pointer,
   or an annotation of another kind where a concept or token is named,
   answers the neutral value: 0, false, NULL or the empty text. Indexes out of
   range answer NULL or the empty text. Should the library fail inside a
   callback (the concept collector refusing a concept, memory), the callback
   answers its neutral value and the failure is raised, naming the function's
   URI, when the plug-in operation returns.

   Texts. Returned texts belong to the document (its annotations, readings
   and attributes) and stay valid while those exist; the range texts stay
   valid until the same thread's next range call. Offsets are UTF-8 byte
   offsets into the document text.

   Threads. The callbacks take no lock: call them only from the thread that
   called the plug-in, for the document it was called for. */

#include "velmor_export.h"

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Navigation and offsets ------------------------------------------------- */

VELMOR_API unsigned int velmor_plugin_get_begin_offset(const void* annotation);
VELMOR_API unsigned int velmor_plugin_get_end_offset(const void* annotation);
/* 1 sentence, 2 concept, 3 token, 4 end marker, 5 end of stream. */
VELMOR_API int velmor_plugin_get_type(const void* annotation);
/* The next annotation of its list; NULL after the last. */
VELMOR_API void* velmor_plugin_get_next(const void* annotation);
/* The previous annotation of its list; NULL before the first. */
VELMOR_API void* velmor_plugin_get_prev(const void* annotation);
/* The first annotation of a sentence's list (its "Sentence" concept). */
VELMOR_API void* velmor_plugin_sentence_begin(const void* sentence);
/* The last annotation of a sentence's list (its end of stream). */
VELMOR_API void* velmor_plugin_sentence_end(const void* sentence);
/* The annotation itself when it is `limit`; otherwise the first of the run
   of annotations directly before it with its begin and end offsets. */
VELMOR_API void* velmor_plugin_align_begin(const void* annotation, const void* limit);

/* Concepts --------------------------------------------------------------- */

VELMOR_API const char* velmor_plugin_concept_uri(const void* concept_);
/* The end marker listing the concept. */
VELMOR_API void* velmor_plugin_concept_get_end(const void* concept_);
/* Whether the key is among the concept's own or shared attributes. */
VELMOR_API bool velmor_plugin_concept_has_attribute(const void* concept_, const char* key);
/* The key's first value: own attributes first, then the shared ones. */
VELMOR_API const char* velmor_plugin_concept_get_attribute(const void* concept_, const char* key);
/* Adds a value (to the shared attributes when the concept has them and the
   key does not begin with '_'); false when the key held that value. */
VELMOR_API bool velmor_plugin_concept_add_attribute(void* concept_, const char* key, const char* value);
/* The index-th attribute: own ones first (by key, a key's values in the order
   added), then the shared ones; NULL for an index out of range. */
VELMOR_API const void* velmor_plugin_concept_attribute_key(const void* concept_, int index);
VELMOR_API const void* velmor_plugin_concept_attribute_value(const void* concept_, int index);
VELMOR_API const char* velmor_plugin_string_to_string(const void* key);
/* A value's text (a formatted value's resolved text, else its template). */
VELMOR_API const char* velmor_plugin_any_to_string(const void* value);
/* Marks the concept deleted; the domain run drops it later. */
VELMOR_API void velmor_plugin_concept_remove(void* concept_);
VELMOR_API int velmor_plugin_concept_is_deleted(const void* concept_);
/* Adds the concept `uri` to the current match's document over the range
   from `begin` (its first annotation) to `end` (the position closing it),
   marked to be reported; answers it (or the identical concept already
   there), NULL when the collector makes none. */
VELMOR_API void* velmor_plugin_update_concept_in_collection(const void* context, const void* begin, const void* end,
                                                            const char* uri);

/* Tokens ----------------------------------------------------------------- */

VELMOR_API const char* velmor_plugin_token_literal(const void* token);
/* Whether the property is in the token's set of properties. */
VELMOR_API bool velmor_plugin_token_has_attribute(const void* token, const char* property);
/* Part of speech and stem of the index-th reading. */
VELMOR_API const char* velmor_plugin_token_pos(const void* token, int index);
VELMOR_API const char* velmor_plugin_token_stem(const void* token, int index);
/* The stem of the last component of the last reading (a compound's head). */
VELMOR_API const char* velmor_plugin_token_head(const void* token);
/* The index-th reading. */
VELMOR_API const void* find_morph_data(const void* token, int index);

/* Ranges and the document ------------------------------------------------ */

/* The stems (of each token's first reading) or literals of the tokens from
   `begin` up to `end` (excluded; NULL: the end of the list), joined by
   `separator` (NULL: nothing). Other annotations are skipped. */
VELMOR_API const char* velmor_plugin_range_stem(const void* begin, const void* end, const char* separator);
VELMOR_API const char* velmor_plugin_range_literal(const void* begin, const void* end, const char* separator);
/* "language": the document language; any other name: the empty text. */
VELMOR_API const char* velmor_plugin_property(const void* context, const char* name);

#ifdef __cplusplus
}
#endif

#endif
