#ifndef VELMOR_EXAMPLES_RESULT_TABLE_H
#define VELMOR_EXAMPLES_RESULT_TABLE_H
/* velmor-analyze -t: the result JSON as a table of tokens and concepts. */

#include <stddef.h>
#include <stdio.h>

/* Prints each sentence's heading, then its tokens (offsets, literal, and
   each reading's stem and part of speech) and concepts ("[uri]" with their
   attributes) in text order; 0, with a message on standard error, when the
   JSON is not a result's. */
int print_table(const char* json, size_t length, FILE* out);

#endif
