/* velmor-analyze: analyses a UTF-8 text with libvelmor, applies rule domains
   to it and prints the result JSON, or with -t a table of the tokens and
   concepts: byte offsets, then a token's literal and each reading's stem and
   part of speech, or a concept's name in brackets and its attributes.

   Usage: velmor-analyze [-t] [-i] [-d DATA] [-l LANGUAGE] [-D DOMAIN]... [FILE]
          velmor-analyze -T [-d DATA] [-l LANGUAGE] -D FOLDER...
     -t           a readable table of tokens and concepts instead of the
                  result JSON
     -i           first the information JSON of each domain, one line each
     -d DATA      the language data folder (default: the installation's own,
                  the folder zorvik beside the library's folder)
     -l LANGUAGE  the language (default: english)
     -D DOMAIN    a domain applied to the analysed text, in the order given:
                  a compiled ".dom" file, a folder of ".qel" rule sources
                  (compiled when loaded) or a domain name searched in the data
                  folder; up to 16
     FILE         the text (default: standard input)
     -T           instead of analysing a text, compiles each domain folder
                  with the rule tests of its sources and prints their report;
                  exits with 1 when a source has an error or a test failed

   Every handle is released at the end; a release that leaves a count above 0
   is reported as an error.

   Built against the public header only and linked with libvelmor.so. */

#include "json_text.h"
#include "messages.h"
#include "nox_api.h"
#include "result_table.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Input ------------------------------------------------------------------ */

static char* read_all(FILE* in, size_t* length)
{
    size_t capacity = 1 << 16;
    size_t used = 0;
    char* text = malloc(capacity);
    if (text == NULL) {
        return NULL;
    }
    for (;;) {
        if (used == capacity) {
            char* bigger = realloc(text, capacity * 2);
            if (bigger == NULL) {
                free(text);
                return NULL;
            }
            text = bigger;
            capacity *= 2;
        }
        size_t const got = fread(text + used, 1, capacity - used, in);
        used += got;
        if (got == 0) {
            break;
        }
    }
    if (ferror(in)) {
        free(text);
        return NULL;
    }
    *length = used;
    return text;
}

/* Main ------------------------------------------------------------------- */

#define MAX_DOMAINS 16

static void usage(const char* program)
{
    fprintf(stderr,
            "usage: %s [-t] [-i] [-d DATA] [-l LANGUAGE] [-D DOMAIN]... [FILE]\n"
            "       %s -T [-d DATA] [-l LANGUAGE] -D FOLDER...\n",
            program, program);
}

static int fail(const char* what, nox_exception const* error)
{
    fprintf(stderr, "velmor-analyze: %s: code %d: %.1024s\n", what, error->code, error->message);
    return 1;
}

/* Releases the caller's reference; 1 when the handle's count reached 0. */
static int release(nox_object* handle, const char* what)
{
    nox_exception error;
    memset(&error, 0, sizeof error);
    int const left = nox_api_dec_ref(handle, &error);
    if (error.code != 0) {
        fail(what, &error);
        return 0;
    }
    if (left != 0) {
        fprintf(stderr, "velmor-analyze: %s: %d reference(s) left after the release\n", what, left);
        return 0;
    }
    return 1;
}

/* Loads the domains, applies them to the result in order and, with `info`,
   prints their information. Every domain handle is released. */
static int apply_domains(nox_object* engine, nox_object* result, const char* const* names, int count, int info)
{
    nox_object* domains[MAX_DOMAINS];
    int loaded = 0;
    int ok = 1;
    nox_exception error;
    memset(&error, 0, sizeof error);
    for (; loaded < count; ++loaded) {
        domains[loaded] = nox_api_load_domain(engine, names[loaded], NULL, 0, &error);
        if (domains[loaded] == NULL) {
            /* A full record may have lost the end of the compiler's messages. */
            if (memchr(error.message, '\0', sizeof error.message) != NULL ||
                !print_compiler_answer(engine, names[loaded])) {
                fprintf(stderr, "velmor-analyze: domain %s: code %d: %.1024s\n", names[loaded], error.code,
                        error.message);
            }
            ok = 0;
            break;
        }
    }
    for (int i = 0; ok && i < loaded; ++i) {
        if (info) {
            const char* text = nox_api_domain_info(domains[i], &error);
            if (error.code != 0) {
                ok = !fail("domain information", &error);
                break;
            }
            printf("%s\n", text);
        }
        if (nox_api_domain_process(domains[i], result, &error) == NULL) {
            fprintf(stderr, "velmor-analyze: applying %s: code %d: %.1024s\n", names[i], error.code, error.message);
            ok = 0;
        }
    }
    for (int i = 0; i < loaded; ++i) {
        ok = release(domains[i], "domain") && ok;
    }
    return ok;
}

int main(int argc, char** argv)
{
    int table = 0;
    int info = 0;
    int tests = 0;
    const char* domain_names[MAX_DOMAINS];
    int domain_count = 0;
    const char* data = NULL;
    const char* language = "english";
    const char* file = NULL;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-t") == 0) {
            table = 1;
        } else if (strcmp(argv[i], "-i") == 0) {
            info = 1;
        } else if (strcmp(argv[i], "-T") == 0) {
            tests = 1;
        } else if (strcmp(argv[i], "-D") == 0 && i + 1 < argc) {
            if (domain_count == MAX_DOMAINS) {
                fprintf(stderr, "velmor-analyze: at most %d domains\n", MAX_DOMAINS);
                return 2;
            }
            domain_names[domain_count++] = argv[++i];
        } else if (strcmp(argv[i], "-d") == 0 && i + 1 < argc) {
            data = argv[++i];
        } else if (strcmp(argv[i], "-l") == 0 && i + 1 < argc) {
            language = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            usage(argv[0]);
            return 2;
        } else if (file == NULL) {
            file = argv[i];
        } else {
            usage(argv[0]);
            return 2;
        }
    }

    /* Before the first call into the library, whichever the mode: -T too
       would otherwise get the library's log lines on standard output, in
       its report. */
    log_to_standard_error();
    if (tests) {
        if (domain_count == 0 || file != NULL) {
            usage(argv[0]);
            return 2;
        }
        return run_rule_tests(domain_names, domain_count, data, language);
    }

    FILE* in = stdin;
    if (file != NULL && strcmp(file, "-") != 0) {
        in = fopen(file, "rb");
        if (in == NULL) {
            perror(file);
            return 1;
        }
    }
    size_t text_length = 0;
    char* text = read_all(in, &text_length);
    if (in != stdin) {
        fclose(in);
    }
    if (text == NULL) {
        fprintf(stderr, "velmor-analyze: cannot read %s\n", file != NULL ? file : "standard input");
        return 1;
    }

    /* The data folder serves as both the root and the language folder.
       Without one the options stay empty: the engine takes the parent of the
       library's folder as its root and the folder "zorvik" there as its data
       (VELMOR_ROOT and VELMOR_ZORVIK, when set, name others). */
    char options[8192] = "{}";
    size_t used = 0;
    int fits = 1;
    if (data != NULL) {
        used = (size_t)snprintf(options, sizeof options, "{\"root_path\": \"");
        fits = json_append_escaped(options, sizeof options, &used, data);
        if (fits) {
            used += (size_t)snprintf(options + used, sizeof options - used, "\", \"zorvik\": \"");
            fits = used < sizeof options && json_append_escaped(options, sizeof options, &used, data);
        }
        if (fits) {
            used += (size_t)snprintf(options + used, sizeof options - used, "\"}");
            fits = used < sizeof options;
        }
    }
    char analyzer_options[512];
    used = (size_t)snprintf(analyzer_options, sizeof analyzer_options, "{\"language\": \"");
    fits = fits && json_append_escaped(analyzer_options, sizeof analyzer_options, &used, language) &&
           used + 2 < sizeof analyzer_options;
    if (!fits) {
        fprintf(stderr, "velmor-analyze: data folder or language name too long\n");
        free(text);
        return 2;
    }
    memcpy(analyzer_options + used, "\"}", 3);

    int status = 0;
    nox_exception error;
    memset(&error, 0, sizeof error);
    nox_object* engine = nox_api_get_engine(options, strlen(options), &error);
    if (engine == NULL) {
        free(text);
        return fail("engine", &error);
    }
    nox_object* analyzer = nox_api_get_analyzer(engine, analyzer_options, strlen(analyzer_options), &error);
    if (analyzer == NULL) {
        release(engine, "engine");
        free(text);
        return fail("analyzer", &error);
    }
    nox_object* result = nox_api_analyze_document(analyzer, text, text_length, NULL, 0, &error);
    if (result == NULL) {
        status = fail("analysis", &error);
    } else if (!apply_domains(engine, result, domain_names, domain_count, info)) {
        status = 1;
    } else {
        size_t length = 0;
        const char* json = nox_api_get_result_json_buffer(result, &length, &error);
        if (json == NULL) {
            status = fail("result", &error);
        } else if (table) {
            status = print_table(json, length, stdout) ? 0 : 1;
        } else {
            fwrite(json, 1, length, stdout);
            fputc('\n', stdout);
        }
    }
    /* The result keeps its analyzer and engine, the analyzer its engine:
       each handle is released in any order, and each count reaches 0. */
    if (result != NULL && !release(result, "result")) {
        status = 1;
    }
    if (!release(analyzer, "analyzer") || !release(engine, "engine")) {
        status = 1;
    }
    free(text);
    return status;
}
