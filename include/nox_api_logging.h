#ifndef NOX_API_LOGGING_H
#define NOX_API_LOGGING_H
/* Host loggers. Level words: "error", "info", "warning", "debug", "trace"
   (lower case); level values 1, 2, 4, 8, 16. Logger ids: 256 for engine,
   analyzer and document messages, 4096 for the rule compiler. */

#include "velmor_export.h"

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Receives every message of the logger's id whose level value is at most the
   logger's level. */
typedef void (*nox_logger_callback)(unsigned short level, const char* message);

/* Registers a logger; false (nothing registered) for an unknown level word or
   a null callback. */
VELMOR_API bool nox_api_add_logger(int id, const char* level, nox_logger_callback callback);

/* Sets the level of the first logger of `id`; false when there is none or the
   word is no level word. */
VELMOR_API bool nox_api_set_logger(int id, const char* level);

/* "TRACE", "DEBUG", "INFO", "ERROR" or "WARNING" for the first of the bits
   16, 8, 2, 1, 4 set in *level; "" when none is. Static text. */
VELMOR_API const char* nox_api_level_name(const unsigned short* level);

#ifdef __cplusplus
}
#endif

#endif
