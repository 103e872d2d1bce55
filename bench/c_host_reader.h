#ifndef VELMOR_BENCH_C_HOST_READER_H
#define VELMOR_BENCH_C_HOST_READER_H
/* The C host of the wrapper reading benchmark: reads a result JSON into a
   model of its own, as a C host that uses the analysis would: every token
   with its literal, properties and readings (components flattened after
   their reading), every concept with its URI and attribute pairs. Texts go
   into one arena; the arrays grow as needed and are kept for the next
   document. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    long begin, end;
    size_t literal;        /* arena offset */
    size_t first_property; /* into texts */
    size_t property_count;
    size_t first_reading; /* into readings */
    size_t reading_count;
} c_host_token;

typedef struct {
    size_t stem, pos;      /* arena offsets */
    size_t first_property; /* into texts */
    size_t property_count;
    int depth; /* 0 a token's reading, 1 its component, ... */
} c_host_reading;

typedef struct {
    long begin, end;
    size_t uri;             /* arena offset */
    size_t first_attribute; /* into texts, key and value in turn */
    size_t attribute_count;
} c_host_concept;

typedef struct {
    char* arena;
    size_t arena_used, arena_size;
    c_host_token* tokens;
    size_t token_count, token_size;
    c_host_reading* readings;
    size_t reading_count, reading_size;
    c_host_concept* concepts;
    size_t concept_count, concept_size;
    size_t* texts;
    size_t text_count, text_size;
    size_t sentence_count;
} c_host_model;

/* Empties the model (keeping its storage) and reads `length` bytes of result
   JSON into it; 0 on a text it cannot read or out of memory. */
int c_host_read(c_host_model* model, const char* json, size_t length);
void c_host_free(c_host_model* model);

#ifdef __cplusplus
}
#endif

#endif
