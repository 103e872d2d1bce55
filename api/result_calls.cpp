// The calls that read an analysed document (a result) back: JSON texts, its
// id and language, its annotations and offsets.

#include "analysis/internal_result_json.hpp"
#include "analysis/profiler_interface.hpp"
#include "analysis/result_json_writer.hpp"
#include "api/c_arguments.hpp"
#include "api/error_guard.hpp"
#include "api/thread_texts.hpp"
#include "document/blackboard.hpp"
#include "foundation/string_sink.hpp"
#include "nox_api.h"

#include <sstream>
#include <string>

using nox::api::guarded;

namespace {

// Each call resolves its handle through this inside the guarded body, so whatever is thrown on the
// way is dealt with like any later failure. The reference only borrows the document.
nox::Blackboard& document_of(nox_object* result)
{
    return *nox::api::result_handle(result, nox::api::result_not_initialized).blackboard;
}

// Typed, so that the fallback matches the `const char*` the bodies return; a bare `nullptr` has a
// type of its own.
char const* const no_text = nullptr;

} // namespace

extern "C" {

// The pointer belongs to the document, not to the thread: the next call for the same document
// makes it stale, whichever thread makes that call.
VELMOR_API const char* nox_api_get_result_json_buffer(nox_object* result, size_t* length, nox_exception* error)
{
    return guarded(error, no_text, [&] {
        auto& document = document_of(result);
        // Comes before the clear, so a throw here leaves the text of the previous call intact.
        nox::api::require_output(length, "length");
        // Written into the document's own text, whose memory the next call
        // reuses; a failed write leaves no partial text behind.
        document.result_text.clear();
        try {
            nox::BasicStringSink<nox::TextBuffer> out(document.result_text);
            nox::stream_json_api_format(document, out);
        } catch (...) {
            document.result_text.clear();
            // Rethrown so that guarded still sees the original exception.
            throw;
        }
        *length = document.result_text.size();
        return document.result_text.c_str();
    });
}

// Composed in a local stream and stored only when complete, so a failed write keeps the previous
// metadata. The field is separate from `result_text`, so a host can hold both texts at once.
VELMOR_API const char* nox_api_get_result_json_metadata_buffer(nox_object* result, size_t* length, nox_exception* error)
{
    return guarded(error, no_text, [&] {
        auto& document = document_of(result);
        nox::api::require_output(length, "length");
        std::ostringstream out;
        nox::stream_json_api_metadata(document, out);
        document.metadata_text = std::move(out).str();
        *length = document.metadata_text.size();
        return document.metadata_text.c_str();
    });
}

VELMOR_API const char* nox_api_get_internal_result_json_buffer(nox_object* result, size_t* length, nox_exception* error)
{
    return guarded(error, no_text, [&] {
        auto& document = document_of(result);
        nox::api::require_output(length, "length");
        // Emptied first, so a throw while writing leaves an empty text. The buffer belongs to the
        // thread: a call for another document on it replaces this text too.
        debug_buffer.clear();
        std::ostringstream out;
        nox::stream_internal_results_json_format(document, out);
        debug_buffer = std::move(out).str();
        *length = debug_buffer.size();
        return debug_buffer.c_str();
    });
}

VELMOR_API const char* nox_api_get_profiling_json_buffer(nox_object* result, size_t* length, nox_exception* error)
{
    return guarded(error, no_text, [&] {
        auto& document = document_of(result);
        nox::api::require_output(length, "length");
        debug_buffer.clear();
        // Having no profiler is not an error: the host gets a non-null empty text and length 0,
        // while null is kept for failures.
        if (document.profiler == nullptr) {
            *length = 0;
            return debug_buffer.c_str();
        }
        // Bound by reference because a local copy would be destroyed on return and leave the host
        // a dangling pointer.
        std::string const& report = document.profiler->report();
        *length = report.size();
        return report.c_str();
    });
}

VELMOR_API const char* nox_api_get_result_id_buffer(nox_object* result, size_t* length, nox_exception* error)
{
    return guarded(error, no_text, [&] {
        auto& document = document_of(result);
        nox::api::require_output(length, "length");
        // The thread keeps its own string, so the pointer outlives the document but not the next
        // id call: asking for A's id and then B's makes A's pointer stale.
        tl_document_id = document.id();
        *length = tl_document_id.size();
        return tl_document_id.c_str();
    });
}

// Points straight into the document's `language` string, so it holds only while the document lives
// and that string is unchanged.
VELMOR_API const char* nox_api_get_result_language_buffer(nox_object* result, size_t* length, nox_exception* error)
{
    return guarded(error, no_text, [&] {
        auto& document = document_of(result);
        nox::api::require_output(length, "length");
        *length = document.language.size();
        return document.language.c_str();
    });
}

VELMOR_API nox_annotation_list* nox_api_get_result_annotations(nox_object* result, nox_exception* error)
{
    return guarded(error, static_cast<nox_annotation_list*>(nullptr), [&] {
        // The C type is opaque; hosts pass it on to the accessors unchanged.
        return reinterpret_cast<nox_annotation_list*>(document_of(result).annotations.get());
    });
}

// A failure yields 4294967295, the largest 32-bit value, because 0 is an ordinary offset.
VELMOR_API unsigned int nox_api_get_byte_offset(nox_object* result, unsigned int offset, nox_exception* error)
{
    return guarded(error, 4294967295U, [&] { return document_of(result).get_byte_offset(offset); });
}

} // extern "C"
