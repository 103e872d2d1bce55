/*
 * Turns the result JSON into a table of tokens and concepts in one pass, printing rows as they are
 * read. print_table walks the sentences and hands each annotation to print_annotation, which
 * passes concepts on to print_concept. They share one reader, and each function must consume its
 * annotation through the closing bracket, or the next one would start in the wrong place. A syntax
 * error stops the loops and is reported once, at the end.
 */
#include "result_table.h"

#include "json_text.h"

#include <string.h>

/* The result JSON is {"sentences": [[1, begin, end, [annotation, ...]], ...],
   ...}; a concept annotation is [2, begin, end, "uri", {attributes}], a token
   annotation [3, begin, end, "literal", [properties], [[stem, pos, ...],
   ...]]. The functions below walk exactly that much. */

/* Prints a concept as "[uri]" with its attributes when it has some; the
   sentence's own "Sentence" concept is left out (its line is the sentence
   heading). */
static void print_concept(json_reader* r, FILE* out, long begin, long end)
{
    char uri[256];
    json_expect(r, ',');
    json_read_string(r, uri, sizeof uri);
    const char* attributes = NULL;
    int attributes_length = 0;
    if (json_take(r, ',')) {
        json_skip_space(r);
        /* The attributes are not decoded: the start is noted, the value is skipped, and the raw
           JSON in between is printed. Leading space is passed first so that it does not count in
           the length. */
        attributes = r->at;
        json_skip_value(r);
        attributes_length = (int)(r->at - attributes);
    }
    while (!r->failed && json_take(r, ',')) {
        json_skip_value(r);
    }
    json_expect(r, ']');
    if (r->failed || strcmp(uri, "Sentence") == 0) {
        return;
    }
    /* The longest uri is 255 characters, which with two brackets and the terminator makes 258. */
    char bracketed[260];
    snprintf(bracketed, sizeof bracketed, "[%s]", uri);
    /* Two characters or fewer means an empty object, "{}". */
    if (attributes_length <= 2) {
        fprintf(out, "%7ld %7ld  %s\n", begin, end, bracketed);
    } else {
        fprintf(out, "%7ld %7ld  %-20s %.*s\n", begin, end, bracketed, attributes_length, attributes);
    }
}

static void print_annotation(json_reader* r, FILE* out)
{
    json_expect(r, '[');
    long const type = json_read_number(r);
    json_expect(r, ',');
    long const begin = json_read_number(r);
    json_expect(r, ',');
    long const end = json_read_number(r);
    /* The reader stands just before the comma ahead of the uri, where print_concept expects it. */
    if (type == 2) {
        print_concept(r, out, begin, end);
        return;
    }
    /* Unknown annotation types are passed over whole, so they do not break the table. */
    if (type != 3) {
        while (!r->failed && json_take(r, ',')) {
            json_skip_value(r);
        }
        json_expect(r, ']');
        return;
    }
    char literal[256];
    json_expect(r, ',');
    json_read_string(r, literal, sizeof literal);
    json_expect(r, ',');
    json_skip_value(r); /* properties */
    json_expect(r, ',');
    json_expect(r, '[');
    int readings = 0;
    if (!json_take(r, ']')) {
        do {
            char stem[256];
            char pos[64];
            json_expect(r, '[');
            json_read_string(r, stem, sizeof stem);
            json_expect(r, ',');
            json_read_string(r, pos, sizeof pos);
            while (!r->failed && json_take(r, ',')) {
                json_skip_value(r);
            }
            json_expect(r, ']');
            /* Leaves before a half-read stem or part of speech is printed, and also ends the loop,
               whose condition does not test the flag. */
            if (r->failed) {
                return;
            }
            /* Only the first reading carries the position and the token; further ones leave those
               columns blank and line up below it. */
            if (readings == 0) {
                fprintf(out, "%7ld %7ld  %-20s %-20s %s\n", begin, end, literal, stem, pos);
            } else {
                fprintf(out, "%7s %7s  %-20s %-20s %s\n", "", "", "", stem, pos);
            }
            ++readings;
        } while (json_take(r, ','));
        json_expect(r, ']');
    }
    /* A token without readings still gets its row, with dashes. */
    if (readings == 0 && !r->failed) {
        fprintf(out, "%7ld %7ld  %-20s %-20s %s\n", begin, end, literal, "-", "-");
    }
    while (!r->failed && json_take(r, ',')) {
        json_skip_value(r);
    }
    json_expect(r, ']');
}

int print_table(const char* json, size_t length, FILE* out)
{
    json_reader r = {json, json + length, 0};
    json_expect(&r, '{');
    int found = 0;
    fprintf(out, "%7s %7s  %-20s %-20s %s\n", "begin", "end", "token", "stem", "pos");
    if (!json_take(&r, '}')) {
        do {
            char key[64];
            json_read_string(&r, key, sizeof key);
            json_expect(&r, ':');
            if (r.failed || strcmp(key, "sentences") != 0) {
                json_skip_value(&r);
                /* In a do loop, continue jumps to the condition, so the comma before the next key
                   is still taken. */
                continue;
            }
            /* Set before the list is read, so an empty list of sentences is a valid result with
               only the header row. */
            found = 1;
            json_expect(&r, '[');
            if (json_take(&r, ']')) {
                continue;
            }
            int first = 1;
            do {
                json_expect(&r, '[');
                json_read_number(&r); /* the sentence type */
                json_expect(&r, ',');
                long const begin = json_read_number(&r);
                json_expect(&r, ',');
                long const end = json_read_number(&r);
                json_expect(&r, ',');
                if (!first) {
                    fputc('\n', out);
                }
                first = 0;
                fprintf(out, "# sentence %ld-%ld\n", begin, end);
                json_expect(&r, '[');
                if (!json_take(&r, ']')) {
                    do {
                        print_annotation(&r, out);
                    } while (!r.failed && json_take(&r, ','));
                    json_expect(&r, ']');
                }
                while (!r.failed && json_take(&r, ',')) {
                    json_skip_value(&r); /* sentence attributes */
                }
                json_expect(&r, ']');
            } while (!r.failed && json_take(&r, ','));
            json_expect(&r, ']');
        } while (!r.failed && json_take(&r, ','));
        json_expect(&r, '}');
    }
    /* Rows may already have been written to `out` by now, so the caller has to go by the return
       value and not by the output. */
    if (r.failed || !found) {
        fprintf(stderr, "velmor-analyze: unexpected result JSON near byte %ld\n", (long)(r.at - json));
        return 0;
    }
    return 1;
}
