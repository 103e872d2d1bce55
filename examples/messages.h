#ifndef VELMOR_EXAMPLES_MESSAGES_H
#define VELMOR_EXAMPLES_MESSAGES_H
/* What velmor-analyze reports besides the result: the library's log lines,
   the compiler's whole answer for a domain folder that fails to load, and
   the report of the rule tests (-T). */

#include "nox_api.h"

/* VELMOR_LOG_LEVEL ("info", "debug|trace", ... as the library reads it)
   would make the library log to standard output: the widest level it names
   goes to a logger of our own instead, and the variable is removed before
   the engine reads it. */
void log_to_standard_error(void);

/* A domain folder that fails to load reports the compiler's messages in its
   error record, cut at the record's size: the folder is compiled once more,
   as the loader compiles it (with the engine's first data folder), and each
   message of the compiler's answer is printed to standard error as
   "FILE:LINE:COLUMN: TYPE TEXT". 0 when that cannot be had. */
int print_compiler_answer(nox_object* engine, const char* folder);

/* Compiles each domain folder with its rule tests (the decorators @test,
   @expected, ... of its sources), in `language` over the data folder `data`
   (NULL: the installation's), and prints the report. 0 when every source
   compiled and every test passed, else 1. */
int run_rule_tests(const char* const* names, int count, const char* data, const char* language);

#endif
