#ifndef NOX_API_H
#define NOX_API_H
/* The C interface of libvelmor: engines, analyzers, analysed documents
   (results), rule domains and language identification behind
   reference-counted handles.

   Handles. Every object a call makes is returned as a `nox_object*` with a
   reference count of 1 owned by the caller. nox_api_add_ref adds an owner,
   nox_api_dec_ref removes one; the call that brings the count to 0 destroys
   the object. Objects keep what they need alive: a result keeps its analyzer
   and engine, an analyzer its engine, so handles may be released in any
   order. Handles may be shared between threads; a result is used by one
   thread at a time.

   Errors. Every call taking a `nox_exception*` writes it only on failure
   (see nox_exception.h) and never clears `code`: clear it before each call.
   A failing call returns NULL, 0 or false (nox_api_get_byte_offset:
   4294967295), leaves output lengths and caller buffers untouched and hands
   out no half-made object.

   Texts in. Documents and keys given as pointer and length are read within
   the length (no NUL needed); NULL with length 0 is the empty text, NULL
   with a non-zero length fails with code 4. Option texts are JSON objects
   read up to their terminating NUL (the length is not used); NULL or "" means
   no options. A document text is not copied: keep it valid and unchanged
   while its result lives.

   Texts out. Pointers returned by the result calls stay valid until the next
   call of the same kind on that result or its release. Pointers returned in
   per-thread texts (engine information, languages, internal result, result
   id) stay valid until the same thread makes the next call of that kind.
   Every `size_t* length` receives the returned text's length in bytes and
   must not be NULL. */

#include "nox_api_logging.h"
#include "nox_exception.h"
#include "velmor_export.h"

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A handle: engine, analyzer, result, domain, identification, section
   result or filter. */
typedef struct nox_object nox_object;
/* A result's list of sentence annotations: its first member points to the
   first sentence, from which the plug-in accessors walk. */
typedef struct nox_annotation_list nox_annotation_list;
/* One concept annotation of a result. */
typedef struct nox_concept nox_concept;

/* Handles ---------------------------------------------------------------- */

/* Does nothing; wrappers call it when they adopt a handle. */
VELMOR_API void nox_api_construct(nox_object* handle, nox_exception* error);
VELMOR_API void nox_api_add_ref(nox_object* handle, nox_exception* error);
/* The count this release leaves; 0 means the object is gone. */
VELMOR_API int nox_api_dec_ref(nox_object* handle, nox_exception* error);

/* Engine ----------------------------------------------------------------- */

/* Options: "root_path", "zorvik", "project_path", "language",
   "resource_manager_config". Loads nothing yet. */
VELMOR_API nox_object* nox_api_get_engine(const char* options, size_t length, nox_exception* error);
/* Copies the engine option `key` into `buffer` (at most `size` bytes, padded
   with NUL, not terminated when it fills the buffer); returns its full
   length. */
VELMOR_API size_t nox_api_engine_property(nox_object* engine, const char* key, size_t key_length, char* buffer,
                                          size_t size, nox_exception* error);
/* Engine information JSON (per-thread text). */
VELMOR_API const char* nox_api_engine_info(nox_object* engine, size_t* length, nox_exception* error);
/* The language list JSON (per-thread text). */
VELMOR_API const char* nox_api_engine_languages(nox_object* engine, size_t* length, nox_exception* error);
/* Drops a domain from the engine's cache; true when it was there. */
VELMOR_API bool nox_api_engine_release_domain(nox_object* engine, const char* name, size_t length,
                                              nox_exception* error);
/* One purge of languages and domains under the given policy JSON. */
VELMOR_API bool nox_api_engine_purge_domains(nox_object* engine, const char* policy, size_t length,
                                             nox_exception* error);
VELMOR_API void nox_api_engine_init_plugins(nox_object* engine, nox_exception* error);

/* Analyzer --------------------------------------------------------------- */

/* An analyzer for the options' "language". */
VELMOR_API nox_object* nox_api_get_analyzer(nox_object* engine, const char* options, size_t length,
                                            nox_exception* error);
/* Analyses `length` bytes of UTF-8 text into a new result. The text is not
   copied. Document options: "input_type" ("text", "json", "document"), "id",
   "profiler", "sentyziser", "disambiguate", "hmm", "open_document",
   "close_document" and others. Bytes that are not UTF-8, a sequence cut
   short by the text's end included, fail with code 1 and the byte offset
   where the first such sequence starts ("Invalid utf8 character at byte
   4."); a surrogate or a value above U+10FFFF written in UTF-8 fails with
   code 2. */
VELMOR_API nox_object* nox_api_analyze_document(nox_object* analyzer, const char* text, size_t text_length,
                                                const char* options, size_t options_length, nox_exception* error);
/* Runs lookups, disambiguation and tagging again over the result's sentences;
   returns the same result handle. */
VELMOR_API nox_object* nox_api_analyze_result(nox_object* analyzer, nox_object* result, nox_exception* error);
/* The analyzer's language configuration file name. `*length` holds the
   buffer's capacity in text bytes (the buffer takes one more for the NUL).
   Returns 1 and copies when the name fits, else 0 with the buffer untouched;
   `*length` receives the name's length either way. */
VELMOR_API int nox_api_analyze_filename(nox_object* analyzer, char* buffer, size_t* length, nox_exception* error);

/* Results ---------------------------------------------------------------- */

/* The result JSON, held by the result. */
VELMOR_API const char* nox_api_get_result_json_buffer(nox_object* result, size_t* length, nox_exception* error);
/* The metadata JSON, held by the result. */
VELMOR_API const char* nox_api_get_result_json_metadata_buffer(nox_object* result, size_t* length,
                                                               nox_exception* error);
/* The internal result JSON (per-thread text). */
VELMOR_API const char* nox_api_get_internal_result_json_buffer(nox_object* result, size_t* length,
                                                               nox_exception* error);
/* The profiler report, held by the result; "" without option "profiler". */
VELMOR_API const char* nox_api_get_profiling_json_buffer(nox_object* result, size_t* length, nox_exception* error);
/* The document id (per-thread text). */
VELMOR_API const char* nox_api_get_result_id_buffer(nox_object* result, size_t* length, nox_exception* error);
/* The document language, held by the result. */
VELMOR_API const char* nox_api_get_result_language_buffer(nox_object* result, size_t* length, nox_exception* error);
VELMOR_API nox_annotation_list* nox_api_get_result_annotations(nox_object* result, nox_exception* error);
/* The byte offset of a code-point offset; 4294967295 on failure (a result
   read from JSON has no table). The text's end, its number of code points,
   answers its length in bytes. An offset past the last code point is past the
   text: it answers the text's length in bytes plus one, or itself when that
   is more, never an offset inside the text. */
VELMOR_API unsigned int nox_api_get_byte_offset(nox_object* result, unsigned int offset, nox_exception* error);

/* Offsets below are UTF-8 byte offsets, or code-point offsets when `unicode`
   is true, turned into byte offsets as nox_api_get_byte_offset turns them
   (a result read from JSON, which has no table, takes them as they are). A
   `begin` past the text finds, adds and removes nothing. */

/* The concept `uri` over exactly [begin, end), or NULL. */
VELMOR_API nox_concept* nox_api_get_concept(nox_object* result, unsigned int begin, unsigned int end, const char* uri,
                                            bool unicode, nox_exception* error);
/* Adds the concept `uri` over the tokens from the one beginning at `begin` up
   to the first beginning at or after `end`; it is written into the result
   JSON. A range running past its sentence (no token of it begins at or after
   `end`: an `end` in a later sentence or past the text) is cut at the
   sentence's end: the concept ends with the sentence's last token, and
   nox_api_get_concept finds it by that end (in code points an `end` past the
   text's last code point is past the text). NULL when no token begins at
   `begin`; an `end` not after `begin` is refused (code 4). A concept that
   would lie inside a longer concept of the same name, or cross one (begin
   inside it and end after it), is not added: NULL, with code 1 and a message
   naming the concept in the way. One that contains earlier concepts of its
   name replaces them: they leave the result JSON, and nox_api_get_concept
   still finds them, marked deleted (velmor_plugin_concept_is_deleted
   answers 1). */
VELMOR_API nox_concept* nox_api_add_concept(nox_object* result, unsigned int begin, unsigned int end, const char* uri,
                                            bool unicode, nox_exception* error);
/* Removes the readings of part of speech `pos` from tokens of one
   sentence, the one where `begin` falls (the last to start at or before it;
   0 falls in the first, another offset before the first sentence in none):
   its tokens beginning at or after `begin`, in order, up to the first that
   ends after `end`, which keeps its readings as the tokens after it do.
   Tokens of later sentences keep theirs even inside [begin, end): a range
   over several sentences takes one call per sentence. */
VELMOR_API void nox_api_remove_pos(nox_object* result, unsigned int begin, unsigned int end, const char* pos,
                                   bool unicode, nox_exception* error);

/* Domains ---------------------------------------------------------------- */

/* Loads the domain `name` (a compiled ".dom" file, a folder of ".qel" rule
   sources compiled at load, or a name searched in the data folders) with its
   dependencies. Options: "cache" (default true: the engine keeps the domain
   files it loads), "annotation_filter" (".*": every concept is reported;
   otherwise concept names separated by "|", "Sentence" always included;
   without it the concepts the domain declares). A filter that is no valid
   expression fails and makes no handle. The handle keeps its domain files,
   not the engine. A domain handle may process results on several threads at
   once. */
VELMOR_API nox_object* nox_api_load_domain(nox_object* engine, const char* name, const char* options, size_t length,
                                           nox_exception* error);
/* Applies the domain and its dependencies to the result in place (each
   domain file once per result; a domain applied again only marks its
   concepts for the result JSON) and returns the same result handle. A NULL
   domain or result fails with code 1. */
VELMOR_API nox_object* nox_api_domain_process(nox_object* domain, nox_object* result, nox_exception* error);
/* The domain information JSON with "dom"/"run_order", the domain files in the
   order they run; held by the domain until the next call on it (one thread
   at a time per domain). "" on failure. */
VELMOR_API const char* nox_api_domain_info(nox_object* domain, nox_exception* error);

/* Language identification ------------------------------------------------ */

/* An identifier over the engine's identification network ("lid.fst").
   Options: "section_data" (sections carry their text; default false),
   "long_names" (language names instead of codes; default true),
   "language_codes" (comma list replacing the allowed codes, each piece taken
   exactly as written), "default_language" (the answer when nothing decides;
   default "EN", must be an allowed code). The handle keeps the network, not
   the engine. Like the other handles, one identification handle may serve
   any number of threads at once. */
VELMOR_API nox_object* nox_api_get_lid_engine(nox_object* engine, const char* options, size_t length,
                                              nox_exception* error);
/* The language of `text_length` bytes of UTF-8 text: a code or a name, the
   default language when nothing decides. Copies at most `size` bytes of it
   into `buffer` (padded with NUL, not terminated when it fills the buffer)
   and returns its full length. Invalid UTF-8 fails (code 2). */
VELMOR_API size_t nox_api_language_identification(nox_object* lid, const char* text, size_t text_length, char* buffer,
                                                  size_t size, nox_exception* error);
/* The text's language sections, held by a new section-result handle: a JSON
   array [{"begin_offset":0,"end_offset":26,"language":"english"},...] with
   byte offsets, contiguous over the whole text ("[]" for an empty text); each
   object ends with "text" under "section_data". Invalid UTF-8 fails and
   makes no handle. */
VELMOR_API nox_object* nox_api_language_identification_section(nox_object* lid, const char* text, size_t text_length,
                                                               nox_exception* error);
/* The JSON a section result holds, valid while the handle lives; NULL for a
   handle that is not a section result. */
VELMOR_API const char* nox_api_language_identification_section_json(nox_object* section_result);
/* The name of a two-letter language code ("EN": "english"), "not-supported"
   for a code it does not know (per-thread text). */
VELMOR_API const char* nox_api_language_longname(const char* code, nox_exception* error);

/* Domain files, filters, compiling and utilities ------------------------- */

/* The file name of the domain's own compiled database, in the form of
   nox_api_analyze_filename: `*length` holds the capacity in text bytes (the
   buffer takes one more for the NUL); 1 and copied when the name fits, else
   0 with the buffer untouched; `*length` receives the name's length. */
VELMOR_API int nox_api_domain_filename(nox_object* domain, char* buffer, size_t* length, nox_exception* error);
/* The concept names of a domain file (a file name, a name that gains ".dom",
   or one found in the data folders), ascending, as a JSON array of strings
   ("[\"a\",\"b\"]"; names JSON-escaped). `*length` holds the buffer's
   capacity in bytes including the NUL. Returns 1 and writes the text and a
   NUL when the capacity exceeds what the text needs, `*length` then being
   the text's length; else 0, the buffer untouched and `*length` set to a
   capacity that suffices. A NULL `length` returns 0 and records nothing. */
VELMOR_API int nox_api_get_domain_concepts(const char* domain, char* buffer, int* length, nox_exception* error);
/* The same names joined by "," ("" for a domain without concepts, which
   needs a capacity of 1). */
VELMOR_API int nox_api_get_domain_concept_list(const char* domain, char* buffer, int* length, nox_exception* error);

/* A filter handle over concept names split at "|" when the text holds one,
   else at "," (blanks kept; each name may be a regular expression matching
   whole URIs). An invalid expression fails (code 3) and makes no handle. */
VELMOR_API nox_object* nox_api_create_filter(const char* names, size_t length, nox_exception* error);
/* Leaves out of the result JSON every concept the filter does not accept
   (the concepts stay in the document; a later domain run may report them
   again) and empties the result's kept JSON text: a pointer from
   nox_api_get_result_json_buffer must not be used afterwards. Returns the
   result handle; a NULL filter leaves the result unchanged. A filter may be
   applied to several results at once. */
VELMOR_API nox_object* nox_api_filter_process(nox_object* filter, nox_object* result, nox_exception* error);
/* The filter's names, ascending, joined by "|" (per-thread text). */
VELMOR_API const char* nox_api_filter_info(nox_object* filter, size_t* length, nox_exception* error);

/* Compiles rule sources: the options JSON (read with its length) names the
   sources, the output and the language. Returns the compiler's answer JSON
   ("return", "sink"), valid until this thread's next compilation; errors in
   the sources are reported in the answer, not as a failure. A warning given
   again at one position with the same code and text is listed once, its
   "msg" followed by " (reported N times)". */
VELMOR_API const char* nox_api_compile_domain(const char* options, size_t length, nox_exception* error);
/* Compiles a tokenizer rule file and writes "<file>_cache" beside it, also
   when a cache is there already. */
VELMOR_API void nox_api_compile_tokenizer_file(const char* file, nox_exception* error);
/* "latest", "dev", or one to three numbers joined by dots. */
VELMOR_API bool nox_api_is_valid_version_format(const char* text, size_t length, nox_exception* error);
/* The expanded pipeline JSON (per-thread text) of a pipeline description,
   searched along the ':'-separated folders (empty pieces skipped): an array
   of one object per component. A language or domain component that is not
   found is no failure: its entry holds "exception_type" "not_found" and an
   "exception_msg", the call answers with code 0 and the components after it
   are still expanded. A description that cannot be expanded (malformed, a
   file path where none is allowed, an unknown file extension) fails with
   code 5 and the error JSON ("exception_msg", "exception_type", "name") as
   message. On failure an empty text, not NULL. */
VELMOR_API const char* nox_api_expand_pipeline(const char* pipeline, size_t pipeline_length, const char* folders,
                                               size_t folders_length, bool allow_file_paths, bool allow_dev,
                                               const char* default_language, size_t default_language_length,
                                               nox_exception* error);

#ifdef __cplusplus
}
#endif

#endif
