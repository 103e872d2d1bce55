/*
 * Walks a JSON text in place with one moving position and writes escaped strings into a fixed
 * buffer. Errors are not returned but collected in `failed`, so a caller may chain several reads
 * and test once, though its loops must test the flag to stop. Nothing is allocated.
 */
#include "json_text.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void json_skip_space(json_reader* r)
{
    while (r->at < r->end && (*r->at == ' ' || *r->at == '\n' || *r->at == '\r' || *r->at == '\t')) {
        ++r->at;
    }
}

int json_take(json_reader* r, char c)
{
    json_skip_space(r);
    if (r->at < r->end && *r->at == c) {
        ++r->at;
        return 1;
    }
    return 0;
}

void json_expect(json_reader* r, char c)
{
    if (!json_take(r, c)) {
        r->failed = 1;
    }
}

char json_unescape(char c)
{
    switch (c) {
    case 'n':
        return '\n';
    case 't':
        return '\t';
    case 'r':
        return '\r';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    default:
        return c;
    }
}

void json_read_string(json_reader* r, char* out, size_t capacity)
{
    size_t used = 0;
    json_expect(r, '"');
    /* A full buffer does not stop the loop: the rest of the string is consumed, so the reader
       still ends after the closing quote. */
    while (!r->failed && r->at < r->end && *r->at != '"') {
        char c = *r->at++;
        if (c == '\\' && r->at < r->end) {
            c = *r->at++;
            /* The backslash is put back only if it, the u and the terminator all fit. */
            if (c == 'u' && used + 2 < capacity) {
                out[used++] = '\\';
            }
            c = json_unescape(c);
        }
        if (used + 1 < capacity) {
            out[used++] = c;
        }
    }
    if (capacity > 0) {
        out[used] = '\0';
    }
    json_expect(r, '"');
}

long json_read_number(json_reader* r)
{
    json_skip_space(r);
    char* stop = NULL;
    /* Only whole numbers are read: 1.5 gives 1 and leaves the reader at the point. */
    long const value = strtol(r->at, &stop, 10);
    if (stop == r->at) {
        r->failed = 1;
    }
    r->at = stop;
    return value;
}

void json_skip_value(json_reader* r)
{
    json_skip_space(r);
    if (r->at >= r->end) {
        r->failed = 1;
        return;
    }
    char const c = *r->at;
    if (c == '"') {
        /* Capacity 0 stores nothing, not even a terminator, and only moves the reader. */
        char sink[1];
        json_read_string(r, sink, 0);
    } else if (c == '[' || c == '{') {
        char const close = c == '[' ? ']' : '}';
        ++r->at;
        if (json_take(r, close)) {
            return;
        }
        do {
            if (c == '{') {
                char sink[1];
                json_read_string(r, sink, 0);
                json_expect(r, ':');
            }
            json_skip_value(r);
        } while (!r->failed && json_take(r, ','));
        json_expect(r, close);
    } else {
        /* Literals and numbers are not checked, just passed over up to the next delimiter. */
        while (r->at < r->end && strchr(",]}", *r->at) == NULL) {
            ++r->at;
        }
    }
}

int json_append_escaped(char* out, size_t capacity, size_t* used, const char* text)
{
    for (const char* p = text; *p != '\0'; ++p) {
        /* Unsigned, so that UTF-8 bytes are copied and not mistaken for control characters. */
        unsigned char const c = (unsigned char)*p;
        char piece[8];
        int n;
        if (c == '"' || c == '\\') {
            n = snprintf(piece, sizeof piece, "\\%c", c);
        } else if (c < 0x20) {
            n = snprintf(piece, sizeof piece, "\\u%04x", c);
        } else {
            piece[0] = (char)c;
            piece[1] = '\0';
            n = 1;
        }
        /* Counts the terminator too: the six bytes of an escaped control character need seven
           free. */
        if (*used + (size_t)n + 1 > capacity) {
            return 0;
        }
        memcpy(out + *used, piece, (size_t)n + 1);
        *used += (size_t)n;
    }
    return 1;
}
