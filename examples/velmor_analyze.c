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

/* unsetenv and stat */
#define _POSIX_C_SOURCE 200112L

#include "nox_api.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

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

/* Writes `text` as a JSON string body (the folder name goes into options). */
static int append_escaped(char* out, size_t capacity, size_t* used, const char* text)
{
    for (const char* p = text; *p != '\0'; ++p) {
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
        if (*used + (size_t)n + 1 > capacity) {
            return 0;
        }
        memcpy(out + *used, piece, (size_t)n + 1);
        *used += (size_t)n;
    }
    return 1;
}

/* A small reader for the result JSON -------------------------------------- */

/* The result JSON is {"sentences": [[1, begin, end, [annotation, ...]], ...],
   ...}; a concept annotation is [2, begin, end, "uri", {attributes}], a token
   annotation [3, begin, end, "literal", [properties], [[stem, pos, ...],
   ...]]. The reader below walks exactly that much. */

typedef struct {
    const char* at;
    const char* end;
    int failed;
} reader;

static void skip_space(reader* r)
{
    while (r->at < r->end && (*r->at == ' ' || *r->at == '\n' || *r->at == '\r' || *r->at == '\t')) {
        ++r->at;
    }
}

static int take(reader* r, char c)
{
    skip_space(r);
    if (r->at < r->end && *r->at == c) {
        ++r->at;
        return 1;
    }
    return 0;
}

static void expect(reader* r, char c)
{
    if (!take(r, c)) {
        r->failed = 1;
    }
}

/* Reads a string into `out` (truncated to its capacity; escapes decoded
   except \u, which is kept as written). */
static void read_string(reader* r, char* out, size_t capacity)
{
    size_t used = 0;
    expect(r, '"');
    while (!r->failed && r->at < r->end && *r->at != '"') {
        char c = *r->at++;
        if (c == '\\' && r->at < r->end) {
            c = *r->at++;
            switch (c) {
            case 'n':
                c = '\n';
                break;
            case 't':
                c = '\t';
                break;
            case 'r':
                c = '\r';
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case 'u':
                if (used + 2 < capacity) {
                    out[used++] = '\\';
                }
                break;
            default:
                break;
            }
        }
        if (used + 1 < capacity) {
            out[used++] = c;
        }
    }
    if (capacity > 0) {
        out[used] = '\0';
    }
    expect(r, '"');
}

static long read_number(reader* r)
{
    skip_space(r);
    char* stop = NULL;
    long const value = strtol(r->at, &stop, 10);
    if (stop == r->at) {
        r->failed = 1;
    }
    r->at = stop;
    return value;
}

/* Skips any value. */
static void skip_value(reader* r)
{
    skip_space(r);
    if (r->at >= r->end) {
        r->failed = 1;
        return;
    }
    char const c = *r->at;
    if (c == '"') {
        char sink[1];
        read_string(r, sink, 0);
    } else if (c == '[' || c == '{') {
        char const close = c == '[' ? ']' : '}';
        ++r->at;
        if (take(r, close)) {
            return;
        }
        do {
            if (c == '{') {
                char sink[1];
                read_string(r, sink, 0);
                expect(r, ':');
            }
            skip_value(r);
        } while (!r->failed && take(r, ','));
        expect(r, close);
    } else {
        while (r->at < r->end && strchr(",]}", *r->at) == NULL) {
            ++r->at;
        }
    }
}

/* Prints a concept as "[uri]" with its attributes when it has some; the
   sentence's own "Sentence" concept is left out (its line is the sentence
   heading). */
static void print_concept(reader* r, FILE* out, long begin, long end)
{
    char uri[256];
    expect(r, ',');
    read_string(r, uri, sizeof uri);
    const char* attributes = NULL;
    int attributes_length = 0;
    if (take(r, ',')) {
        skip_space(r);
        attributes = r->at;
        skip_value(r);
        attributes_length = (int)(r->at - attributes);
    }
    while (!r->failed && take(r, ',')) {
        skip_value(r);
    }
    expect(r, ']');
    if (r->failed || strcmp(uri, "Sentence") == 0) {
        return;
    }
    char bracketed[260];
    snprintf(bracketed, sizeof bracketed, "[%s]", uri);
    if (attributes_length <= 2) {
        fprintf(out, "%7ld %7ld  %s\n", begin, end, bracketed);
    } else {
        fprintf(out, "%7ld %7ld  %-20s %.*s\n", begin, end, bracketed, attributes_length, attributes);
    }
}

static void print_annotation(reader* r, FILE* out)
{
    expect(r, '[');
    long const type = read_number(r);
    expect(r, ',');
    long const begin = read_number(r);
    expect(r, ',');
    long const end = read_number(r);
    if (type == 2) {
        print_concept(r, out, begin, end);
        return;
    }
    if (type != 3) {
        while (!r->failed && take(r, ',')) {
            skip_value(r);
        }
        expect(r, ']');
        return;
    }
    char literal[256];
    expect(r, ',');
    read_string(r, literal, sizeof literal);
    expect(r, ',');
    skip_value(r); /* properties */
    expect(r, ',');
    expect(r, '[');
    int readings = 0;
    if (!take(r, ']')) {
        do {
            char stem[256];
            char pos[64];
            expect(r, '[');
            read_string(r, stem, sizeof stem);
            expect(r, ',');
            read_string(r, pos, sizeof pos);
            while (!r->failed && take(r, ',')) {
                skip_value(r);
            }
            expect(r, ']');
            if (r->failed) {
                return;
            }
            if (readings == 0) {
                fprintf(out, "%7ld %7ld  %-20s %-20s %s\n", begin, end, literal, stem, pos);
            } else {
                fprintf(out, "%7s %7s  %-20s %-20s %s\n", "", "", "", stem, pos);
            }
            ++readings;
        } while (take(r, ','));
        expect(r, ']');
    }
    if (readings == 0 && !r->failed) {
        fprintf(out, "%7ld %7ld  %-20s %-20s %s\n", begin, end, literal, "-", "-");
    }
    while (!r->failed && take(r, ',')) {
        skip_value(r);
    }
    expect(r, ']');
}

static int print_table(const char* json, size_t length, FILE* out)
{
    reader r = {json, json + length, 0};
    expect(&r, '{');
    int found = 0;
    fprintf(out, "%7s %7s  %-20s %-20s %s\n", "begin", "end", "token", "stem", "pos");
    if (!take(&r, '}')) {
        do {
            char key[64];
            read_string(&r, key, sizeof key);
            expect(&r, ':');
            if (r.failed || strcmp(key, "sentences") != 0) {
                skip_value(&r);
                continue;
            }
            found = 1;
            expect(&r, '[');
            if (take(&r, ']')) {
                continue;
            }
            int first = 1;
            do {
                expect(&r, '[');
                read_number(&r); /* the sentence type */
                expect(&r, ',');
                long const begin = read_number(&r);
                expect(&r, ',');
                long const end = read_number(&r);
                expect(&r, ',');
                if (!first) {
                    fputc('\n', out);
                }
                first = 0;
                fprintf(out, "# sentence %ld-%ld\n", begin, end);
                expect(&r, '[');
                if (!take(&r, ']')) {
                    do {
                        print_annotation(&r, out);
                    } while (!r.failed && take(&r, ','));
                    expect(&r, ']');
                }
                while (!r.failed && take(&r, ',')) {
                    skip_value(&r); /* sentence attributes */
                }
                expect(&r, ']');
            } while (!r.failed && take(&r, ','));
            expect(&r, ']');
        } while (!r.failed && take(&r, ','));
        expect(&r, '}');
    }
    if (r.failed || !found) {
        fprintf(stderr, "velmor-analyze: unexpected result JSON near byte %ld\n", (long)(r.at - json));
        return 0;
    }
    return 1;
}

/* Messages --------------------------------------------------------------- */

/* The library's log lines go to standard error: standard output carries the
   result alone. */
static void log_line(unsigned short level, const char* message)
{
    fprintf(stderr, "velmor-analyze: %s: %s\n", nox_api_level_name(&level), message);
}

/* VELMOR_LOG_LEVEL ("info", "debug|trace", ... as the library reads it)
   would make the library log to standard output: the widest level it names
   goes to a logger of our own instead, and the variable is removed before
   the engine reads it. */
static void log_to_standard_error(void)
{
    static const char* const words[] = {"error", "info", "warning", "debug", "trace"}; /* widening */
    const char* const value = getenv("VELMOR_LOG_LEVEL");
    if (value == NULL) {
        return;
    }
    int widest = -1;
    for (const char* piece = value;; ++piece) {
        size_t const length = strcspn(piece, "|");
        for (int i = 0; i < 5; ++i) {
            size_t at = 0;
            while (at < length && words[i][at] != '\0' && tolower((unsigned char)piece[at]) == words[i][at]) {
                ++at;
            }
            if (at == length && words[i][at] == '\0' && i > widest) {
                widest = i;
            }
        }
        piece += length;
        if (*piece == '\0') {
            break;
        }
    }
    unsetenv("VELMOR_LOG_LEVEL");
    if (widest >= 0) {
        nox_api_add_logger(256, words[widest], log_line);
    }
}

/* A domain folder that fails to load reports the compiler's messages in its
   error record, cut at the record's size: the folder is compiled once more,
   as the loader compiles it (with the engine's first data folder), for the
   compiler's whole answer. 0 when that cannot be had. */
static int print_compiler_answer(nox_object* engine, const char* folder)
{
    struct stat status;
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
    data[strcspn(data, ":")] = '\0';
    /* An escaped byte takes at most six. */
    size_t const capacity = 6 * (strlen(folder) + strlen(data)) + 64;
    char* const options = malloc(capacity);
    int printed = 0;
    if (options != NULL && error.code == 0) {
        size_t used = (size_t)snprintf(options, capacity, "{\"domains\": \"");
        append_escaped(options, capacity, &used, folder);
        used += (size_t)snprintf(options + used, capacity - used, "\", \"zorvik\": \"");
        append_escaped(options, capacity, &used, data);
        used += (size_t)snprintf(options + used, capacity - used, "\"}");
        const char* const answer = nox_api_compile_domain(options, used, &error);
        if (answer != NULL && error.code == 0) {
            fprintf(stderr, "velmor-analyze: domain %s: the compiler answers:\n", folder);
            fwrite(answer, 1, strlen(answer), stderr);
            fputc('\n', stderr);
            printed = 1;
        }
    }
    free(options);
    free(data);
    return printed;
}

/* Main ------------------------------------------------------------------- */

#define MAX_DOMAINS 16

/* Rule tests (-T) ---------------------------------------------------------- */

/* The compiler's answer is {"return": bool, "sink": {"FILE": [message, ...],
   ..., "app": [message, ...]}}, a message {"line": n, "col": n, "type": "...",
   "msg": "...", ...}. Prints one message as "FILE:LINE: TYPE TEXT" (the
   context lines of a syntax error indented below it, the summary of "app"
   as its text alone). `text` has room for any text of the answer. */
static void print_test_message(reader* r, const char* file, char* text, size_t capacity, FILE* out)
{
    long line = -1;
    char type[32] = "";
    text[0] = '\0';
    expect(r, '{');
    if (!take(r, '}')) {
        do {
            char key[16];
            read_string(r, key, sizeof key);
            expect(r, ':');
            if (strcmp(key, "line") == 0) {
                line = read_number(r);
            } else if (strcmp(key, "type") == 0) {
                read_string(r, type, sizeof type);
            } else if (strcmp(key, "msg") == 0) {
                read_string(r, text, capacity);
            } else {
                skip_value(r);
            }
        } while (!r->failed && take(r, ','));
        expect(r, '}');
    }
    if (r->failed) {
        return;
    }
    if (strcmp(type, "error_marker") == 0) {
        fprintf(out, "    %s\n", text);
    } else if (strcmp(file, "app") == 0 || line < 0) {
        fprintf(out, "%s%s%s: %s\n", strcmp(file, "app") == 0 ? "" : file, strcmp(file, "app") == 0 ? "" : ": ", type,
                text);
    } else {
        fprintf(out, "%s:%ld: %s %s\n", file, line, type, text);
    }
}

/* Prints the messages of a compiler answer; 1 when its "return" is true. */
static int print_test_answer(const char* answer, FILE* out)
{
    size_t const length = strlen(answer);
    char* text = malloc(length + 1);
    char* file = malloc(length + 1);
    if (text == NULL || file == NULL) {
        free(text);
        free(file);
        fprintf(stderr, "velmor-analyze: out of memory\n");
        return 0;
    }
    reader r = {answer, answer + length, 0};
    int passed = 0;
    expect(&r, '{');
    do {
        char key[16];
        read_string(&r, key, sizeof key);
        expect(&r, ':');
        if (strcmp(key, "return") == 0) {
            skip_space(&r);
            passed = r.end - r.at >= 4 && strncmp(r.at, "true", 4) == 0;
            skip_value(&r);
        } else if (strcmp(key, "sink") == 0) {
            expect(&r, '{');
            if (!take(&r, '}')) {
                do {
                    read_string(&r, file, length + 1);
                    expect(&r, ':');
                    expect(&r, '[');
                    if (!take(&r, ']')) {
                        do {
                            print_test_message(&r, file, text, length + 1, out);
                        } while (!r.failed && take(&r, ','));
                        expect(&r, ']');
                    }
                } while (!r.failed && take(&r, ','));
                expect(&r, '}');
            }
        } else {
            skip_value(&r);
        }
    } while (!r.failed && take(&r, ','));
    free(text);
    free(file);
    if (r.failed) {
        fprintf(stderr, "velmor-analyze: cannot read the compiler's answer\n");
        return 0;
    }
    return passed;
}

/* Compiles each domain folder with its rule tests (the decorators @test,
   @expected, ... of its sources), in `language` over the data folder `data`
   (NULL: the installation's), and prints the report. 0 when every source
   compiled and every test passed, else 1. */
static int run_rule_tests(const char* const* names, int count, const char* data, const char* language)
{
    int status = 0;
    for (int i = 0; i < count; ++i) {
        char options[8192];
        size_t used =
            (size_t)snprintf(options, sizeof options, "{\"unit_test\": \"true\", \"force\": \"true\", \"domains\": \"");
        int fits = append_escaped(options, sizeof options, &used, names[i]);
        used +=
            (size_t)snprintf(options + used, used < sizeof options ? sizeof options - used : 0, "\", \"language\": \"");
        fits = fits && used < sizeof options && append_escaped(options, sizeof options, &used, language);
        if (fits && data != NULL) {
            used += (size_t)snprintf(options + used, used < sizeof options ? sizeof options - used : 0,
                                     "\", \"zorvik\": \"");
            fits = used < sizeof options && append_escaped(options, sizeof options, &used, data);
        }
        if (fits) {
            used += (size_t)snprintf(options + used, used < sizeof options ? sizeof options - used : 0, "\"}");
            fits = used < sizeof options;
        }
        if (!fits) {
            fprintf(stderr, "velmor-analyze: domain folder, data folder or language name too long\n");
            return 1;
        }
        nox_exception error;
        memset(&error, 0, sizeof error);
        const char* answer = nox_api_compile_domain(options, strlen(options), &error);
        if (answer == NULL) {
            fprintf(stderr, "velmor-analyze: tests of %s: code %d: %.1024s\n", names[i], error.code, error.message);
            status = 1;
        } else if (!print_test_answer(answer, stdout)) {
            status = 1;
        }
    }
    return status;
}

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
        fits = append_escaped(options, sizeof options, &used, data);
        if (fits) {
            used += (size_t)snprintf(options + used, sizeof options - used, "\", \"zorvik\": \"");
            fits = used < sizeof options && append_escaped(options, sizeof options, &used, data);
        }
        if (fits) {
            used += (size_t)snprintf(options + used, sizeof options - used, "\"}");
            fits = used < sizeof options;
        }
    }
    char analyzer_options[512];
    used = (size_t)snprintf(analyzer_options, sizeof analyzer_options, "{\"language\": \"");
    fits = fits && append_escaped(analyzer_options, sizeof analyzer_options, &used, language) &&
           used + 2 < sizeof analyzer_options;
    if (!fits) {
        fprintf(stderr, "velmor-analyze: data folder or language name too long\n");
        free(text);
        return 2;
    }
    memcpy(analyzer_options + used, "\"}", 3);

    log_to_standard_error();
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
