/*
 * Walks a result JSON by recursive descent, straight into flat arrays, with no tree in between.
 * c_host_read goes through the top-level object and hands "sentences" to read_sentences, which
 * passes each annotation to read_annotation and from there to the readers of strings, attributes
 * and readings; other values go through skip_value. They share one reader, whose failed flag stays
 * set once raised, ends the loops and becomes the result. Records refer to each other by index or
 * arena offset, not by pointer, because an array may move whenever it grows. The model must be
 * zeroed before its first use and can then be read into repeatedly until c_host_free.
 */
#include "c_host_reader.h"

#include "json_text.h"

#include <stdlib.h>
#include <string.h>

typedef struct {
    json_reader json;
    c_host_model* model;
} reader;

/* Makes room for `need` items by doubling from 1024, so appending one at a time stays cheap: a
   need of 3000 gives 4096. If realloc fails, the old block and size stay as they were, so
   c_host_free can still release them. A null pointer with size 0 is a valid start, as realloc then
   allocates. */
static int grow(void** items, size_t* size, size_t need, size_t item)
{
    if (need <= *size) {
        return 1;
    }
    size_t wanted = *size == 0 ? 1024 : *size;
    while (wanted < need) {
        wanted *= 2;
    }
    void* const bigger = realloc(*items, wanted * item);
    if (bigger == NULL) {
        return 0;
    }
    *items = bigger;
    *size = wanted;
    return 1;
}

/* Room for one more item in the named array. It yields 1, or raises the failed flag and yields 0,
   so callers append only when it is true. */
#define GROW(r, items, count, size)                                                                                    \
    (grow((void**)&(r)->model->items, &(r)->model->size, (r)->model->count + 1, sizeof *(r)->model->items) ||          \
     ((r)->json.failed = 1, 0))

static int hex(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

/* Writes cp as UTF-8 and advances *used: 0xE9 becomes the two bytes C3 A9. It checks no capacity,
   so the caller must have reserved up to 4 bytes. */
static void put_code_point(char* out, size_t* used, unsigned long cp)
{
    if (cp < 0x80) {
        out[(*used)++] = (char)cp;
    } else if (cp < 0x800) {
        out[(*used)++] = (char)(0xC0 | (cp >> 6));
        out[(*used)++] = (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out[(*used)++] = (char)(0xE0 | (cp >> 12));
        out[(*used)++] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[(*used)++] = (char)(0x80 | (cp & 0x3F));
    } else {
        out[(*used)++] = (char)(0xF0 | (cp >> 18));
        out[(*used)++] = (char)(0x80 | ((cp >> 12) & 0x3F));
        out[(*used)++] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[(*used)++] = (char)(0x80 | (cp & 0x3F));
    }
}

/* Takes a bare json_reader because it runs over the inside of a string already delimited, not over
   the document's own cursor. */
static unsigned long read_hex4(json_reader* r)
{
    unsigned long value = 0;
    for (int i = 0; i < 4; ++i) {
        int const digit = r->at < r->end ? hex(*r->at++) : -1;
        if (digit < 0) {
            r->failed = 1;
            return 0;
        }
        value = value * 16 + (unsigned long)digit;
    }
    return value;
}

/* A JSON string, decoded into the arena with a NUL; its offset. */
static size_t read_string(reader* r)
{
    /* Two passes: the first finds the closing quote and thereby the room needed, the second
       decodes. On failure the offset is 0, which is also the valid offset of the first string, so
       only the failed flag tells them apart. */
    c_host_model* const m = r->model;
    json_expect(&r->json, '"');
    const char* const start = r->json.at;
    while (r->json.at < r->json.end && *r->json.at != '"') {
        r->json.at += *r->json.at == '\\' ? 2 : 1;
    }
    /* Decoding never makes the text longer. */
    size_t const most = (size_t)(r->json.at - start) + 1;
    /* An escape as the last character carries the cursor past the end, hence >= and not ==. */
    if (r->json.failed || r->json.at >= r->json.end ||
        !grow((void**)&m->arena, &m->arena_size, m->arena_used + most, 1)) {
        r->json.failed = 1;
        return 0;
    }
    size_t const offset = m->arena_used;
    size_t used = offset;
    for (const char* p = start; p < r->json.at;) {
        char const c = *p++;
        if (c != '\\') {
            m->arena[used++] = c;
            continue;
        }
        char const e = *p++;
        if (e != 'u') {
            m->arena[used++] = json_unescape(e);
            continue;
        }
        json_reader hex_reader = {p, r->json.at, 0};
        unsigned long cp = read_hex4(&hex_reader);
        p = hex_reader.at;
        if (cp >= 0xD800 && cp < 0xDC00 && p + 6 <= r->json.at && p[0] == '\\' && p[1] == 'u') {
            hex_reader.at = p + 2;
            unsigned long const low = read_hex4(&hex_reader);
            p = hex_reader.at;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (hex_reader.failed) {
            r->json.failed = 1;
            return 0;
        }
        put_code_point(m->arena, &used, cp); /* at most 4 bytes for 6 or 12 read */
    }
    m->arena[used++] = '\0';
    m->arena_used = used;
    ++r->json.at; /* the closing quote */
    return offset;
}

/* Keeps the integer part only: 12.5e3 gives 12, and the loop below steps over the rest so that the
   cursor lands on the next delimiter. No digits at all is a failure. */
static long read_number(reader* r)
{
    json_skip_space(&r->json);
    char* stop = NULL;
    long const value = strtol(r->json.at, &stop, 10);
    if (stop == r->json.at) {
        r->json.failed = 1;
    }
    r->json.at = stop;
    while (r->json.at < r->json.end &&
           (*r->json.at == '.' || (*r->json.at >= '0' && *r->json.at <= '9') || *r->json.at == 'e' ||
            *r->json.at == 'E' || *r->json.at == '+' || *r->json.at == '-')) {
        ++r->json.at;
    }
    return value;
}

static void skip_value(reader* r);

static void skip_string(reader* r)
{
    json_expect(&r->json, '"');
    while (r->json.at < r->json.end && *r->json.at != '"') {
        r->json.at += *r->json.at == '\\' ? 2 : 1;
    }
    json_expect(&r->json, '"');
}

static void skip_value(reader* r)
{
    json_skip_space(&r->json);
    if (r->json.at >= r->json.end) {
        r->json.failed = 1;
        return;
    }
    char const c = *r->json.at;
    if (c == '"') {
        skip_string(r);
    } else if (c == '[' || c == '{') {
        char const close = c == '[' ? ']' : '}';
        ++r->json.at;
        if (json_take(&r->json, close)) {
            return;
        }
        do {
            if (c == '{') {
                skip_string(r);
                json_expect(&r->json, ':');
            }
            skip_value(r);
        } while (!r->json.failed && json_take(&r->json, ','));
        json_expect(&r->json, close);
    } else {
        /* Numbers, true, false and null run up to the next delimiter. strchr also matches the
           terminator of its own list, so a NUL byte stops the loop too. */
        while (r->json.at < r->json.end && strchr(",]}", *r->json.at) == NULL) {
            ++r->json.at;
        }
    }
}

static void add_text(reader* r, size_t offset)
{
    if (GROW(r, texts, text_count, text_size)) {
        r->model->texts[r->model->text_count++] = offset;
    }
}

/* {"key": ["value", ...] | "value" | null, ...} as key, value pairs. */
static size_t read_attributes(reader* r)
{
    /* The result counts pairs, each taking two entries in texts. {"a": ["x", "y"], "b": "z", "c":
       null} gives 3 pairs and 6 entries: a x a y b z. The key is stored once and its offset
       repeated; an empty list or null adds nothing. */
    size_t pairs = 0;
    json_expect(&r->json, '{');
    if (json_take(&r->json, '}')) {
        return 0;
    }
    do {
        size_t const key = read_string(r);
        json_expect(&r->json, ':');
        json_skip_space(&r->json);
        if (json_take(&r->json, '[')) {
            if (!json_take(&r->json, ']')) {
                do {
                    add_text(r, key);
                    add_text(r, read_string(r));
                    ++pairs;
                } while (!r->json.failed && json_take(&r->json, ','));
                json_expect(&r->json, ']');
            }
        } else if (r->json.at < r->json.end && *r->json.at == '"') {
            add_text(r, key);
            add_text(r, read_string(r));
            ++pairs;
        } else {
            skip_value(r);
        }
    } while (!r->json.failed && json_take(&r->json, ','));
    json_expect(&r->json, '}');
    return pairs;
}

/* A list of readings; components follow their reading, one level deeper. */
static size_t read_readings(reader* r, int depth)
{
    /* Counts components as well as readings, so the caller gets the length of the whole run in the
       array. A reading with one component gives 2: the reading at `depth`, then the component at
       depth + 1. */
    size_t count = 0;
    json_expect(&r->json, '[');
    if (json_take(&r->json, ']')) {
        return 0;
    }
    do {
        json_expect(&r->json, '[');
        size_t const stem = read_string(r);
        json_expect(&r->json, ',');
        size_t const pos = read_string(r);
        if (!GROW(r, readings, reading_count, reading_size)) {
            return count;
        }
        /* The index outlives the pointer taken below: a nested read_readings may move the array,
           so later updates go through the index. Properties form one run from first_property only
           if they come before the components, which append their own texts. */
        size_t const index = r->model->reading_count++;
        c_host_reading* reading = &r->model->readings[index];
        reading->stem = stem;
        reading->pos = pos;
        reading->first_property = r->model->text_count;
        reading->property_count = 0;
        reading->depth = depth;
        ++count;
        while (!r->json.failed && json_take(&r->json, ',')) {
            json_skip_space(&r->json);
            if (r->json.at < r->json.end && *r->json.at == '"') {
                add_text(r, read_string(r));
                ++r->model->readings[index].property_count;
            } else if (r->json.at < r->json.end && *r->json.at == '[') {
                count += read_readings(r, depth + 1);
            } else {
                skip_value(r);
            }
        }
        json_expect(&r->json, ']');
    } while (!r->json.failed && json_take(&r->json, ','));
    json_expect(&r->json, ']');
    return count;
}

static void read_annotation(reader* r)
{
    c_host_model* const m = r->model;
    json_expect(&r->json, '[');
    long const type = read_number(r);
    json_expect(&r->json, ',');
    long const begin = read_number(r);
    json_expect(&r->json, ',');
    long const end = read_number(r);
    if (type == 2 && json_take(&r->json, ',')) {
        /* text_count is taken here, before read_attributes appends, and so marks where the pairs
           begin. read_string touches only the arena, so the order in which the initialisers are
           evaluated does not matter. */
        c_host_concept concept_ = {begin, end, read_string(r), m->text_count, 0};
        if (json_take(&r->json, ',')) {
            concept_.attribute_count = read_attributes(r);
        }
        if (GROW(r, concepts, concept_count, concept_size)) {
            m->concepts[m->concept_count++] = concept_;
        }
    } else if (type == 3 && json_take(&r->json, ',')) {
        c_host_token token = {begin, end, read_string(r), m->text_count, 0, 0, 0};
        json_expect(&r->json, ',');
        json_expect(&r->json, '[');
        if (!json_take(&r->json, ']')) {
            do {
                add_text(r, read_string(r));
                ++token.property_count;
            } while (!r->json.failed && json_take(&r->json, ','));
            json_expect(&r->json, ']');
        }
        json_expect(&r->json, ',');
        /* Must be taken before read_readings appends; the token itself is stored last, once its
           counts are known. */
        token.first_reading = m->reading_count;
        token.reading_count = read_readings(r, 0);
        if (GROW(r, tokens, token_count, token_size)) {
            m->tokens[m->token_count++] = token;
        }
    }
    /* Passes over whatever is left, which for types other than 2 and 3 is everything after the
       three numbers. */
    while (!r->json.failed && json_take(&r->json, ',')) {
        skip_value(r);
    }
    json_expect(&r->json, ']');
}

static void read_sentences(reader* r)
{
    json_expect(&r->json, '[');
    if (json_take(&r->json, ']')) {
        return;
    }
    do {
        json_expect(&r->json, '[');
        read_number(r);
        json_expect(&r->json, ',');
        read_number(r);
        json_expect(&r->json, ',');
        read_number(r);
        json_expect(&r->json, ',');
        json_expect(&r->json, '[');
        if (!json_take(&r->json, ']')) {
            do {
                read_annotation(r);
            } while (!r->json.failed && json_take(&r->json, ','));
            json_expect(&r->json, ']');
        }
        while (!r->json.failed && json_take(&r->json, ',')) {
            skip_value(r); /* the sentence's attributes */
        }
        json_expect(&r->json, ']');
        ++r->model->sentence_count;
    } while (!r->json.failed && json_take(&r->json, ','));
    json_expect(&r->json, ']');
}

int c_host_read(c_host_model* model, const char* json, size_t length)
{
    /* Only the counts are reset; pointers and capacities stay for reuse. After a failure the model
       may hold part of the document. */
    model->arena_used = 0;
    model->token_count = model->reading_count = model->concept_count = model->text_count = 0;
    model->sentence_count = 0;
    reader r = {{json, json + length, 0}, model};
    json_expect(&r.json, '{');
    if (!json_take(&r.json, '}')) {
        do {
            size_t const key = read_string(&r);
            json_expect(&r.json, ':');
            /* The flag is tested first because after a failed read_string the arena may still be
               null. */
            if (!r.json.failed && strcmp(model->arena + key, "sentences") == 0) {
                read_sentences(&r);
            } else {
                skip_value(&r);
            }
        } while (!r.json.failed && json_take(&r.json, ','));
        json_expect(&r.json, '}');
    }
    return !r.json.failed;
}

void c_host_free(c_host_model* model)
{
    free(model->arena);
    free(model->tokens);
    free(model->readings);
    free(model->concepts);
    free(model->texts);
    /* Zeroing leaves an empty model that can be read into or freed again. */
    memset(model, 0, sizeof *model);
}
