#ifndef VELMOR_EXAMPLES_JSON_TEXT_H
#define VELMOR_EXAMPLES_JSON_TEXT_H
/* The little JSON velmor-analyze handles: a reader that walks a text the
   library wrote (the result JSON, the compiler's answer) and the escaping of
   a string written into options. */

#include <stddef.h>

/* A position in a JSON text; `failed` is set at the first unexpected byte
   and stays set. */
typedef struct {
    const char* at;
    const char* end;
    int failed;
} json_reader;

void json_skip_space(json_reader* r);
/* Takes `c` after any space; 1 when it was there. */
int json_take(json_reader* r, char c);
/* Takes `c` after any space, else fails the reader. */
void json_expect(json_reader* r, char c);
/* The character a backslash escape "\c" stands for (n, t, r, b, f; any
   other stands for itself). */
char json_unescape(char c);
/* Reads a string into `out` (truncated to its capacity; escapes decoded
   except \u, which is kept as written). */
void json_read_string(json_reader* r, char* out, size_t capacity);
long json_read_number(json_reader* r);
/* Skips any value. */
void json_skip_value(json_reader* r);

/* Writes `text` as a JSON string body at `out + *used`; 0 when it does not
   fit in `capacity`. */
int json_append_escaped(char* out, size_t capacity, size_t* used, const char* text);

#endif
