/* The README's identification example: the language of a few texts, an
   undecided text told apart from a decision, and the sections of a text in
   two languages.
   Usage: identify DATA (DATA without '"' or '\') */
#include "nox_api.h"

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s DATA\n", argv[0]);
        return 2;
    }
    nox_exception error;
    memset(&error, 0, sizeof error);
    nox_object* engine = NULL;
    nox_object* lid = NULL;
    nox_object* sections = NULL;

    char options[4096];
    snprintf(options, sizeof options, "{\"root_path\": \"%s\", \"zorvik\": \"%s\"}", argv[1], argv[1]);
    engine = nox_api_get_engine(options, strlen(options), &error);
    if (engine == NULL) {
        goto done;
    }

    /* Codes, not names. Nothing decided gives the default language, "EN"
       unless told otherwise: here "XX", a code no text is identified as, so
       that "XX" means undecided. The default must be one of the allowed
       codes, so the allowed codes are listed: the covered languages and XX. */
    const char* lid_options = "{\"long_names\": \"false\","
                              " \"language_codes\": \"EN,DE,FR,ES,IT,PT,NL,SV,DA,NO,PL,UK,CA,BG,GA,XX\","
                              " \"default_language\": \"XX\"}";
    lid = nox_api_get_lid_engine(engine, lid_options, strlen(lid_options), &error);
    if (lid == NULL) {
        goto done;
    }

    const char* texts[] = {
        "Die meisten Stände waren schon geöffnet, und die Bäcker verkauften frisches Brot.", "12 + 34 = 46",
        "Bugün hava çok güzel, bu yüzden parkta yürüyüş yaptık.", /* Turkish: not covered */
    };
    for (int i = 0; i < 3; ++i) {
        char language[8] = {0};
        /* The answer's first 7 bytes at most: the buffer stays terminated. */
        nox_api_language_identification(lid, texts[i], strlen(texts[i]), language, sizeof language - 1, &error);
        if (error.code != 0) {
            goto done;
        }
        printf("%s: %s\n", strcmp(language, "XX") == 0 ? "undecided" : "decided", language);
    }

    /* A text that changes language: one section per language. */
    const char* mixed = "Am Morgen gingen wir am Fluss entlang zum alten Markt.\n\n"
                        "Ce matin, nous avons marché le long de la rivière jusqu'au vieux marché.\n";
    sections = nox_api_language_identification_section(lid, mixed, strlen(mixed), &error);
    if (sections != NULL) {
        printf("%s\n", nox_api_language_identification_section_json(sections));
    }

done:
    if (error.code != 0) {
        fprintf(stderr, "error %d: %.1024s\n", error.code, error.message);
    }
    nox_object* handles[] = {sections, lid, engine};
    for (int i = 0; i < 3; ++i) {
        if (handles[i] != NULL) {
            nox_api_dec_ref(handles[i], &error);
        }
    }
    return error.code == 0 ? 0 : 1;
}
