#pragma once
// Reading what a host passes to a C call. Everything is untrusted: a text
// given with a length is read within it, null pointers are refused with a
// clear error, never dereferenced.

#include "api/handles.hpp"
#include "nox_api.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace nox::api {

// The text of `length` bytes at `text`; null with length 0 is the empty text.
// Null with a length throws std::invalid_argument (code 4).
std::string_view text_argument(char const* text, std::size_t length, char const* what);

// A zero-terminated text the call needs; null throws std::invalid_argument.
char const* required_text(char const* text, char const* what);

// An output pointer the call writes through; null throws std::invalid_argument.
void require_output(void const* pointer, char const* what);

// The size form of a caller buffer: `*length` holds the capacity in text
// bytes (the buffer holds one more for the NUL). A text that fits is copied
// with its NUL (1); otherwise the buffer stays untouched (0). `*length`
// receives the text's length either way. `length` must not be null.
int copy_sized(std::string const& text, char* buffer, std::size_t* length);

// The object behind a handle of the given kind; a null handle, one of another
// kind or a released one throws nox::Exception with `message` (code 1).
Engine& engine_handle(nox_object* handle, char const* message);
Analyzer& analyzer_handle(nox_object* handle, char const* message);
Blackboard& result_handle(nox_object* handle, char const* message);
Domain& domain_handle(nox_object* handle, char const* message);

// The messages for handles that are null or of another kind.
extern char const* const engine_not_initialized;
extern char const* const analyzer_not_initialized;
extern char const* const result_not_initialized;
extern char const* const domain_not_initialized;

} // namespace nox::api
