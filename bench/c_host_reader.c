#include "c_host_reader.h"

#include <stdlib.h>
#include <string.h>

typedef struct {
    const char* at;
    const char* end;
    c_host_model* model;
    int failed;
} reader;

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

#define GROW(r, items, count, size)                                                                                    \
    (grow((void**)&(r)->model->items, &(r)->model->size, (r)->model->count + 1, sizeof *(r)->model->items) ||          \
     ((r)->failed = 1, 0))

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

static int hex(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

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

static unsigned long read_hex4(reader* r)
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
    c_host_model* const m = r->model;
    expect(r, '"');
    const char* const start = r->at;
    while (r->at < r->end && *r->at != '"') {
        r->at += *r->at == '\\' ? 2 : 1;
    }
    /* Decoding never makes the text longer. */
    size_t const most = (size_t)(r->at - start) + 1;
    if (r->failed || r->at >= r->end || !grow((void**)&m->arena, &m->arena_size, m->arena_used + most, 1)) {
        r->failed = 1;
        return 0;
    }
    size_t const offset = m->arena_used;
    size_t used = offset;
    for (const char* p = start; p < r->at;) {
        char const c = *p++;
        if (c != '\\') {
            m->arena[used++] = c;
            continue;
        }
        char const e = *p++;
        switch (e) {
        case 'n':
            m->arena[used++] = '\n';
            break;
        case 't':
            m->arena[used++] = '\t';
            break;
        case 'r':
            m->arena[used++] = '\r';
            break;
        case 'b':
            m->arena[used++] = '\b';
            break;
        case 'f':
            m->arena[used++] = '\f';
            break;
        case 'u': {
            reader hex_reader = {p, r->at, m, 0};
            unsigned long cp = read_hex4(&hex_reader);
            p = hex_reader.at;
            if (cp >= 0xD800 && cp < 0xDC00 && p + 6 <= r->at && p[0] == '\\' && p[1] == 'u') {
                hex_reader.at = p + 2;
                unsigned long const low = read_hex4(&hex_reader);
                p = hex_reader.at;
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            if (hex_reader.failed) {
                r->failed = 1;
                return 0;
            }
            put_code_point(m->arena, &used, cp); /* at most 4 bytes for 6 or 12 read */
            break;
        }
        default:
            m->arena[used++] = e;
            break;
        }
    }
    m->arena[used++] = '\0';
    m->arena_used = used;
    ++r->at; /* the closing quote */
    return offset;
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
    while (r->at < r->end && (*r->at == '.' || (*r->at >= '0' && *r->at <= '9') || *r->at == 'e' || *r->at == 'E' ||
                              *r->at == '+' || *r->at == '-')) {
        ++r->at;
    }
    return value;
}

static void skip_value(reader* r);

static void skip_string(reader* r)
{
    expect(r, '"');
    while (r->at < r->end && *r->at != '"') {
        r->at += *r->at == '\\' ? 2 : 1;
    }
    expect(r, '"');
}

static void skip_value(reader* r)
{
    skip_space(r);
    if (r->at >= r->end) {
        r->failed = 1;
        return;
    }
    char const c = *r->at;
    if (c == '"') {
        skip_string(r);
    } else if (c == '[' || c == '{') {
        char const close = c == '[' ? ']' : '}';
        ++r->at;
        if (take(r, close)) {
            return;
        }
        do {
            if (c == '{') {
                skip_string(r);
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

static void add_text(reader* r, size_t offset)
{
    if (GROW(r, texts, text_count, text_size)) {
        r->model->texts[r->model->text_count++] = offset;
    }
}

/* {"key": ["value", ...] | "value" | null, ...} as key, value pairs. */
static size_t read_attributes(reader* r)
{
    size_t pairs = 0;
    expect(r, '{');
    if (take(r, '}')) {
        return 0;
    }
    do {
        size_t const key = read_string(r);
        expect(r, ':');
        skip_space(r);
        if (take(r, '[')) {
            if (!take(r, ']')) {
                do {
                    add_text(r, key);
                    add_text(r, read_string(r));
                    ++pairs;
                } while (!r->failed && take(r, ','));
                expect(r, ']');
            }
        } else if (r->at < r->end && *r->at == '"') {
            add_text(r, key);
            add_text(r, read_string(r));
            ++pairs;
        } else {
            skip_value(r);
        }
    } while (!r->failed && take(r, ','));
    expect(r, '}');
    return pairs;
}

/* A list of readings; components follow their reading, one level deeper. */
static size_t read_readings(reader* r, int depth)
{
    size_t count = 0;
    expect(r, '[');
    if (take(r, ']')) {
        return 0;
    }
    do {
        expect(r, '[');
        size_t const stem = read_string(r);
        expect(r, ',');
        size_t const pos = read_string(r);
        if (!GROW(r, readings, reading_count, reading_size)) {
            return count;
        }
        size_t const index = r->model->reading_count++;
        c_host_reading* reading = &r->model->readings[index];
        reading->stem = stem;
        reading->pos = pos;
        reading->first_property = r->model->text_count;
        reading->property_count = 0;
        reading->depth = depth;
        ++count;
        while (!r->failed && take(r, ',')) {
            skip_space(r);
            if (r->at < r->end && *r->at == '"') {
                add_text(r, read_string(r));
                ++r->model->readings[index].property_count;
            } else if (r->at < r->end && *r->at == '[') {
                count += read_readings(r, depth + 1);
            } else {
                skip_value(r);
            }
        }
        expect(r, ']');
    } while (!r->failed && take(r, ','));
    expect(r, ']');
    return count;
}

static void read_annotation(reader* r)
{
    c_host_model* const m = r->model;
    expect(r, '[');
    long const type = read_number(r);
    expect(r, ',');
    long const begin = read_number(r);
    expect(r, ',');
    long const end = read_number(r);
    if (type == 2 && take(r, ',')) {
        c_host_concept concept_ = {begin, end, read_string(r), m->text_count, 0};
        if (take(r, ',')) {
            concept_.attribute_count = read_attributes(r);
        }
        if (GROW(r, concepts, concept_count, concept_size)) {
            m->concepts[m->concept_count++] = concept_;
        }
    } else if (type == 3 && take(r, ',')) {
        c_host_token token = {begin, end, read_string(r), m->text_count, 0, 0, 0};
        expect(r, ',');
        expect(r, '[');
        if (!take(r, ']')) {
            do {
                add_text(r, read_string(r));
                ++token.property_count;
            } while (!r->failed && take(r, ','));
            expect(r, ']');
        }
        expect(r, ',');
        token.first_reading = m->reading_count;
        token.reading_count = read_readings(r, 0);
        if (GROW(r, tokens, token_count, token_size)) {
            m->tokens[m->token_count++] = token;
        }
    }
    while (!r->failed && take(r, ',')) {
        skip_value(r);
    }
    expect(r, ']');
}

static void read_sentences(reader* r)
{
    expect(r, '[');
    if (take(r, ']')) {
        return;
    }
    do {
        expect(r, '[');
        read_number(r);
        expect(r, ',');
        read_number(r);
        expect(r, ',');
        read_number(r);
        expect(r, ',');
        expect(r, '[');
        if (!take(r, ']')) {
            do {
                read_annotation(r);
            } while (!r->failed && take(r, ','));
            expect(r, ']');
        }
        while (!r->failed && take(r, ',')) {
            skip_value(r); /* the sentence's attributes */
        }
        expect(r, ']');
        ++r->model->sentence_count;
    } while (!r->failed && take(r, ','));
    expect(r, ']');
}

int c_host_read(c_host_model* model, const char* json, size_t length)
{
    model->arena_used = 0;
    model->token_count = model->reading_count = model->concept_count = model->text_count = 0;
    model->sentence_count = 0;
    reader r = {json, json + length, model, 0};
    expect(&r, '{');
    if (!take(&r, '}')) {
        do {
            size_t const key = read_string(&r);
            expect(&r, ':');
            if (!r.failed && strcmp(model->arena + key, "sentences") == 0) {
                read_sentences(&r);
            } else {
                skip_value(&r);
            }
        } while (!r.failed && take(&r, ','));
        expect(&r, '}');
    }
    return !r.failed;
}

void c_host_free(c_host_model* model)
{
    free(model->arena);
    free(model->tokens);
    free(model->readings);
    free(model->concepts);
    free(model->texts);
    memset(model, 0, sizeof *model);
}
