/* A host written in C, built against the public header and linked with
   libvelmor.so only: engine, analyzer, one document, its result JSON, and
   every reference count back to 0. Argument: the installation root. */

#include "nox_api.h"

#include <stdio.h>
#include <string.h>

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
