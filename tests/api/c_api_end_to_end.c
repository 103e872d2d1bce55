/* A host written in C, built against the public header and linked with
   libvelmor.so only: engine, analyzer, one document, its result JSON, a rule
   domain applied to it, and every reference count back to 0. Argument: the
   installation root. */

#define _POSIX_C_SOURCE 200809L

#include "nox_api.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int failures = 0;

#define CHECK(condition, what)                                                                                         \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, what);                                                  \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)

static void clear(nox_exception* error)
{
    memset(error, 0, sizeof *error);
}

/* A rule domain as sources: a rule of literal words, a lexicon over the
   stems, and a chain whose first matching rule wins. */
static const char domain_source[] = "rule:{ <\"dog\"> <\"walks\"> } = DogWalks;\n"
                                    "lexicon:(input=\"stem\"){ walk } = Motion;\n"
                                    "chain [\n"
                                    "rule:{ <\"Paris\"> <\"walks\"> } = ParisWalks;\n"
                                    "rule:{ <\"Paris\"> } = City;\n"
                                    "]\n";

/* Writes the sources into a new temporary folder; 0 on failure. */
static int write_domain_folder(char* folder)
{
    if (mkdtemp(folder) == NULL) {
        return 0;
    }
    char file[4096];
    snprintf(file, sizeof file, "%s/domain.qel", folder);
    FILE* out = fopen(file, "w");
    if (out == NULL) {
        return 0;
    }
    int const written = fputs(domain_source, out) >= 0;
    return fclose(out) == 0 && written;
}

/* Removes the folder and the files in it (compiling writes the domain
   there). */
static void remove_domain_folder(const char* folder)
{
    DIR* dir = opendir(folder);
    if (dir != NULL) {
        struct dirent* entry;
        while ((entry = readdir(dir)) != NULL) {
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
                char file[4096];
                snprintf(file, sizeof file, "%s/%s", folder, entry->d_name);
                unlink(file);
            }
        }
        closedir(dir);
    }
    rmdir(folder);
}

/* The result JSON of a result handle, or "" (with a failed check). */
static const char* result_json(nox_object* result)
{
    nox_exception error;
    clear(&error);
    size_t length = 0;
    const char* json = nox_api_get_result_json_buffer(result, &length, &error);
    CHECK(json != NULL && error.code == 0, "result JSON");
    return json != NULL ? json : "";
}

/* The rule domain over a result of "The dog walks. Paris walks.": its
   concepts, its information, applied twice, with an output filter of its
   own, and every domain handle released to 0. */
static void check_domain(nox_object* engine, nox_object* analyzer, const char* text, size_t text_length)
{
    char folder[] = "/tmp/velmor-c-host-XXXXXX";
    CHECK(write_domain_folder(folder), "domain sources written");
    nox_exception error;
    clear(&error);
    nox_object* domain = nox_api_load_domain(engine, folder, NULL, 0, &error);
    CHECK(domain != NULL && error.code == 0, "domain loaded");
    nox_object* result = nox_api_analyze_document(analyzer, text, text_length, NULL, 0, &error);
    CHECK(result != NULL, "result for the domain");
    if (domain == NULL || result == NULL) {
        fprintf(stderr, "code %d: %.1024s\n", error.code, error.message);
        remove_domain_folder(folder);
        return;
    }

    const char* info = nox_api_domain_info(domain, &error);
    CHECK(strstr(info, "\"run_order\":[\"") != NULL && strstr(info, "domain.dom\"]") != NULL,
          "the domain's run order in its information");

    CHECK(nox_api_domain_process(domain, result, &error) == result && error.code == 0, "domain applied");
    if (error.code != 0) {
        fprintf(stderr, "code %d: %.1024s\n", error.code, error.message);
    }
    char* first = strdup(result_json(result));
    CHECK(first != NULL && strstr(first, "[2,4,13,\"DogWalks\",") != NULL, "a rule of literal words");
    CHECK(first != NULL && strstr(first, "[2,8,13,\"Motion\",") != NULL, "a stem lexicon, first sentence");
    CHECK(first != NULL && strstr(first, "[2,21,26,\"Motion\",") != NULL, "a stem lexicon, second sentence");
    CHECK(first != NULL && strstr(first, "[2,15,26,\"ParisWalks\",") != NULL, "a chain's first rule");
    CHECK(first != NULL && strstr(first, "\"City\"") == NULL, "a chain: nothing inside the first rule's match");

    /* Applied again: the rules do not run again. */
    CHECK(nox_api_domain_process(domain, result, &error) == result && error.code == 0, "domain applied again");
    CHECK(first != NULL && strcmp(first, result_json(result)) == 0, "applied again: the same result");
    free(first);

    /* A second handle on the same domain file with a filter of its own, over
       a new result: only its names are reported. */
    static const char filtered_options[] = "{\"annotation_filter\": \"Motion\"}";
    nox_object* filtered = nox_api_load_domain(engine, folder, filtered_options, strlen(filtered_options), &error);
    nox_object* other = nox_api_analyze_document(analyzer, text, text_length, NULL, 0, &error);
    CHECK(filtered != NULL && other != NULL, "filtered domain and a new result");
    if (filtered != NULL && other != NULL) {
        CHECK(nox_api_domain_process(filtered, other, &error) == other, "filtered domain applied");
        const char* json = result_json(other);
        CHECK(strstr(json, "\"Motion\"") != NULL && strstr(json, "\"DogWalks\"") == NULL,
              "the filtered domain reports its names only");
    }
    CHECK(other == NULL || nox_api_dec_ref(other, &error) == 0, "other result released");
    CHECK(filtered == NULL || nox_api_dec_ref(filtered, &error) == 0, "filtered domain released");

    /* Errors are records: a null domain, a domain that is not there. */
    nox_exception failed;
    clear(&failed);
    CHECK(nox_api_domain_process(NULL, result, &failed) == NULL && failed.code == 1 &&
              strcmp(failed.message, "Result Object has not been initialized.") == 0,
          "null domain");
    clear(&failed);
    CHECK(nox_api_load_domain(engine, "/nonexistent/none.dom", NULL, 0, &failed) == NULL && failed.code != 0,
          "a missing domain");

    CHECK(nox_api_dec_ref(domain, &error) == 0, "domain released");
    CHECK(nox_api_dec_ref(result, &error) == 0, "result of the domain released");
    CHECK(error.code == 0, "no error with the domain");
    remove_domain_folder(folder);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <installation root>\n", argv[0]);
        return 2;
    }
    char options[4096];
    snprintf(options, sizeof options, "{\"root_path\": \"%s\"}", argv[1]);

    nox_exception error;
    clear(&error);
    nox_object* engine = nox_api_get_engine(options, strlen(options), &error);
    CHECK(engine != NULL && error.code == 0, "engine");

    const char* analyzer_options = "{\"language\": \"xx\"}";
    nox_object* analyzer = nox_api_get_analyzer(engine, analyzer_options, strlen(analyzer_options), &error);
    CHECK(analyzer != NULL && error.code == 0, "analyzer");
    if (engine == NULL || analyzer == NULL) {
        fprintf(stderr, "code %d: %.1024s\n", error.code, error.message);
        return 1;
    }

    /* The text is not copied and needs no NUL: only its length is read. */
    static const char text[] = "The dog walks. Paris walks.XXXX";
    size_t const text_length = sizeof text - 5;
    const char* document_options = "{\"id\": \"c-host\"}";
    nox_object* result =
        nox_api_analyze_document(analyzer, text, text_length, document_options, strlen(document_options), &error);
    CHECK(result != NULL && error.code == 0, "result");
    if (result == NULL) {
        fprintf(stderr, "code %d: %.1024s\n", error.code, error.message);
        return 1;
    }

    size_t length = 0;
    const char* json = nox_api_get_result_json_buffer(result, &length, &error);
    CHECK(json != NULL && length == strlen(json), "result JSON");
    CHECK(json != NULL && strstr(json, "\"id\":\"c-host\"") != NULL, "the document id in the JSON");
    CHECK(json != NULL && strstr(json, "\"sentences\"") != NULL, "sentences in the JSON");
    CHECK(json != NULL && strstr(json, "\"Paris\"") != NULL, "a token of the second sentence");
    CHECK(json != NULL && strstr(json, "XXXX") == NULL, "nothing past the length");

    const char* id = nox_api_get_result_id_buffer(result, &length, &error);
    CHECK(id != NULL && strcmp(id, "c-host") == 0 && length == 6, "result id");
    CHECK(nox_api_get_result_annotations(result, &error) != NULL, "annotations");
    CHECK(nox_api_get_byte_offset(result, 4, &error) == 4, "byte offset of an ASCII text");
    CHECK(error.code == 0, "no error so far");

    /* Errors come back as records, never as a crash. */
    nox_exception failed;
    clear(&failed);
    CHECK(nox_api_analyze_document(NULL, text, text_length, NULL, 0, &failed) == NULL, "null analyzer");
    CHECK(failed.code == 1 && strcmp(failed.message, "Analyzer has not been initialized.") == 0,
          "null analyzer message");
    clear(&failed);
    static const char invalid[] = "bad \xff byte";
    CHECK(nox_api_analyze_document(analyzer, invalid, sizeof invalid - 1, NULL, 0, &failed) == NULL, "invalid UTF-8");
    CHECK(failed.code == 1 && strcmp(failed.message, "Invalid utf8 character.") == 0, "invalid UTF-8 message");
    clear(&failed);
    CHECK(nox_api_analyze_document(analyzer, NULL, 3, NULL, 0, &failed) == NULL && failed.code == 4,
          "null text with a length");

    check_domain(engine, analyzer, text, text_length);

    /* Release in creation order: each keeps what it needs, every count
       ends at 0. */
    nox_api_add_ref(result, &error);
    CHECK(nox_api_dec_ref(result, &error) == 1, "result count back to 1");
    CHECK(nox_api_dec_ref(engine, &error) == 0, "engine handle released");
    CHECK(nox_api_dec_ref(analyzer, &error) == 0, "analyzer handle released");
    json = nox_api_get_result_json_buffer(result, &length, &error);
    CHECK(json != NULL && strstr(json, "\"Paris\"") != NULL, "the result outlives its handles' owners");
    CHECK(nox_api_dec_ref(result, &error) == 0, "result released");
    CHECK(error.code == 0, "no error in the main road");

    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    printf("C host: all checks passed\n");
    return 0;
}
