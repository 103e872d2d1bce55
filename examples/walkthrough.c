/* The README's walkthrough: engine, analyzer, one text analysed, a rule
   domain applied to it, the result JSON printed, every handle released.
   Usage: walkthrough DATA DOMAIN (DATA without '"' or '\') */
#include "nox_api.h"

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s DATA DOMAIN\n", argv[0]);
        return 2;
    }
    nox_exception error; /* written only when a call fails */
    memset(&error, 0, sizeof error);
    nox_object* engine = NULL;
    nox_object* analyzer = NULL;
    nox_object* result = NULL;
    nox_object* domain = NULL;

    /* 1. The engine, told where the language data are ("{}": the
       installation's own). Options are JSON objects. */
    char options[4096];
    snprintf(options, sizeof options, "{\"root_path\": \"%s\", \"zorvik\": \"%s\"}", argv[1], argv[1]);
    engine = nox_api_get_engine(options, strlen(options), &error);
    if (engine == NULL) {
        goto done;
    }

    /* 2. An analyzer for one language; it loads the language once. */
    const char* language = "{\"language\": \"english\"}";
    analyzer = nox_api_get_analyzer(engine, language, strlen(language), &error);
    if (analyzer == NULL) {
        goto done;
    }

    /* 3. Analyse a text: sentences, tokens and their readings. The text is
       not copied: it must outlive the result. */
    const char* text = "And God called the dry land Earth. The dog barked.";
    result = nox_api_analyze_document(analyzer, text, strlen(text), NULL, 0, &error);
    if (result == NULL) {
        goto done;
    }

    /* 4. A domain (a ".dom" file, or a folder of ".qel" sources compiled
       into it when loaded) adds its concepts to the result in place. */
    domain = nox_api_load_domain(engine, argv[2], NULL, 0, &error);
    if (domain == NULL || nox_api_domain_process(domain, result, &error) == NULL) {
        goto done;
    }

    /* 5. The result JSON, held by the result. */
    size_t length = 0;
    const char* json = nox_api_get_result_json_buffer(result, &length, &error);
    if (json != NULL) {
        printf("%.*s\n", (int)length, json);
    }

done:
    if (error.code != 0) {
        fprintf(stderr, "error %d: %.1024s\n", error.code, error.message);
    }
    /* 6. Release every handle once, in any order: the last release of an
       object destroys it. */
    nox_object* handles[] = {domain, result, analyzer, engine};
    for (int i = 0; i < 4; ++i) {
        if (handles[i] != NULL) {
            nox_api_dec_ref(handles[i], &error);
        }
    }
    return error.code == 0 ? 0 : 1;
}
