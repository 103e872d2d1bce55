/*
 * Gives the thread-local strings their one definition, so all sources including the header share
 * one set per thread.
 */
#include "api/thread_texts.hpp"

thread_local std::string debug_buffer;
thread_local std::string tl_document_id;
thread_local std::string engine_info_data;
thread_local std::string tl_languages;
thread_local std::string language_return_value;
thread_local std::string filter_info_data;
thread_local std::string pipline_data;
thread_local std::string local_string_buffer;
