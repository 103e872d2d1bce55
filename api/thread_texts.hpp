#pragma once
// The per-thread texts that C calls hand back: each thread has its own copy,
// empty on first use, replaced by the next call of the same kind on that
// thread and destroyed when the thread ends.

#include <string>

// nox_api_get_internal_result_json_buffer; emptied by it and by
// nox_api_get_profiling_json_buffer.
extern thread_local std::string debug_buffer;
// nox_api_get_result_id_buffer.
extern thread_local std::string tl_document_id;
// nox_api_engine_info.
extern thread_local std::string engine_info_data;
// nox_api_engine_languages.
extern thread_local std::string tl_languages;
// nox_api_language_longname.
extern thread_local std::string language_return_value;
// nox_api_filter_info.
extern thread_local std::string filter_info_data;
// nox_api_expand_pipeline; emptied when it fails.
extern thread_local std::string pipline_data;
// The plug-in callbacks velmor_plugin_range_stem and
// velmor_plugin_range_literal.
extern thread_local std::string local_string_buffer;
