#ifndef NOX_EXCEPTION_H
#define NOX_EXCEPTION_H
/* The error record of the C API and of the plug-in operations. The caller
   clears `code` before a call; a failing call sets it and copies the error's
   text into `message` with a bounded copy: padded with zero bytes when
   shorter, not terminated when 1024 bytes or longer. Readers therefore take
   at most 1024 bytes.

   Codes: 0 no error, 1 the library's exception, 2 another std::exception,
   3 std::runtime_error, 4 std::logic_error, 5 a JSON error text (pipeline
   expansion). */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { NOX_EXCEPTION_MESSAGE_SIZE = 1024 };

typedef struct nox_exception {
    int32_t code;
    char message[NOX_EXCEPTION_MESSAGE_SIZE];
} nox_exception;

#ifdef __cplusplus
}
#endif

#endif
