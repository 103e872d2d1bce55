/* A host written in C, built against the public header and linked with
   libvelmor.so only: engine, analyzer, one document, its result JSON, a rule
   domain applied to it, and every reference count back to 0. Argument: the
   installation root. */

#define _POSIX_C_SOURCE 200809L

#include "nox_api.h"
#include "velmor_plugin_callbacks.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Counts the failed checks of the whole program; main turns it into the exit status at the end. */
static int failures = 0;

/* A failed check is reported and counted, and the program goes on, so code that needs a pointer
   has to test it again. Many conditions hold the call under test itself, so the macro must
   evaluate its condition exactly once and cannot be compiled out. The do-while makes it one
   statement, also after an if without braces. */
#define CHECK(condition, what)                                                                                         \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, what);                                                  \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)

/* An all-zero record has code 0 and an empty message, the state that stands for "no error". It is
   needed before first use and again before a record is reused. */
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
    /* mkdtemp writes the real name over the X's in the caller's buffer, so the folder must be a
       writable array, and the caller reads the created name from it. */
    if (mkdtemp(folder) == NULL) {
        return 0;
    }
    char file[4096];
    snprintf(file, sizeof file, "%s/domain.qel", folder);
    FILE* out = fopen(file, "w");
    if (out == NULL) {
        return 0;
    }
    /* The outcome is kept until after the fclose. Buffered text may reach the disk only at that
       point, so both calls must succeed, and the file is closed even if writing failed. */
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
            /* The two entries for the folder itself and its parent are passed over; the others are
               expected to be plain files. */
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
                char file[4096];
                snprintf(file, sizeof file, "%s/%s", folder, entry->d_name);
                unlink(file);
            }
        }
        closedir(dir);
    }
    /* rmdir takes an empty folder only, so it has to come after the files are gone. */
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
    /* The empty string lets callers search the answer without a null test. The failure has been
       counted by then, and the text still belongs to the library, so nobody frees it. */
    return json != NULL ? json : "";
}

/* The rule domain over a result of "The dog walks. Paris walks.": its
   concepts, its information, applied twice, with an output filter of its
   own, and every domain handle released to 0. */
static void check_domain(nox_object* engine, nox_object* analyzer, const char* text, size_t text_length)
{
    /* An array and not a pointer to a literal, because mkdtemp changes the last six characters. */
    char folder[] = "/tmp/velmor-c-host-XXXXXX";
    CHECK(write_domain_folder(folder), "domain sources written");
    nox_exception error;
    clear(&error);
    /* Given a folder of sources instead of a compiled file: the domain is compiled there, and the
       information read below names the resulting domain.dom. */
    nox_object* domain = nox_api_load_domain(engine, folder, NULL, 0, &error);
    CHECK(domain != NULL && error.code == 0, "domain loaded");
    /* A result of its own, so the rules applied here leave no concepts in the one that main goes
       on checking. */
    nox_object* result = nox_api_analyze_document(analyzer, text, text_length, NULL, 0, &error);
    CHECK(result != NULL, "result for the domain");
    /* The checks above have counted the failure already. The steps below need both handles, so the
       function stops here. */
    if (domain == NULL || result == NULL) {
        fprintf(stderr, "code %d: %.1024s\n", error.code, error.message);
        remove_domain_folder(folder);
        return;
    }

    const char* info = nox_api_domain_info(domain, &error);
    CHECK(strstr(info, "\"run_order\":[\"") != NULL && strstr(info, "domain.dom\"]") != NULL,
          "the domain's run order in its information");

    /* The concepts are added to the result passed in, and that same pointer is returned without a
       further reference: after two such calls, one release below still brings the count to 0. */
    CHECK(nox_api_domain_process(domain, result, &error) == result && error.code == 0, "domain applied");
    if (error.code != 0) {
        fprintf(stderr, "code %d: %.1024s\n", error.code, error.message);
    }
    /* Copied because the second application is compared with it. Comparing two pointers to the
       library's own text could mean comparing a buffer with itself. */
    char* first = strdup(result_json(result));
    /* A concept is written as type 2, begin, end and name, the end being exclusive: "dog" starts
       at byte 4 and "walks" ends before byte 13. */
    CHECK(first != NULL && strstr(first, "[2,4,13,\"DogWalks\",") != NULL, "a rule of literal words");
    /* The lexicon lists "walk" and is matched against stems, so the word "walks" at 8 to 13 is
       found. The second one, at 21 to 26, is checked next. */
    CHECK(first != NULL && strstr(first, "[2,8,13,\"Motion\",") != NULL, "a stem lexicon, first sentence");
    CHECK(first != NULL && strstr(first, "[2,21,26,\"Motion\",") != NULL, "a stem lexicon, second sentence");
    /* Covers "Paris" at 15 to "walks" ending at 26. The City rule would match "Paris" alone, but
       the chain's earlier rule has already won there. */
    CHECK(first != NULL && strstr(first, "[2,15,26,\"ParisWalks\",") != NULL, "a chain's first rule");
    CHECK(first != NULL && strstr(first, "\"City\"") == NULL, "a chain: nothing inside the first rule's match");

    /* Applied again: the rules do not run again. */
    CHECK(nox_api_domain_process(domain, result, &error) == result && error.code == 0, "domain applied again");
    CHECK(first != NULL && strcmp(first, result_json(result)) == 0, "applied again: the same result");
    /* The copy came from strdup, so it is the host's to free, unlike the texts the library hands
       out. */
    free(first);

    /* A second handle on the same domain file with a filter of its own, over
       a new result: only its names are reported. */
    static const char filtered_options[] = "{\"annotation_filter\": \"Motion\"}";
    /* The first handle is still open, so two handles with different options share one domain at
       this point. */
    nox_object* filtered = nox_api_load_domain(engine, folder, filtered_options, strlen(filtered_options), &error);
    /* The earlier result already carries "DogWalks", so the filter can be judged only on a fresh
       one. */
    nox_object* other = nox_api_analyze_document(analyzer, text, text_length, NULL, 0, &error);
    CHECK(filtered != NULL && other != NULL, "filtered domain and a new result");
    if (filtered != NULL && other != NULL) {
        CHECK(nox_api_domain_process(filtered, other, &error) == other, "filtered domain applied");
        const char* json = result_json(other);
        /* The text and the domain are the same as before and "DogWalks" is missing now, so the
           filter belongs to the handle and not to the domain file. */
        CHECK(strstr(json, "\"Motion\"") != NULL && strstr(json, "\"DogWalks\"") == NULL,
              "the filtered domain reports its names only");
    }
    /* Skipped for a null handle, whose failure has been counted above. Otherwise the single
       reference held here must be the last. */
    CHECK(other == NULL || nox_api_dec_ref(other, &error) == 0, "other result released");
    CHECK(filtered == NULL || nox_api_dec_ref(filtered, &error) == 0, "filtered domain released");

    /* Errors are records: a null domain, a domain that is not there. */
    nox_exception failed;
    /* Expected failures go into a record of their own, so that the check at the end can still
       demand code 0 of the main one. */
    clear(&failed);
    CHECK(nox_api_domain_process(NULL, result, &failed) == NULL && failed.code == 1 &&
              strcmp(failed.message, "Result Object has not been initialized.") == 0,
          "null domain");
    clear(&failed);
    CHECK(nox_api_load_domain(engine, "/nonexistent/none.dom", NULL, 0, &failed) == NULL && failed.code != 0,
          "a missing domain");

    /* The domain goes before the result it was applied to, so the result must be able to live on
       without it. */
    CHECK(nox_api_dec_ref(domain, &error) == 0, "domain released");
    CHECK(nox_api_dec_ref(result, &error) == 0, "result of the domain released");
    CHECK(error.code == 0, "no error with the domain");
    remove_domain_folder(folder);
}

int main(int argc, char** argv)
{
    /* Exit status 2 means a wrong call, 1 a failed check or a missing handle, and 0 success. */
    if (argc != 2) {
        fprintf(stderr, "usage: %s <installation root>\n", argv[0]);
        return 2;
    }
    char options[4096];
    /* The path goes into the JSON as it stands, so the installation root must hold no quote or
       backslash and must fit the buffer. */
    snprintf(options, sizeof options, "{\"root_path\": \"%s\"}", argv[1]);

    nox_exception error;
    clear(&error);
    nox_object* engine = nox_api_get_engine(options, strlen(options), &error);
    CHECK(engine != NULL && error.code == 0, "engine");

    const char* analyzer_options = "{\"language\": \"xx\"}";
    nox_object* analyzer = nox_api_get_analyzer(engine, analyzer_options, strlen(analyzer_options), &error);
    CHECK(analyzer != NULL && error.code == 0, "analyzer");
    /* Without these two handles there is nothing left to test, so the program prints the last
       error and ends with status 1. */
    if (engine == NULL || analyzer == NULL) {
        fprintf(stderr, "code %d: %.1024s\n", error.code, error.message);
        return 1;
    }

    /* The text is not copied and needs no NUL: only its length is read. */
    static const char text[] = "The dog walks. Paris walks.XXXX";
    /* sizeof counts 32 bytes: the 27 of the two sentences, four X's and the NUL. Taking off 5
       leaves the X's right behind the end, where reading too far would show up in the JSON. */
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
    /* The buffer ends with a NUL and has none inside, which the strstr searches below depend on. */
    CHECK(json != NULL && length == strlen(json), "result JSON");
    CHECK(json != NULL && strstr(json, "\"id\":\"c-host\"") != NULL, "the document id in the JSON");
    CHECK(json != NULL && strstr(json, "\"sentences\"") != NULL, "sentences in the JSON");
    CHECK(json != NULL && strstr(json, "\"Paris\"") != NULL, "a token of the second sentence");
    CHECK(json != NULL && strstr(json, "XXXX") == NULL, "nothing past the length");

    /* The length is written anew by this call; 6 is the length of "c-host" without its NUL. */
    const char* id = nox_api_get_result_id_buffer(result, &length, &error);
    CHECK(id != NULL && strcmp(id, "c-host") == 0 && length == 6, "result id");
    CHECK(nox_api_get_result_annotations(result, &error) != NULL, "annotations");
    /* In ASCII every character is one byte, so position 4 is also byte 4. A two-byte character
       before it would move the byte offset on. */
    CHECK(nox_api_get_byte_offset(result, 4, &error) == 4, "byte offset of an ASCII text");
    CHECK(error.code == 0, "no error so far");

    /* Errors come back as records, never as a crash. */
    nox_exception failed;
    /* The next calls are meant to fail, so they get a separate record, cleared before each one. */
    clear(&failed);
    CHECK(nox_api_analyze_document(NULL, text, text_length, NULL, 0, &failed) == NULL, "null analyzer");
    CHECK(failed.code == 1 && strcmp(failed.message, "Analyzer has not been initialized.") == 0,
          "null analyzer message");
    clear(&failed);
    static const char invalid[] = "bad \xff byte";
    /* The length leaves out the closing NUL. "bad " fills bytes 0 to 3, so the message has to name
       byte 4. */
    CHECK(nox_api_analyze_document(analyzer, invalid, sizeof invalid - 1, NULL, 0, &failed) == NULL, "invalid UTF-8");
    CHECK(failed.code == 1 && strcmp(failed.message, "Invalid utf8 character at byte 4.") == 0,
          "invalid UTF-8 message naming its offset");
    clear(&failed);
    CHECK(nox_api_analyze_document(analyzer, NULL, 3, NULL, 0, &failed) == NULL && failed.code == 4,
          "null text with a length");

    /* Works on results of its own, so the one used from here on does not carry that domain's
       concepts. */
    check_domain(engine, analyzer, text, text_length);
    /* The callbacks walk from a concept the host added. */
    nox_concept* walks = nox_api_add_concept(result, 8, 13, "Walking", false, &error);
    CHECK(walks != NULL && strcmp(velmor_plugin_concept_uri(walks), "Walking") == 0, "an added concept");
    /* Types have the same numbers as in the result JSON: 2 for a concept, 3 for a token. Offset 8
       is where the first "walks" begins. */
    CHECK(velmor_plugin_get_type(walks) == 2 && velmor_plugin_get_begin_offset(walks) == 8, "its type and offset");
    CHECK(velmor_plugin_concept_add_attribute(walks, "pace", "slow"), "an attribute added");
    CHECK(strcmp(velmor_plugin_concept_get_attribute(walks, "pace"), "slow") == 0, "the attribute read back");
    /* With NULL as the end, the range runs from the concept to the end of its sentence: the tokens
       "walks" and "." joined by the given blank, and nothing of the second sentence. */
    CHECK(strcmp(velmor_plugin_range_literal(walks, NULL, " "), "walks .") == 0, "the literals to the sentence's end");
    /* The concept and the token cover the same bytes, and the concept comes first in the order the
       callbacks walk. */
    void* token = velmor_plugin_get_next(walks);
    CHECK(velmor_plugin_get_type(token) == 3 && strcmp(velmor_plugin_token_literal(token), "walks") == 0,
          "the next annotation is its token");
    /* An index below 0 gives NULL and a missing token gives an empty text, so the answer can be
       passed to strcmp as it is. */
    CHECK(find_morph_data(token, -1) == NULL && strcmp(velmor_plugin_token_pos(NULL, 0), "") == 0,
          "out of range and NULL answer the neutral value");

    /* A filter leaves the concept out of the result JSON. */
    CHECK(strstr(nox_api_get_result_json_buffer(result, &length, &error), "\"Walking\"") != NULL,
          "the added concept is reported");
    nox_object* filter = nox_api_create_filter("Sentence|Other", 14, &error);
    /* The names come back in another order than they were given, here alphabetical, so the text
       compared is not the one passed in. The length stays 14. */
    CHECK(filter != NULL && strcmp(nox_api_filter_info(filter, &length, &error), "Other|Sentence") == 0 && length == 14,
          "filter names");
    CHECK(nox_api_filter_process(filter, result, &error) == result, "filter applied");
    /* Fetched again after the filter has run. "Walking" is not among the filter's names and so
       must be gone, though the JSON contained it just before. */
    CHECK(strstr(nox_api_get_result_json_buffer(result, &length, &error), "\"Walking\"") == NULL,
          "the filtered concept is not reported");
    CHECK(nox_api_dec_ref(filter, &error) == 0, "filter released");

    /* A domain compiled from a rule source, loaded, named and applied. */
    char path[4096];
    snprintf(path, sizeof path, "%s/c-host-rules", argv[1]);
    /* The outcome is not checked: a folder left by an earlier run will do, and if there is none
       the fopen below reports it. */
    mkdir(path, 0755);
    snprintf(path, sizeof path, "%s/c-host-rules/rules.qel", argv[1]);
    FILE* source = fopen(path, "w");
    CHECK(source != NULL, "rule source written");
    if (source != NULL) {
        fputs("rule:{ <\"Paris\"> } = Place;\n", source);
        fclose(source);
    }
    char compile[8192];
    /* Both paths lie under the installation root, and the compiled file is written next to the
       source folder, not into it. */
    snprintf(compile, sizeof compile,
             "{\"domains\": \"%s/c-host-rules\", \"output_file\": \"%s/c-host.dom\", \"force\": \"true\"}", argv[1],
             argv[1]);
    /* Compiling takes its options alone and needs no engine. The answer is a JSON text whose
       "return" member tells whether it worked. */
    const char* compiled = nox_api_compile_domain(compile, strlen(compile), &error);
    CHECK(compiled != NULL && strstr(compiled, "\"return\":true") != NULL, "domain compiled");
    /* The buffer held the source path until now. From here it names the compiled file, which is
       loaded, compared and listed below. */
    snprintf(path, sizeof path, "%s/c-host.dom", argv[1]);
    nox_object* domain = nox_api_load_domain(engine, path, NULL, 0, &error);
    CHECK(domain != NULL, "domain loaded");
    char name[4096];
    /* Goes in as the room in the buffer, less one byte for the NUL, and comes back as the length
       of the name. */
    size_t name_length = sizeof name - 1;
    CHECK(nox_api_domain_filename(domain, name, &name_length, &error) == 1 && strcmp(name, path) == 0 &&
              name_length == strlen(path),
          "the domain's file name");
    CHECK(nox_api_domain_process(domain, result, &error) == result, "domain applied");
    /* The filter was applied to this result earlier and does not name "Place". A concept added
       afterwards is reported all the same. */
    CHECK(strstr(nox_api_get_result_json_buffer(result, &length, &error), "\"Place\"") != NULL,
          "the domain's concept is reported");
    int list_length = 64;
    char list[64];
    /* Reads the concept names from the file path, without the loaded domain. The length argument
       is an int here, not a size_t as in the call above. */
    CHECK(nox_api_get_domain_concept_list(path, list, &list_length, &error) == 1 && strstr(list, "Place") != NULL,
          "the domain's concepts");
    CHECK(nox_api_dec_ref(domain, &error) == 0, "domain released");

    /* Utility calls. */
    CHECK(nox_api_is_valid_version_format("1.2.3", 5, &error) && !nox_api_is_valid_version_format("x", 1, &error),
          "version texts");
    char folders[4096];
    snprintf(folders, sizeof folders, "%s/zorvik", argv[1]);
    const char* expanded = nox_api_expand_pipeline("xx", 2, folders, strlen(folders), false, false, "", 0, &error);
    CHECK(expanded != NULL && strstr(expanded, "\"type\":\"language\"") != NULL, "a pipeline expanded");
    int capacity = 8;
    clear(&failed);
    /* A failed lookup returns 0 and leaves the capacity at 8, so the caller's value survives. The
       null buffer must not be written to. */
    CHECK(nox_api_get_domain_concept_list("no-such-domain", NULL, &capacity, &failed) == 0 && failed.code != 0 &&
              capacity == 8,
          "concepts of a missing domain");
    clear(&failed);
    /* Nothing is taken from the call itself; the record alone tells that it failed. */
    nox_api_compile_tokenizer_file(NULL, &failed);
    CHECK(failed.code == 4, "no tokenizer rule file");
    clear(&failed);
    const char* answer = nox_api_compile_domain("{", 1, &failed);
    CHECK(answer == NULL && failed.code != 0, "compiler options that are no JSON");

    /* Release in creation order: each keeps what it needs, every count
       ends at 0. */
    nox_api_add_ref(result, &error);
    /* dec_ref returns the count that is left. The extra reference made it 2, so one release leaves
       1 and the result stays alive for the checks below. */
    CHECK(nox_api_dec_ref(result, &error) == 1, "result count back to 1");
    /* The analyzer made from this engine is still held. The 0 counts the host's references to the
       engine handle, and the analyzer must not show up in it. */
    CHECK(nox_api_dec_ref(engine, &error) == 0, "engine handle released");
    CHECK(nox_api_dec_ref(analyzer, &error) == 0, "analyzer handle released");
    /* Fetched once more after the engine and the analyzer are released, which shows that the
       result does not depend on the host still holding them. */
    json = nox_api_get_result_json_buffer(result, &length, &error);
    CHECK(json != NULL && strstr(json, "\"Paris\"") != NULL, "the result outlives its handles' owners");
    CHECK(nox_api_dec_ref(result, &error) == 0, "result released");
    CHECK(error.code == 0, "no error in the main road");

    /* Failed checks did not stop the program, so the count is turned into the exit status here,
       after everything has run. */
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    printf("C host: all checks passed\n");
    return 0;
}
