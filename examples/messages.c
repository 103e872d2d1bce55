/* unsetenv and stat */
#define _POSIX_C_SOURCE 200112L

#include "messages.h"

#include "json_text.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

/* The library's log lines go to standard error: standard output carries the
   result alone. */
static void log_line(unsigned short level, const char* message)
{
    fprintf(stderr, "velmor-analyze: %s: %s\n", nox_api_level_name(&level), message);
}

void log_to_standard_error(void)
{
    /* The index is the rank: a word further right wins over one further left. */
    static const char* const words[] = {"error", "info", "warning", "debug", "trace"}; /* widening */
    const char* const value = getenv("VELMOR_LOG_LEVEL");
    if (value == NULL) {
        return;
    }
    int widest = -1;
    /* Each round handles one piece between bars; the loop's increment steps over the bar.
       "debug|trace" yields ranks 3 and 4, so "trace" is chosen. */
    for (const char* piece = value;; ++piece) {
        size_t const length = strcspn(piece, "|");
        for (int i = 0; i < 5; ++i) {
            size_t at = 0;
            while (at < length && words[i][at] != '\0' && tolower((unsigned char)piece[at]) == words[i][at]) {
                ++at;
            }
            /* Both the piece and the word must be used up, so "warn" does not match "warning", and
               an empty piece matches nothing. */
            if (at == length && words[i][at] == '\0' && i > widest) {
                widest = i;
            }
        }
        piece += length;
        if (*piece == '\0') {
            break;
        }
    }
    /* The variable goes even if no word was recognized. `value` points into the environment and
       must not be read after this; words[widest] is static and stays valid. */
    unsetenv("VELMOR_LOG_LEVEL");
    if (widest >= 0) {
        nox_api_add_logger(256, words[widest], log_line);
    }
}

/* The compiler's answer ------------------------------------------------- */

/* The compiler's answer is {"return": bool, "sink": {"FILE": [message, ...],
   ..., "app": [message, ...]}}, a message {"line": n, "column": n, "type":
   "...", "msg": "...", ...}. Prints one message as "FILE:LINE: TYPE TEXT",
   or with `columns` "FILE:LINE:COLUMN: TYPE TEXT" (the context lines of a
   syntax error indented below it, the summary of "app" as its text alone).
   `text` has room for any text of the answer. */
static void print_answer_message(json_reader* r, const char* file, char* text, size_t capacity, int columns, FILE* out)
{
    /* -1 means that the message gave no such number, which selects the shorter output forms below. */
    long line = -1;
    long column = -1;
    char type[32] = "";
    /* The buffer is shared by all messages, so without this a message lacking "msg" would print
       the text of the one before. */
    text[0] = '\0';
    json_expect(r, '{');
    if (!json_take(r, '}')) {
        do {
            /* A longer key is cut to 15 characters, which cannot equal any of the names compared
               here, so it is skipped. */
            char key[16];
            json_read_string(r, key, sizeof key);
            json_expect(r, ':');
            if (strcmp(key, "line") == 0) {
                line = json_read_number(r);
            } else if (strcmp(key, "column") == 0) {
                column = json_read_number(r);
            } else if (strcmp(key, "type") == 0) {
                json_read_string(r, type, sizeof type);
            } else if (strcmp(key, "msg") == 0) {
                json_read_string(r, text, capacity);
            } else {
                json_skip_value(r);
            }
        } while (!r->failed && json_take(r, ','));
        json_expect(r, '}');
    }
    /* A message that could not be read to its end is not printed; print_answer reports the
       failure. */
    if (r->failed) {
        return;
    }
    if (strcmp(type, "error_marker") == 0) {
        fprintf(out, "    %s\n", text);
    } else if (strcmp(file, "app") == 0 || line < 0) {
        /* For "app" this gives "TYPE: TEXT", and for a file message without a line "FILE: TYPE:
           TEXT". */
        fprintf(out, "%s%s%s: %s\n", strcmp(file, "app") == 0 ? "" : file, strcmp(file, "app") == 0 ? "" : ": ", type,
                text);
    } else if (columns && column >= 0) {
        fprintf(out, "%s:%ld:%ld: %s %s\n", file, line, column, type, text);
    } else {
        fprintf(out, "%s:%ld: %s %s\n", file, line, type, text);
    }
}

/* Prints the messages of a compiler answer; 1 when its "return" is true. */
static int print_answer(const char* answer, int columns, FILE* out)
{
    size_t const length = strlen(answer);
    /* Decoding never makes a string longer, so the length of the whole answer is room enough for
       any name or text in it. */
    char* text = malloc(length + 1);
    char* file = malloc(length + 1);
    if (text == NULL || file == NULL) {
        free(text);
        free(file);
        fprintf(stderr, "velmor-analyze: out of memory\n");
        return 0;
    }
    json_reader r = {answer, answer + length, 0};
    int passed = 0;
    json_expect(&r, '{');
    do {
        char key[16];
        json_read_string(&r, key, sizeof key);
        json_expect(&r, ':');
        if (strcmp(key, "return") == 0) {
            json_skip_space(&r);
            /* The value is only peeked at, then skipped like any other. Anything but true, or no
               "return" at all, counts as not passed. */
            passed = r.end - r.at >= 4 && strncmp(r.at, "true", 4) == 0;
            json_skip_value(&r);
        } else if (strcmp(key, "sink") == 0) {
            json_expect(&r, '{');
            if (!json_take(&r, '}')) {
                do {
                    json_read_string(&r, file, length + 1);
                    json_expect(&r, ':');
                    json_expect(&r, '[');
                    if (!json_take(&r, ']')) {
                        do {
                            print_answer_message(&r, file, text, length + 1, columns, out);
                        } while (!r.failed && json_take(&r, ','));
                        json_expect(&r, ']');
                    }
                } while (!r.failed && json_take(&r, ','));
                json_expect(&r, '}');
            }
        } else {
            json_skip_value(&r);
        }
    } while (!r.failed && json_take(&r, ','));
    free(text);
    free(file);
    /* Messages read before the failure have already been printed, and a "return" of true seen
       earlier no longer counts. */
    if (r.failed) {
        fprintf(stderr, "velmor-analyze: cannot read the compiler's answer\n");
        return 0;
    }
    return passed;
}

int print_compiler_answer(nox_object* engine, const char* folder)
{
    struct stat status;
    /* Only a folder has sources to compile again. */
    if (stat(folder, &status) != 0 || !S_ISDIR(status.st_mode)) {
        return 0;
    }
    nox_exception error;
    memset(&error, 0, sizeof error);
    /* The data folders' size first, then the text. */
    size_t const data_length = nox_api_engine_property(engine, "zorvik", 6, NULL, 0, &error);
    char* const data = error.code == 0 ? malloc(data_length + 1) : NULL;
    if (data == NULL) {
        return 0;
    }
    nox_api_engine_property(engine, "zorvik", 6, data, data_length + 1, &error);
    /* Keeps the first folder of a colon-separated list: "/a:/b" becomes "/a". Without a colon this
       just rewrites the terminator. */
    data[strcspn(data, ":")] = '\0';
    /* An escaped byte takes at most six. */
    size_t const capacity = 6 * (strlen(folder) + strlen(data)) + 64;
    /* The fixed parts of the options take 29 bytes and the terminator one, within the 64 added to
       the worst case. That is why the results of the appends below need no check. */
    char* const options = malloc(capacity);
    int printed = 0;
    if (options != NULL && error.code == 0) {
        size_t used = (size_t)snprintf(options, capacity, "{\"domains\": \"");
        json_append_escaped(options, capacity, &used, folder);
        used += (size_t)snprintf(options + used, capacity - used, "\", \"zorvik\": \"");
        json_append_escaped(options, capacity, &used, data);
        used += (size_t)snprintf(options + used, capacity - used, "\"}");
        const char* const answer = nox_api_compile_domain(options, used, &error);
        if (answer != NULL && error.code == 0) {
            fprintf(stderr, "velmor-analyze: domain %s: the compiler's messages:\n", folder);
            /* The verdict is ignored, because the return value tells only whether there was an
               answer to print. */
            print_answer(answer, 1, stderr);
            printed = 1;
        }
    }
    free(options);
    free(data);
    return printed;
}

/* Rule tests (-T) ---------------------------------------------------------- */

int run_rule_tests(const char* const* names, int count, const char* data, const char* language)
{
    int status = 0;
    for (int i = 0; i < count; ++i) {
        char options[8192];
        size_t used =
            (size_t)snprintf(options, sizeof options, "{\"unit_test\": \"true\", \"force\": \"true\", \"domains\": \"");
        int fits = json_append_escaped(options, sizeof options, &used, names[i]);
        /* snprintf returns the length it wanted, so `used` can pass the end of the buffer: 8180
           plus 16 gives 8196 of 8192. The size is then given as 0, since the subtraction would
           wrap to a huge value. */
        used +=
            (size_t)snprintf(options + used, used < sizeof options ? sizeof options - used : 0, "\", \"language\": \"");
        /* The size test must come first, because appending an empty string succeeds without
           looking at the capacity. */
        fits = fits && used < sizeof options && json_append_escaped(options, sizeof options, &used, language);
        if (fits && data != NULL) {
            used += (size_t)snprintf(options + used, used < sizeof options ? sizeof options - used : 0,
                                     "\", \"zorvik\": \"");
            fits = used < sizeof options && json_append_escaped(options, sizeof options, &used, data);
        }
        if (fits) {
            used += (size_t)snprintf(options + used, used < sizeof options ? sizeof options - used : 0, "\"}");
            fits = used < sizeof options;
        }
        /* Options that do not fit end the whole run, whereas a folder that fails below only sets
           the status and the next one is still tested. */
        if (!fits) {
            fprintf(stderr, "velmor-analyze: domain folder, data folder or language name too long\n");
            return 1;
        }
        nox_exception error;
        memset(&error, 0, sizeof error);
        /* A null answer means that there is no report at all, so the error record is printed in
           its place. */
        const char* answer = nox_api_compile_domain(options, strlen(options), &error);
        if (answer == NULL) {
            fprintf(stderr, "velmor-analyze: tests of %s: code %d: %.1024s\n", names[i], error.code, error.message);
            status = 1;
        } else if (!print_answer(answer, 0, stdout)) {
            status = 1;
        }
    }
    return status;
}
